/*
 * Checks how LogAppender queues lines and writes them to a log file that several writers share
 * under a lock. The tests put appenders on a path inside a temporary root, call Append or Flush,
 * and read the file back as raw bytes, so the CR LF line ends stay visible. Flush answers the
 * file's size, which is compared with the bytes on disk, or a negative value when the file cannot
 * be opened. Contention is produced within one process, by a second open of the lock file or by
 * two appenders on the same path.
 */
#include "log/log_appender.h"

#include "platform/system/folders.h"
#include "support/temp_root.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using LogUtils::LogAppender;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Content ending in '\n' splits into one extra empty piece, which is dropped, so an empty file
// gives an empty list. Each '\r' stays on its line, hence the expectations ending in "\r".
QList<QByteArray> Lines(const QByteArray& content) {
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Holds the writers' lock the way another process would.
class ForeignHolder {
public:
    // A flock lock belongs to the open file description, not to the process, so this separate open
    // conflicts with an appender in the same process. LOCK_NB makes a taken lock show up as
    // locked() == false instead of hanging the test.
    explicit ForeignHolder(const QString& logPath) {
        const QString lock = platform::RuntimeFolder() + LogAppender::MutexName(logPath);
        m_fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~ForeignHolder() { Release(); }
    bool locked() const { return m_locked; }
    // Closing the only descriptor drops the lock. Setting it to -1 lets the destructor call this
    // again without closing a number that may have been reused.
    void Release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_locked = false;
};

class AppenderTest : public ::testing::Test {
protected:
    QString LogPath() const { return m_root.path() + "/logs/ipc.log"; }
    void SetUp() override { QDir().mkpath(m_root.path() + "/logs"); }
    TempRoot m_root;
};

TEST(LogAppenderName, KeepsOnlyLettersAndDigitsInUpperCase) {
    struct Case {
        QString path;
        QString expected;
    } const cases[] = {
        {"/tmp/x/main-1.log", "TMPXMAIN1LOG"},
        {"C:\\Users\\me\\ipc_log.txt", "CUSERSMEIPCLOGTXT"},
        {"/data/\u00e9t\u00e9 2.log", "DATA\u00c9T\u00c92LOG"},
        {"/.-_/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LogAppender::MutexName(c.path), c.expected) << c.path.toStdString();
}

// The two paths differ only after 600 equal letters, so merely cutting the name to its first 255
// bytes would make two logs share one lock.
TEST(LogAppenderName, VeryLongPathsStillMakeAFileNameAndStayDistinct) {
    const QString a = "/" + QString(600, 'a') + "/one.log";
    const QString b = "/" + QString(600, 'a') + "/two.log";
    EXPECT_LE(LogAppender::MutexName(a).toUtf8().size(), 255);
    EXPECT_NE(LogAppender::MutexName(a), LogAppender::MutexName(b));
}

TEST_F(AppenderTest, LineCarriesTimeIdsTagAndEndsWithCrLf) {
    // The empty tag must leave out its brackets too, not write "[]".
    for (const QString& tag : {QStringLiteral("ipc"), QString()}) {
        QFile::remove(LogPath());
        LogAppender appender(LogPath(), tag, false);
        // The fields are zero-padded and run from month to millisecond, so comparing the texts
        // compares the times within a year.
        const QString before = QDateTime::currentDateTime().toString("MM-dd hh:mm:ss.zzz");
        appender.Flush(QStringLiteral("[I][ 303][channelimpl] caf\u00e9"), false);
        const QString after = QDateTime::currentDateTime().toString("MM-dd hh:mm:ss.zzz");

        const QByteArray content = ReadFile(LogPath());
        ASSERT_TRUE(content.endsWith("\r\n"));
        const QString line = QString::fromUtf8(content.chopped(2));
        // Both ids are padded on the left to five characters, so 42 appears as "[   42]".
        const QString ids = QStringLiteral(" [%1][%2]").arg(::getpid(), 5).arg(::gettid(), 5);
        const QString tail = ids + (tag.isEmpty() ? QString() : "[" + tag + "]") + "[I][ 303][channelimpl] caf\u00e9";
        ASSERT_TRUE(line.endsWith(tail)) << line.toStdString();
        const QString stamp = line.chopped(tail.size());
        EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$").match(stamp).hasMatch())
            << stamp.toStdString();
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
}

TEST_F(AppenderTest, FlushAppendsToAnExistingFileAndAnswersItsSize) {
    m_root.writeFile("logs/ipc.log", "earlier\r\n");
    LogAppender appender(LogPath(), "t", false);
    appender.Append("one");
    EXPECT_EQ(ReadFile(LogPath()), "earlier\r\n");  // appending alone writes nothing
    const long long size = appender.Flush("two", false);
    const QByteArray content = ReadFile(LogPath());
    // The size covers the whole file, including the 9 bytes of "earlier\r\n" that were there
    // before.
    EXPECT_EQ(size, content.size());
    const QList<QByteArray> lines = Lines(content);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "earlier\r");
    EXPECT_TRUE(lines[1].endsWith("[t]one\r"));
    EXPECT_TRUE(lines[2].endsWith("[t]two\r"));
}

TEST_F(AppenderTest, BusyWriterLeavesLinesPendingUntilItsNextFlush) {
    LogAppender appender(LogPath(), "t", false);
    ForeignHolder other(LogPath());
    ASSERT_TRUE(other.locked());

    // A busy lock answers 0 and keeps the line pending, unlike a failed open, which answers a
    // negative value.
    EXPECT_EQ(appender.Flush("first", false), 0);
    EXPECT_EQ(appender.PendingCount(), 1u);
    EXPECT_EQ(ReadFile(LogPath()), "");

    other.Release();
    // One successful flush writes the waiting line first and then its own, so the order of the
    // calls is kept.
    const long long size = appender.Flush("second", false);
    EXPECT_EQ(appender.PendingCount(), 0u);
    const QList<QByteArray> lines = Lines(ReadFile(LogPath()));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[t]first\r"));
    EXPECT_TRUE(lines[1].endsWith("[t]second\r"));
    EXPECT_EQ(size, ReadFile(LogPath()).size());
}

TEST_F(AppenderTest, TruncateDeletesFileDropsPendingAndNextFlushStartsAgain) {
    LogAppender appender(LogPath(), "t", false);
    appender.Flush("kept until truncate", false);
    appender.Append("dropped");
    ASSERT_TRUE(appender.Truncate());
    EXPECT_FALSE(QFile::exists(LogPath()));
    EXPECT_EQ(appender.PendingCount(), 0u);

    const long long size = appender.Flush("after", false);
    const QList<QByteArray> lines = Lines(ReadFile(LogPath()));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("[t]after\r"));
    EXPECT_EQ(size, ReadFile(LogPath()).size());

    // Deleting a file that is already gone fails and says why.
    ASSERT_TRUE(appender.Truncate());
    // Cleared so that the ENOENT below can only come from the second Truncate.
    errno = 0;
    EXPECT_FALSE(appender.Truncate());
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(AppenderTest, FreshStartDeletesTheFileOnlyForTheFirstWriter) {
    m_root.writeFile("logs/ipc.log", "old\r\n");
    {
        LogAppender first(LogPath(), "a", true);
        EXPECT_TRUE(first.WasFirstWriter());
        EXPECT_FALSE(QFile::exists(LogPath()));
        first.Flush("from first", false);

        // The first appender is still alive here, so this request for a fresh start must not
        // delete the line it has written.
        LogAppender second(LogPath(), "b", true);
        EXPECT_FALSE(second.WasFirstWriter());
        EXPECT_TRUE(ReadFile(LogPath()).contains("from first"));
    }
    // Once every writer is gone the next one is first again.
    LogAppender later(LogPath(), "c", false);
    EXPECT_TRUE(later.WasFirstWriter());
    EXPECT_TRUE(QFile::exists(LogPath()));  // not fresh: kept
}

TEST_F(AppenderTest, WriterFollowsAFileAnotherWriterStartedAgain) {
    LogAppender a(LogPath(), "a", false);
    LogAppender b(LogPath(), "b", false);
    a.Flush("a1", false);
    b.Flush("b1", false);
    // On POSIX a deleted file stays writable through a descriptor that is still open. If b went on
    // writing to such a file, "b2" would never appear under the path.
    ASSERT_TRUE(a.Truncate());
    a.Flush("a2", false);
    b.Flush("b2", false);
    const QList<QByteArray> lines = Lines(ReadFile(LogPath()));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[a]a2\r"));
    EXPECT_TRUE(lines[1].endsWith("[b]b2\r"));
}

TEST_F(AppenderTest, UnopenableFileIsReportedOnStandardError) {
    const QString path = m_root.path() + "/missing-folder/x.log";
    LogAppender appender(path, "t", false);
    testing::internal::CaptureStderr();
    const long long size = appender.Flush("lost", false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(size, 0);
    // The 2 is ENOENT: the folder is missing, and the appender does not create it.
    EXPECT_EQ(err, ("open " + path + " error. [2]\r\n").toStdString());
}

}  // namespace
