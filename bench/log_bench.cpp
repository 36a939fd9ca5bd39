// Cost of one log line: the viewer's log with its file on, LogUtils writing, and
// LogUtils asked while off (what the IPC layer pays on every failed send).
// Standard output goes to /dev/null so the terminal is not measured.
#include "log/log_utils.h"
#include "log/my_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QTemporaryDir& Root() {
    static QTemporaryDir dir(QDir::tempPath() + "/glimmora-bench-XXXXXX");
    static const bool once = [] {
        qputenv("GLIMMORA_ROOT", dir.path().toUtf8());
        return true;
    }();
    (void)once;
    return dir;
}

void BM_MyLogWriteToFile(benchmark::State& state) {
    const QString data = Root().path() + "/data/";
    QDir().mkpath(data);
    QFile on(data + "main.log.on");
    on.open(QIODevice::WriteOnly);
    on.close();
    CMyLog::Destroy();
    CMyLog::Instance().Start(data);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    const QString text = QStringLiteral("CAppConfig:/home/user/.local/share/Glimmora/config.ini");
    for (auto _ : state) MYLOG_INFO(text);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
    CMyLog::Destroy();
    QFile::remove(data + "main.log");
}
BENCHMARK(BM_MyLogWriteToFile);

void BM_LogUtilsWrite(benchmark::State& state) {
    const QString path = Root().path() + "/ipc.log";
    LogUtils::LoggerImpl logger;
    logger.Init(path, "ipc", true, false);
    const QString text = QStringLiteral("[I][ 303][channelimpl] CChannelImpl::SendImpl, SendMessageTimeout failed, error=5");
    for (auto _ : state) logger.Write(text);
    logger.End();
    QFile::remove(path);
}
BENCHMARK(BM_LogUtilsWrite);

void BM_LogUtilsAskedWhileOff(benchmark::State& state) {
    Root();
    LogUtils::LoggerImpl::Destroy();
    for (auto _ : state) LOGUTILS_INFO(QStringLiteral("never built"));
    LogUtils::LoggerImpl::Destroy();
}
BENCHMARK(BM_LogUtilsAskedWhileOff);

}  // namespace

BENCHMARK_MAIN();
