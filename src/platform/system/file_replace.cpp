#include "platform/system/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// More links in a row than this is a loop.
constexpr int kMaxLinkHops = 40;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool SyncPath(const QString& path, int flags) {
    const int fd = ::open(Native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool Rename(const QString& from, const QString& to, bool mayReplace) {
    const QByteArray source = Native(from), target = Native(to);
    if (mayReplace) return ::rename(source.constData(), target.constData()) == 0;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename so: a hard link takes the name only while it is free.
    if (::link(source.constData(), target.constData()) != 0) return false;
    ::unlink(source.constData());
    return true;
}

}  // namespace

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

bool NameTaken(const QString& path) {
    struct stat st {};
    return ::lstat(Native(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).constData(), &st) == 0;
}

FileState InspectFile(const QString& path) {
    FileState state;
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0) {
        state.kind = errno == ENOENT ? FileState::Missing : FileState::Unknown;
        return state;
    }
    if (!S_ISREG(st.st_mode)) {
        state.kind = FileState::NotAFile;
        return state;
    }
    state.kind = FileState::RegularFile;
    state.mode = unsigned(st.st_mode & 07777);
    state.owner = unsigned(st.st_uid);
    state.group = unsigned(st.st_gid);
    return state;
}

NewFileResult CreateNewFile(const QString& path) {
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return NewFileResult::Created;
    }
    return errno == EEXIST ? NewFileResult::NameTaken : NewFileResult::Failed;
}

bool PutInPlace(const QString& working, const QString& target, const FileState* keep, bool mayReplace) {
    const int fd = ::open(Native(working).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && keep) {
        // The owner and group stay where we may keep them (the owner only for the superuser);
        // the permission bits always. The owner change goes first: it may clear set-id bits.
        if (st.st_uid != uid_t(keep->owner) || st.st_gid != gid_t(keep->group))
            (void)::fchown(fd, uid_t(keep->owner), gid_t(keep->group));
        ok = ::fchmod(fd, mode_t(keep->mode)) == 0;
    }
    // The data reaches the disk before the name does: after a crash the target holds the old
    // file or the whole new one.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || !Rename(working, target, mayReplace)) return false;
    // The rename itself made durable; the file is in place even if this fails.
    SyncPath(QFileInfo(target).path(), O_RDONLY | O_DIRECTORY);
    return true;
}

bool RemoveFile(const QString& path) { return ::unlink(Native(path).constData()) == 0; }

bool SameFileOnDisk(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(Native(a).constData(), &sa) == 0 && ::stat(Native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::uint32_t TickCount() {
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

}  // namespace platform
