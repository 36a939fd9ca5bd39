/*
 * Writes time-stamped lines to a log file that several threads and processes may share. Append
 * formats a line and queues it in memory; Flush takes the whole queue and writes it under an flock
 * on a lock file named after the log's path. Within the process, m_fileLock guards the descriptor
 * and m_pendingLock the queue and m_size; where both are held, m_fileLock is taken first. Truncate
 * deletes the log and sets m_reopen, so the next Flush opens a new one.
 */
#include "log/log_appender.h"

#include "platform/system/folders.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LogUtils {
namespace {

// Lock file names must fit a file name; very long paths keep a readable head and a digest.
constexpr int kMaxLockName = 200;

int OpenLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool FlockRetry(int fd, int op) {
    for (;;) {
        if (::flock(fd, op) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// One write may take only part of the line, so the loop goes on from where it stopped. An error
// gives -1 even if some bytes were already written.
long long WriteAll(int fd, const std::string& line) {
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        data += n;
        left -= size_t(n);
    }
    return (long long)line.size();
}

}  // namespace

// Keeps letters and digits in upper case, so "/tmp/a.log" gives "TMPALOG".
QString LogAppender::MutexName(const QString& path) {
    QString name;
    name.reserve(path.size());
    for (QChar c : path)
        if (c.isLetterOrNumber()) name += c.toUpper();
    if (name.toUtf8().size() > kMaxLockName) {
        const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
        // 50 characters of at most 4 bytes plus 40 hex digits stay within 240 bytes, which leaves
        // room for ".users" under the usual limit of 255.
        QString head = name.left(kMaxLockName / 4);  // 4 UTF-8 bytes at most per character
        name = head + QString::fromLatin1(digest);
    }
    return name;
}

LogAppender::LogAppender(const QString& path, const QString& tag, bool fresh)
    : m_path(path), m_mutexName(MutexName(path)), m_tag(tag) {
    const QString folder = platform::RuntimeFolder();
    m_mutexFd = OpenLockFile(folder + m_mutexName);
    if (m_mutexFd >= 0) {
        // Created "initially owned": holding the mutex makes the first-writer test and the
        // deletion one step for every process that starts writing this file.
        FlockRetry(m_mutexFd, LOCK_EX);
        m_usersFd = OpenLockFile(folder + m_mutexName + QStringLiteral(".users"));
        if (m_usersFd >= 0) {
            // The exclusive lock succeeds only when no other appender holds its shared lock on
            // this file. It is then turned into a shared one and kept until the destructor closes
            // the descriptor, so later starters find the log in use and do not delete it.
            m_firstWriter = ::flock(m_usersFd, LOCK_EX | LOCK_NB) == 0;
            FlockRetry(m_usersFd, LOCK_SH);
        } else {
            m_firstWriter = true;
        }
    } else {
        m_firstWriter = true;
    }
    if (m_firstWriter && fresh) QFile::remove(m_path);
    if (m_mutexFd >= 0) FlockRetry(m_mutexFd, LOCK_UN);
}

LogAppender::~LogAppender() {
    // Closing the descriptors also releases their locks. Lines still queued are not written here,
    // so Flush has to come first.
    if (m_fd >= 0) ::close(m_fd);
    if (m_usersFd >= 0) ::close(m_usersFd);
    if (m_mutexFd >= 0) ::close(m_mutexFd);
}

// Only queues the line; no file is touched. A stamp looks like "03-07 09:05:02.041 [ 1234][
// 1240]", with process id, then thread id.
void LogAppender::Append(const QString& text) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char stamp[96];
    const int pid = int(::getpid());
    const int tid = int(::gettid());
    const int ms = int(now.tv_nsec / 1000000);
    std::snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d:%02d.%03d [%5d][%5d]", local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms, pid, tid);
    std::string line(stamp);
    if (!m_tag.isEmpty()) {
        line += '[';
        line += m_tag.toStdString();
        line += ']';
    }
    line += text.toStdString();
    line += "\r\n";
    std::lock_guard<std::mutex> guard(m_pendingLock);
    m_pending.push_back(std::move(line));
}

bool LogAppender::LockMutex(bool wait) {
    // Without a lock file the appender goes on as if it held the lock.
    if (m_mutexFd < 0) return true;
    if (::flock(m_mutexFd, LOCK_EX | LOCK_NB) == 0) return true;
    return wait && FlockRetry(m_mutexFd, LOCK_EX);
}

void LogAppender::UnlockMutex() {
    if (m_mutexFd >= 0) FlockRetry(m_mutexFd, LOCK_UN);
}

void LogAppender::OpenFile() {
    const QByteArray native = QFile::encodeName(m_path);
    m_fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const QByteArray message =
            (QStringLiteral("open ") + m_path + QStringLiteral(" error. [%1]\r\n").arg(errno)).toUtf8();
        std::fwrite(message.constData(), 1, size_t(message.size()), stderr);
        std::fflush(stderr);
    }
    // Counting starts from the length the file already has, or from -1 when it could not be
    // opened.
    const long long end = m_fd >= 0 ? (long long)::lseek(m_fd, 0, SEEK_END) : -1;
    std::lock_guard<std::mutex> guard(m_pendingLock);
    m_size = end;
}

// Another process may have deleted the file (its size limit) while ours stayed open;
// writing on would only feed a file nobody can see. Called with the mutex held.
void LogAppender::ReopenIfReplaced() {
    if (m_fd < 0) return;
    struct stat open {}, named {};
    if (::fstat(m_fd, &open) != 0) return;
    // Device and inode together identify a file, so a new file under the same name is told apart
    // from the one still open.
    const bool same = ::stat(QFile::encodeName(m_path).constData(), &named) == 0 &&
                      named.st_dev == open.st_dev && named.st_ino == open.st_ino;
    if (same) return;
    ::close(m_fd);
    OpenFile();
}

long long LogAppender::Flush(const QString& text, bool wait) {
    Append(text);
    std::lock_guard<std::mutex> fileGuard(m_fileLock);
    if (m_reopen) {
        OpenFile();
        m_reopen = false;
    }
    // When another process holds the lock and `wait` is false, the lines stay queued for a later
    // Flush.
    if (!LockMutex(wait)) {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        return m_size;
    }
    ReopenIfReplaced();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // Swapping empties the queue in one step, so other threads can go on appending during the
        // slow writes.
        lines.swap(m_pending);
    }
    long long written = 0;
    for (const std::string& line : lines) written += m_fd >= 0 ? WriteAll(m_fd, line) : -1;
    UnlockMutex();
    std::lock_guard<std::mutex> guard(m_pendingLock);
    m_size += written;
    return m_size;
}

bool LogAppender::Truncate() {
    std::lock_guard<std::mutex> fileGuard(m_fileLock);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // Lines queued so far are dropped below, and the file is not created again until the next
    // Flush.
    m_reopen = true;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_size = 0;
        m_pending.clear();
    }
    // Not while another process is in the middle of its lines.
    const bool locked = m_mutexFd >= 0 && FlockRetry(m_mutexFd, LOCK_EX);
    const bool removed = ::unlink(QFile::encodeName(m_path).constData()) == 0;
    // Unlocking may change errno, so unlink's value is saved and put back for the caller.
    const int error = errno;
    if (locked) UnlockMutex();
    errno = error;
    return removed;
}

size_t LogAppender::PendingCount() const {
    std::lock_guard<std::mutex> guard(m_pendingLock);
    return m_pending.size();
}

}  // namespace LogUtils
