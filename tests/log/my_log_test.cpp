/*
 * Checks the main log, which echoes lines to standard output and also appends them to main.log if
 * a main.log.on file is present when Start runs. CMyLog is a process-wide instance, so the fixture
 * destroys it around each test to begin with no file open. A test usually starts a StreamCapture,
 * calls Start and Write, takes the echoed bytes and compares them with the file. The last tests
 * cover the prefix that the logging macro puts before a line.
 */
#include "log/my_log.h"

#include "log/capture.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MyLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        CMyLog::Destroy();
        QDir().mkpath(m_root.dataFolder());
    }
    void TearDown() override { CMyLog::Destroy(); }

    QString LogPath() const { return m_root.dataFolder() + "main.log"; }
    QString SwitchPath() const { return m_root.dataFolder() + "main.log.on"; }

    TempRoot m_root;
};

TEST_F(MyLogTest, WithoutSwitchNoFileIsMadeButLinesReachStdout) {
    // Take() also puts the real standard output back, so it is called before the checks, whose
    // failure messages would otherwise land in the capture.
    StreamCapture out(stdout);
    CMyLog::Instance().Start(m_root.dataFolder());
    CMyLog::Instance().Write(QStringLiteral("first line"));
    CMyLog::Instance().Write(QStringLiteral("zweite Zeile \u00e9\u4e2d"));
    const QByteArray echoed = out.Take();

    EXPECT_FALSE(CMyLog::Instance().IsFileOpen());
    EXPECT_FALSE(QFile::exists(LogPath()));
    EXPECT_EQ(echoed, QByteArray("first line\n") + QStringLiteral("zweite Zeile \u00e9\u4e2d\n").toUtf8());
}

TEST_F(MyLogTest, SwitchAtStartAppendsToExistingFileAndLaterRemovalChangesNothing) {
    // These paths are relative to the temporary root and name the same files as LogPath() and
    // SwitchPath().
    m_root.writeFile("data/Glimmora/main.log", "older run\n");
    m_root.writeFile("data/Glimmora/main.log.on", "");

    StreamCapture out(stdout);
    CMyLog::Instance().Start(m_root.dataFolder());
    CMyLog::Instance().Write(QStringLiteral("one"));
    ASSERT_TRUE(QFile::remove(SwitchPath()));
    CMyLog::Instance().Write(QStringLiteral("two \u00fc"));
    // A second start (even after the switch is gone) keeps the open file.
    CMyLog::Instance().Start(m_root.dataFolder());
    CMyLog::Instance().Write(QStringLiteral("three"));
    const QByteArray echoed = out.Take();

    const QByteArray lines = QByteArray("one\n") + QStringLiteral("two \u00fc\n").toUtf8() + "three\n";
    EXPECT_EQ(ReadFile(LogPath()), "older run\n" + lines);
    EXPECT_EQ(echoed, lines);
}

TEST_F(MyLogTest, DataFolderWithoutTrailingSlashStillFindsTheSwitch) {
    m_root.writeFile("data/Glimmora/main.log.on", "");
    StreamCapture out(stdout);
    // dataFolder() ends in a slash, which chopped(1) removes. Joining the file name on without a
    // separator would look for the switch in the wrong place.
    CMyLog::Instance().Start(m_root.dataFolder().chopped(1));
    CMyLog::Instance().Write(QStringLiteral("line"));
    out.Take();
    EXPECT_EQ(ReadFile(LogPath()), "line\n");
}

TEST_F(MyLogTest, SwitchAppearingAfterStartIsIgnored) {
    StreamCapture out(stdout);
    CMyLog::Instance().Start(m_root.dataFolder());
    m_root.writeFile("data/Glimmora/main.log.on", "");
    CMyLog::Instance().Write(QStringLiteral("line"));
    out.Take();
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(MyLogTest, SwitchThatIsAFolderDoesNotTurnTheFileOn) {
    // A folder passes a plain existence test, so the switch has to be checked as a file.
    ASSERT_TRUE(QDir().mkpath(SwitchPath()));
    CMyLog::Instance().Start(m_root.dataFolder());
    EXPECT_FALSE(CMyLog::Instance().IsFileOpen());
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(MyLogTest, DestroyClosesAndTheNextInstanceStartsUnopened) {
    m_root.writeFile("data/Glimmora/main.log.on", "");
    CMyLog* first = &CMyLog::Instance();
    first->Start(m_root.dataFolder());
    ASSERT_TRUE(first->IsFileOpen());
    CMyLog::Destroy();

    StreamCapture out(stdout);
    // Write works without Start: the line goes to standard output only, and the file opened by the
    // earlier instance stays empty.
    CMyLog::Instance().Write(QStringLiteral("after destroy"));
    EXPECT_EQ(out.Take(), "after destroy\n");
    EXPECT_FALSE(CMyLog::Instance().IsFileOpen());
    EXPECT_EQ(ReadFile(LogPath()), "");
}

TEST_F(MyLogTest, LinesFromManyThreadsStayWhole) {
    m_root.writeFile("data/Glimmora/main.log.on", "");
    CMyLog::Instance().Start(m_root.dataFolder());
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    const QString filler(200, QLatin1Char('x'));
    {
        // Capturing keeps the 1200 lines out of the test output and lets their line ends be
        // counted.
        StreamCapture out(stdout);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &filler] {
                for (int i = 0; i < kLines; ++i)
                    CMyLog::Instance().Write(QStringLiteral("t%1 i%2 ").arg(t).arg(i) + filler);
            });
        for (auto& th : threads) th.join();
        const QByteArray echoed = out.Take();
        EXPECT_EQ(echoed.count('\n'), kThreads * kLines);
    }
    const QList<QByteArray> lines = ReadFile(LogPath()).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // the last piece after the final line end is empty
    std::vector<int> next(kThreads, 0);
    for (int n = 0; n < kThreads * kLines; ++n) {
        const QString line = QString::fromUtf8(lines[n]);
        // The filler contains no spaces, so a whole line such as "t2 i17 xxx..." splits into
        // exactly three parts, and a torn or mixed line fails one of the two checks.
        ASSERT_TRUE(line.endsWith(QLatin1Char(' ') + filler)) << n;
        const QStringList parts = line.split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 3) << n;
        const int t = parts[0].mid(1).toInt();
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Each thread's lines keep their order.
        EXPECT_EQ(parts[1], QStringLiteral("i%1").arg(next[t]));
        ++next[t];
    }
}

TEST_F(MyLogTest, ClosedStandardOutputDoesNotKillTheProcess) {
    m_root.writeFile("data/Glimmora/main.log.on", "");
    CMyLog::Instance().Start(m_root.dataFolder());
    int fds[2];
    // Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process.
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody will ever read
    // Text already buffered must go to the real output before the descriptor is replaced.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    CMyLog::Instance().Write(QStringLiteral("into the void"));
    // Flushes while the broken pipe is still in place, so that nothing left in the buffer turns up
    // on the restored output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    // A SIGPIPE that was only blocked would stay pending and could strike once it is unblocked, so
    // none may be left over.
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    StreamCapture out(stdout);
    CMyLog::Instance().Write(QStringLiteral("still here"));
    EXPECT_EQ(out.Take(), "still here\n");
    // The file gets both lines, whatever happened to standard output.
    EXPECT_EQ(ReadFile(LogPath()), "into the void\nstill here\n");
}

struct PrefixCase {
    const char* file;
    int line;
    const char* expected;
};

// The name is the part between the last separator, of either kind, and the last dot after it, so
// "archive.tar.gz" gives "archive.tar". Without such a dot the name and its brackets are left out,
// and the dot in "folder.d/noext" does not count. Line numbers are padded to four characters but
// never cut, as 12345 shows.
TEST(LogLinePrefix, BaseNameBetweenLastSeparatorAndLastDot) {
    const PrefixCase cases[] = {
        {"/work/main/src/app_config.cpp", 73, "[I][  73][app_config] "},
        {"ipc-message\\message\\channelimpl.cpp", 303, "[I][ 303][channelimpl] "},
        {"view_render/view_render.cpp", 1, "[I][   1][view_render] "},
        {"dir\\mixed/name.h", 9999, "[I][9999][name] "},
        {"archive.tar.gz", 12345, "[I][12345][archive.tar] "},
        {"src/Makefile", 5, "[I][   5] "},
        {"folder.d/noext", 42, "[I][  42] "},
        {"", 0, "[I][   0] "},
    };
    for (const PrefixCase& c : cases)
        EXPECT_EQ(LogLinePrefix(c.line, c.file), QString::fromLatin1(c.expected)) << c.file;
}

TEST_F(MyLogTest, MacroTagsTheLineWithThisFileAndLine) {
    StreamCapture out(stdout);
    // __LINE__ and the macro must stay on one source line, or the expected number would differ
    // from the logged one.
    const int line = __LINE__; MYLOG_INFO(QStringLiteral("CAppConfig:") + "x.ini");
    const QByteArray echoed = out.Take();
    EXPECT_EQ(echoed, QStringLiteral("[I][%1][my_log_test] CAppConfig:x.ini\n").arg(line, 4).toUtf8());
}

}  // namespace
