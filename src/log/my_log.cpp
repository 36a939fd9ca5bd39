#include "log/my_log.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

std::mutex g_instanceLock;
std::atomic<CMyLog*> g_instance{nullptr};

// Writes all of data, riding out short writes and signals.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Standard output may be a pipe whose reader has gone (a launcher that closed it,
// "viewer | head"); a log line must not kill the viewer with SIGPIPE. The signal is
// blocked for this thread while writing and a SIGPIPE caused here is taken back.
class SigPipeGuard {
public:
    SigPipeGuard() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigPipeGuard() {
        sigset_t pending;
        sigemptyset(&pending);
        if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const struct timespec zero {};
            sigtimedwait(&m_pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigPipeGuard(const SigPipeGuard&) = delete;
    SigPipeGuard& operator=(const SigPipeGuard&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

}  // namespace

CMyLog& CMyLog::Instance() {
    CMyLog* log = g_instance.load(std::memory_order_acquire);
    if (log) return *log;
    std::lock_guard<std::mutex> guard(g_instanceLock);
    log = g_instance.load(std::memory_order_relaxed);
    if (!log) {
        log = new CMyLog;
        g_instance.store(log, std::memory_order_release);
    }
    return *log;
}

void CMyLog::Destroy() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

CMyLog::~CMyLog() {
    if (m_fd >= 0) ::close(m_fd);
}

void CMyLog::Start(const QString& dataFolder) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd >= 0) return;
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("main.log"));
    // The switch must be an existing file we could open for reading and writing;
    // opening it never creates it.
    const int sw = ::open((path + ".on").constData(), O_RDWR | O_CLOEXEC);
    if (sw < 0) return;
    ::close(sw);
    m_fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void CMyLog::SetEchoToStdout(bool echo) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_echo = echo;
}

bool CMyLog::IsFileOpen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fd >= 0;
}

void CMyLog::Write(const QString& line) {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::lock_guard<std::mutex> guard(m_lock);
    // One write per line: with O_APPEND it lands whole even beside other processes.
    if (m_fd >= 0) WriteAll(m_fd, bytes.constData(), size_t(bytes.size()));
    if (!m_echo) return;
    SigPipeGuard guardPipe;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    // A closed output must not leave stdout's error flag stuck for everyone else.
    if (std::ferror(stdout)) std::clearerr(stdout);
}

QString LogLinePrefix(int line, const char* sourceFile) {
    const char* file = sourceFile ? sourceFile : "";
    const char* base = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char* dot = std::strrchr(base, '.');
    QString prefix = QStringLiteral("[I][%1]").arg(line, 4);
    if (dot) prefix += QLatin1Char('[') + QString::fromUtf8(base, int(dot - base)) + QLatin1Char(']');
    prefix += QLatin1Char(' ');
    return prefix;
}
