#include "decode/save_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameTries = 100;
// More links in a row than this is a loop.
constexpr int kMaxLinkHops = 40;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The file a chain of symbolic links ends at (the path itself when it is no link); empty for
// a loop or an unreadable link. A dangling link ends at the missing file it names.
QString FollowLinks(const QString& path) {
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(Native(current).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(Native(current).constData(), buffer, sizeof buffer - 1);
        if (n <= 0) return QString();
        const QString next = QFile::decodeName(QByteArray(buffer, int(n)));
        current = QDir::cleanPath(QDir::isAbsolutePath(next) ? next : QFileInfo(current).path() + u'/' + next);
    }
    return QString();
}

// Milliseconds since boot, wrapping like a 32-bit tick counter.
std::uint32_t TickCount() {
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

// Each thread draws its own numbers, so saves on two threads never share generator state.
unsigned RandomNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return unsigned(generator() % 32768u);
}

// Renames `from` to `to`; without `mayReplace` only while nothing has the name `to`, checked
// by the kernel in the same step (a hard link where the file system cannot rename so).
bool PutInPlace(const QString& from, const QString& to, bool mayReplace) {
    const QByteArray source = Native(from), target = Native(to);
    if (mayReplace) return ::rename(source.constData(), target.constData()) == 0;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

bool SyncPath(const QString& path, int flags) {
    const int fd = ::open(Native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

CSaveTarget::CSaveTarget(const QString& target, bool mayReplace) : m_mayReplace(mayReplace) {
    if (target.isEmpty()) return;
    struct stat link {};
    if (!mayReplace && ::lstat(Native(QDir::cleanPath(QFileInfo(target).absoluteFilePath())).constData(), &link) == 0)
        return;
    m_final = FollowLinks(target);
    if (m_final.isEmpty()) return;
    struct stat st {};
    if (::stat(Native(m_final).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return;
        m_targetExisted = true;
        m_targetMode = unsigned(st.st_mode & 07777);
        m_targetOwner = unsigned(st.st_uid);
        m_targetGroup = unsigned(st.st_gid);
    } else if (errno != ENOENT) {
        return;
    }

    const QFileInfo finalInfo(m_final);
    const QString folder = finalInfo.path();
    const QString extension = finalInfo.suffix().isEmpty() ? QString() : u'.' + finalInfo.suffix();
    for (int i = 0; i < kNameTries; ++i) {
        const QString candidate =
            folder + u'/' + QString::asprintf("tmp%u%u", unsigned(TickCount()), RandomNumber()) + extension;
        // 0666 less the umask: a new target ends up with the permissions any new file gets.
        const int fd = ::open(Native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_working = candidate;
            return;
        }
        if (errno != EEXIST) return;  // a read-only or missing folder: no name will do
    }
}

CSaveTarget::~CSaveTarget() {
    if (!m_committed && !m_working.isEmpty()) ::unlink(Native(m_working).constData());
}

bool CSaveTarget::Commit(bool /*targetIsShown*/) {
    if (m_working.isEmpty() || m_committed) return false;
    const int fd = ::open(Native(m_working).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && m_targetExisted) {
        // The owner and group stay where we may keep them (the owner only for the superuser);
        // the permission bits always. The owner change goes first: it may clear set-id bits.
        if (st.st_uid != uid_t(m_targetOwner) || st.st_gid != gid_t(m_targetGroup))
            (void)::fchown(fd, uid_t(m_targetOwner), gid_t(m_targetGroup));
        ok = ::fchmod(fd, mode_t(m_targetMode)) == 0;
    }
    // The data reaches the disk before the name does: after a crash the target holds the old
    // picture or the whole new one.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || !PutInPlace(m_working, m_final, m_mayReplace)) return false;
    m_committed = true;
    // The rename itself made durable; the picture is in place even if this fails.
    SyncPath(QFileInfo(m_final).path(), O_RDONLY | O_DIRECTORY);
    return true;
}

namespace decode {

bool SaveThroughTarget(const QString& target, const std::function<bool(const QString& workingPath)>& write,
                       bool targetIsShown, const std::function<void()>& beforeCommit, bool mayReplace) {
    CSaveTarget save(target, mayReplace);
    if (save.GetWorkingPath().isEmpty() || !write(save.GetWorkingPath())) return false;
    if (beforeCommit) beforeCommit();
    return save.Commit(targetIsShown);
}

bool IsSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    struct stat sa {}, sb {};
    return ::stat(Native(a).constData(), &sa) == 0 && ::stat(Native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace decode
