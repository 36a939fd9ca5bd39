/*
 * Exercises LoggerImpl from the threshold that Init and the text commands set down to the lines
 * that reach the file. A typical test calls Init on a log in a temporary folder, writes, ends the
 * logger and compares the messages with their prefixes cut off. Lines such as the start line can
 * wait in memory until a later write or End, so the point at which the file is read matters. The
 * tests that use the shared Instance call Destroy before and after, so no configuration leaks into
 * the next test. Forced delete failures, threads and forked processes cover the harder cases.
 */
#include "log/log_utils.h"

#include "log/log_appender.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using LogUtils::LoggerImpl;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The messages of a log file: each line without its time, ids and tag prefix.
QStringList Messages(const QString& path, const QString& tag) {
    QStringList out;
    // The marker starts with the bracket that closes the thread id, so " [  123][  124][ipc]one\r"
    // yields "one". A line without the tag comes back as "<bad:...>" and shows up in the failed
    // comparison.
    const QString marker = "][" + tag + "]";
    for (const QByteArray& raw : ReadFile(path).split('\n')) {
        if (raw.isEmpty()) continue;
        const QString line = QString::fromUtf8(raw);
        const int at = line.indexOf(marker);
        out << (at < 0 ? "<bad:" + line + ">" : line.mid(at + marker.size()).chopped(1));  // drop "\r"
    }
    return out;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(m_root.path() + "/logs"); }
    QString LogPath() const { return m_root.path() + "/logs/ipc.log"; }
    void MakeSwitch() const { m_root.writeFile("logs/ipc.log.on", ""); }
    QStringList Logged() const { return Messages(LogPath(), "ipc"); }
    TempRoot m_root;
};

TEST_F(LoggerTest, UnconfiguredLoggerIsOffAndWritesNowhere) {
    // Makes sure that Instance() gives a logger on which Init has not been called.
    LoggerImpl::Destroy();
    LoggerImpl& logger = LoggerImpl::Instance();
    for (int level = LogUtils::kLevelVerbose; level < LogUtils::kLevelOff; ++level) EXPECT_FALSE(logger.IsEnabled(level));
    LOGUTILS_INFO("CChannelImpl::SendImpl, SendMessageTimeout failed, error=5");
    logger.Write("direct");
    logger.HandleCommand("--set_log_lev=0");  // no appender: ignored
    EXPECT_EQ(logger.Threshold(), LogUtils::kLevelOff);
    EXPECT_TRUE(QDir(m_root.path()).entryList({"*.log"}, QDir::Files, QDir::NoSort).isEmpty());
    LoggerImpl::Destroy();
}

// Threshold 3 is off. The switch file lowers the threshold to 0, enable alone gives 1, and only
// both together lock the level, after which SetLevel has no effect.
TEST_F(LoggerTest, InitLevelsFollowEnableAndTheSwitchFile) {
    struct Case {
        bool enable;
        bool switchFile;
        int threshold;
        bool locked;
        bool startLine;
    } const cases[] = {
        {false, false, 3, false, false},
        {true, false, 1, false, true},
        {false, true, 0, false, true},
        {true, true, 0, true, true},
    };
    for (const Case& c : cases) {
        QFile::remove(LogPath());
        QFile::remove(LogPath() + ".on");
        if (c.switchFile) MakeSwitch();
        LoggerImpl logger;
        logger.Init(LogPath(), "ipc", c.enable, false);
        EXPECT_EQ(logger.Threshold(), c.threshold);
        EXPECT_EQ(logger.IsLevelLocked(), c.locked);
        logger.SetLevel(2);
        EXPECT_EQ(logger.Threshold(), c.locked ? c.threshold : 2);
        // Logging is on in each case before End, so whether the file begins with the start line
        // depends on Init and not on the level at the end.
        logger.SetLevel(0);
        logger.End();
        const QStringList logged = Logged();
        // The emptiness check comes first because first() must not be called on an empty list.
        EXPECT_EQ(!logged.isEmpty() && logged.first() == "-------log start", c.startLine)
            << c.enable << c.switchFile;
    }
}

TEST_F(LoggerTest, HandleCommandSetsLevelsAndMarksTheChange) {
    const QString start = "-------log start";
    const QString change = "-------log lev change";
    // A command is found anywhere in the text and in any letter case, and the out-of-range 7
    // leaves both threshold and file as they were. Going from 3 to 2 leaves no change line, while
    // 3 to 1 and 1 to 2 do. Switching off by level writes the "log off" line instead.
    struct Case {
        bool enable;  // threshold 1 or 3 before the command
        bool switchFile;
        const char* command;
        int threshold;
        QStringList logged;  // the file once a probe line has been written (while on)
    } const cases[] = {
        {true, false, "--set_log_lev=0", 0, {start, change, "probe"}},
        {true, false, "xx --SET_LOG_LEV=2 yy", 2, {start, change, "probe"}},
        {true, false, "--set_log_lev=3", 3, {start, "-------log off"}},
        {true, false, "--set_log_lev=0 --set_log_lev=3", 0, {start, change, "probe"}},
        {false, false, "--set_log_lev=1", 1, {change, "probe"}},
        {false, false, "--set_log_lev=2", 2, {"probe"}},
        // Switched off without a flush: what was pending is not written.
        {true, false, "--reload_log_switch", 3, {}},
        {false, true, "--Reload_Log_Switch", 0, {"-------log reload switch", "probe"}},
        {true, false, "--set_log_lev=7", 1, {start, "probe"}},
        {true, false, "", 1, {start, "probe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QFile::remove(LogPath());
        QFile::remove(LogPath() + ".on");
        LoggerImpl logger;
        logger.Init(LogPath(), "ipc", c.enable, false);
        // The switch appears after Init, so only the reload sees it.
        if (c.switchFile) MakeSwitch();
        logger.HandleCommand(c.command);
        EXPECT_EQ(logger.Threshold(), c.threshold);
        // Write takes no level: the probe is written at threshold 2 as well and is dropped only at
        // 3. The file is read while the logger is still alive, so Write itself must have put the
        // line on disk.
        logger.Write("probe");
        EXPECT_EQ(Logged(), c.logged);
    }
}

TEST_F(LoggerTest, PastTheLimitTheFileStartsAgainWithAResetLine) {
    LoggerImpl logger;
    logger.Init(LogPath(), "ipc", true, false, 300);
    const QString text(100, 'x');
    int writes = 0;
    // The file need not exist before the first write, hence the second condition. The assertion
    // inside keeps the loop finite if the reset never comes.
    while (QFile::exists(LogPath()) || writes == 0) {
        ASSERT_LT(writes, 10);
        logger.Write(text);
        ++writes;
    }
    // The line that crossed the limit went with the file; nothing else changed.
    EXPECT_GE(writes, 2);
    EXPECT_TRUE(logger.IsEnabled(LogUtils::kLevelInfo));
    logger.Write("next");
    // The reset line waited in memory while the file was gone and is written together with "next".
    EXPECT_EQ(Logged(), QStringList({"-------log full reset", "next"}));
}

TEST_F(LoggerTest, StopWhenFullWritesAFullLineAndStops) {
    LoggerImpl logger;
    logger.Init(LogPath(), "ipc", true, true, 300);
    const QString text(100, 'x');
    // Six lines would come to about 896 bytes, well past 300, so the later writes meet a stopped
    // log.
    for (int i = 0; i < 6; ++i) logger.Write(text);
    EXPECT_FALSE(logger.IsEnabled(LogUtils::kLevelInfo));
    const QStringList logged = Logged();
    ASSERT_GE(logged.size(), 3);
    EXPECT_EQ(logged.first(), "-------log start");
    EXPECT_EQ(logged.last(), "-------log full");
    // Apart from the start line and the full line, the file holds nothing but whole copies of the
    // text.
    EXPECT_EQ(logged.count(text), logged.size() - 2);
    const qint64 size = QFile(LogPath()).size();
    logger.Write(text);
    logger.End();
    // Once the log has stopped as full, neither Write nor End adds a byte, so no end line follows.
    EXPECT_EQ(QFile(LogPath()).size(), size);
}

// An appender whose file cannot be deleted, as when another program holds it.
class StuckAppender : public LogUtils::LogAppender {
public:
    using LogAppender::LogAppender;
    // The logger reports errno after a failed delete, so an override has to set it before
    // answering false.
    bool Truncate() override {
        errno = EACCES;
        return false;
    }
};

class StuckLogger : public LoggerImpl {
protected:
    // Init asks this virtual method for its appender, which lets the real logger run on the stuck
    // one. A call from the base constructor would not reach this override.
    std::unique_ptr<LogUtils::LogAppender> CreateAppender(const QString& path, const QString& tag, bool fresh) override {
        return std::make_unique<StuckAppender>(path, tag, fresh);
    }
};

TEST_F(LoggerTest, FailedResetStopsTheLogAndNamesTheErrorAndItsText) {
    StuckLogger logger;
    // The start line and x come to about 196 bytes, below 250. Adding y makes 336 and triggers the
    // reset that cannot succeed, so both lines stay in the file.
    logger.Init(LogPath(), "ipc", true, false, 250);
    const QString x(100, 'x'), y(100, 'y');
    logger.Write(x);
    logger.Write(y);
    EXPECT_EQ(logger.Threshold(), LogUtils::kLevelOff);
    logger.Write("ignored while off");
    EXPECT_EQ(Logged(), QStringList({"-------log start", x, y}));
    // The failure line waits among the pending lines; turning the level on again writes it.
    logger.HandleCommand("--set_log_lev=1");
    // The expected order shows that the failure line, queued first, precedes the change line, and
    // that the line written while off is not kept.
    logger.End();
    const QString failed =
        QStringLiteral("-------log full reset failed. %1:").arg(EACCES) + QString::fromLocal8Bit(strerror(EACCES));
    EXPECT_EQ(Logged(), QStringList({"-------log start", x, y, failed, "-------log lev change", "-------log end"}));
}

TEST_F(LoggerTest, ResetStartsTheFileAgain) {
    LoggerImpl logger;
    logger.Init(LogPath(), "ipc", true, false);
    logger.Write("before");
    logger.Reset();
    // Reset deletes the file at once, while its marker line waits for the next write.
    EXPECT_FALSE(QFile::exists(LogPath()));
    logger.Write("after");
    logger.End();
    EXPECT_EQ(Logged(), QStringList({"-------log reset", "after", "-------log end"}));
}

TEST_F(LoggerTest, InfoHelperTagsLinesWithSourceLineAndName) {
    LoggerImpl::Destroy();
    LoggerImpl::Instance().Init(LogPath(), "ipc", true, false);
    // The file name is cut to its base name even with backslashes, and the line number is padded
    // to four characters.
    LogUtils::WriteInfo(303, "ipc-message\\message\\channelimpl.cpp", "CChannelImpl::SendImpl, failed, error=5");
    LoggerImpl::Instance().End();
    LoggerImpl::Destroy();
    EXPECT_EQ(Logged(), QStringList({"-------log start", "[I][ 303][channelimpl] CChannelImpl::SendImpl, failed, error=5",
                                     "-------log end"}));
}

TEST_F(LoggerTest, ThreadsOfOneProcessKeepEveryLine) {
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    {
        LoggerImpl logger;
        logger.Init(LogPath(), "ipc", true, false);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < kLines; ++i) logger.Write(QStringLiteral("t%1 %2").arg(t).arg(i));
            });
        for (auto& th : threads) th.join();
        logger.End();
    }
    const QStringList logged = Logged();
    // 4 * 250 text lines plus the start and end lines make 1002.
    ASSERT_EQ(logged.size(), kThreads * kLines + 2);
    std::vector<int> next(kThreads, 0);
    for (const QString& message : logged.mid(1, kThreads * kLines)) {
        const QStringList parts = message.split(' ');
        ASSERT_EQ(parts.size(), 2) << message.toStdString();
        const int t = parts[0].mid(1).toInt();
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Threads may interleave freely, but each one's numbers must run 0, 1, 2 and so on, which
        // exposes lost, repeated and swapped lines alike.
        EXPECT_EQ(parts[1].toInt(), next[t]++);
    }
}

// Two processes writing one file: every line arrives whole, none is lost, and each
// process's lines keep their order.
TEST_F(LoggerTest, TwoProcessesNeverMixOrLoseLines) {
    constexpr int kLines = 400;
    const QString filler(300, QLatin1Char('z'));
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        // The child leaves through _exit, which runs no destructors, neither the logger's nor
        // those of the fixture it shares with the parent. That is why End is called explicitly.
        if (children[p] == 0) {
            LoggerImpl logger;
            logger.Init(LogPath(), QStringLiteral("p%1").arg(p), true, false);
            for (int i = 0; i < kLines; ++i) logger.Write(QStringLiteral("%1 ").arg(i, 4) + filler);
            logger.End();
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QByteArray content = ReadFile(LogPath());
    const QList<QByteArray> lines = content.split('\n');
    // Each process adds a start and an end line to its 400, and the final line end leaves one
    // empty piece: 2 * 402 + 1 = 805.
    ASSERT_EQ(lines.size(), 2 * (kLines + 2) + 1);
    int next[2] = {0, 0};
    for (int n = 0; n + 1 < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]);
        ASSERT_TRUE(line.endsWith('\r')) << n;
        const int p = line.contains("][p0]") ? 0 : line.contains("][p1]") ? 1 : -1;
        ASSERT_GE(p, 0) << line.toStdString();
        // Skips the five characters of "][p0]" or "][p1]" and drops the '\r'.
        const QString message = line.mid(line.indexOf("][p") + 5).chopped(1);
        if (message.startsWith("-------log")) continue;
        // The number and all 300 filler characters must match, so a line torn by the other process
        // fails here.
        ASSERT_EQ(message, QStringLiteral("%1 ").arg(next[p], 4) + filler) << n;
        ++next[p];
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

}  // namespace
