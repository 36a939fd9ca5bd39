#include "platform/system/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString WithSlash(QString path) {
    if (!path.endsWith('/')) path += '/';
    return path;
}

QString WithoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

QString OverrideRoot() { return qEnvironmentVariable("GLIMMORA_ROOT"); }

QString HomeFolder() {
    QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Says once per folder and reason why a runtime folder is not used.
void LogRefusal(const QString& folder, const QString& why) {
    static std::mutex lock;
    static QSet<QString> said;
    {
        std::lock_guard guard(lock);
        const QString key = folder + '\n' + why;
        if (said.contains(key)) return;
        said.insert(key);
    }
    qWarning("runtime folder %s not used: %s", qUtf8Printable(folder), qUtf8Printable(why));
}

QString ModeText(mode_t mode) { return QStringLiteral("mode %1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0')); }

// Empty when `path` is a real folder (a symbolic link in its place is refused, not followed)
// of this user that group and others cannot use; otherwise why not. When `mayClose` is set, a
// folder of ours that others may read or enter but not write is closed up and passes.
QString CheckPrivateFolder(const QString& path, bool mayClose) {
    const QByteArray native = QFile::encodeName(WithoutSlash(path));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("a symbolic link, not a folder");
        if (error == ENOTDIR) return QStringLiteral("not a folder");
        return ErrorText(error);
    }
    struct stat st {};
    QString why;
    if (::fstat(fd, &st) != 0) {
        why = ErrorText(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        why = QStringLiteral("not a folder");
    } else if (st.st_uid != ::getuid()) {
        why = QStringLiteral("owned by user %1").arg(st.st_uid);
    } else if ((st.st_mode & 077) != 0) {
        // Where others could write, anything may have been put (a link named like a lock file):
        // refused. Where they could only look, nothing can have been: closed up, when allowed.
        const bool closable = mayClose && (st.st_mode & 022) == 0;
        if (closable && ::fchmod(fd, 0700) == 0)
            qWarning("runtime folder %s was %s: closed to other users", native.constData(),
                     qUtf8Printable(ModeText(st.st_mode)));
        else
            why = QStringLiteral("open to other users (%1)").arg(ModeText(st.st_mode));
    }
    ::close(fd);
    return why;
}

// Empty when no other user can rename or replace entries of `path` (a folder of ours or the
// system's, not writable by group or others unless sticky); otherwise why not.
QString CheckParentFolder(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return ErrorText(errno);
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("not a folder");
    if (st.st_uid != ::getuid() && st.st_uid != 0) return QStringLiteral("owned by user %1").arg(st.st_uid);
    if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
        return QStringLiteral("writable by other users (%1)").arg(ModeText(st.st_mode));
    return {};
}

// Makes the missing folders of `path` with mode 0700, as the base-directory rules ask.
void MakePrivatePath(const QString& path) {
    const QByteArray native = QFile::encodeName(WithoutSlash(path));
    for (int i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/') continue;
        ::mkdir(native.left(i).constData(), 0700);
    }
}

// Uses a runtime folder of our own making: made when missing, checked always.
bool UsableOwnFolder(const QString& folder) {
    MakePrivatePath(folder);
    const QString why = CheckPrivateFolder(folder, true);
    if (why.isEmpty()) return true;
    LogRefusal(folder, why);
    return false;
}

QString HostName() {
    char buf[256] = {};
    QString name;
    if (::gethostname(buf, sizeof buf - 1) == 0) name = QString::fromLatin1(buf);
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() || c == '-' || c == '.' || c == '_') || c.unicode() > 127) c = '_';
    name = name.left(64);
    return name.isEmpty() || name.startsWith('.') ? QStringLiteral("localhost") : name;
}

QString CacheFallback() {
    const QString cache = CacheFolder();
    const QString folder = cache + "glimmora-runtime-" + HostName();
    MakePrivatePath(cache);
    const QString why = CheckParentFolder(cache);
    if (!why.isEmpty()) {
        LogRefusal(folder, "its folder " + cache + " is " + why);
        return {};
    }
    return UsableOwnFolder(folder) ? folder : QString();
}

// The last resort's path, kept where it outlives every destructor that runs at exit, and the
// process it belongs to (a forked child that exits normally must not remove it).
char g_ownFolder[PATH_MAX] = {};
pid_t g_ownFolderPid = 0;

// Removes the last resort's folder at exit: it only ever holds lock files and sockets.
void RemoveOwnFolder() {
    if (::getpid() != g_ownFolderPid) return;
    if (DIR* dir = ::opendir(g_ownFolder)) {
        const int dirFd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(dirFd, entry->d_name, 0);
        ::closedir(dir);
    }
    ::rmdir(g_ownFolder);
}

// The last resort: private for certain, but known to this process only.
QString ProcessOwnFolder() {
    static const QString folder = [] {
        QByteArray name = QFile::encodeName(WithSlash(QDir::tempPath()) + "glimmora-runtime-XXXXXX");
        if (size_t(name.size()) >= sizeof g_ownFolder || !::mkdtemp(name.data())) return QString();
        std::memcpy(g_ownFolder, name.constData(), size_t(name.size()) + 1);
        g_ownFolderPid = ::getpid();
        std::atexit(RemoveOwnFolder);
        qWarning("runtime folder %s is this process's own: other processes will not find its "
                 "hand-over sockets or mutexes", name.constData());
        return QFile::decodeName(name);
    }();
    // Below /dev/null nothing can be made: every lock and socket then fails instead of landing
    // somewhere unsafe.
    return folder.isEmpty() ? QStringLiteral("/dev/null") : folder;
}

}  // namespace

QString DataFolder() {
    const QString root = OverrideRoot();
    if (!root.isEmpty()) return WithSlash(root) + "data/Glimmora/";
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !base.startsWith('/')) base = HomeFolder() + "/.local/share";
    return WithSlash(base) + "Glimmora/";
}

QString RuntimeFolder() {
    const QString root = OverrideRoot();
    if (!root.isEmpty()) {
        const QString run = WithSlash(root) + "run";
        if (UsableOwnFolder(run)) return WithSlash(run);
    } else {
        // The session's folder belongs to the system: it is checked, never made or changed.
        const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!session.isEmpty()) {
            const QString why = session.startsWith('/') ? CheckPrivateFolder(session, false)
                                                        : QStringLiteral("not an absolute path");
            if (why.isEmpty()) return WithSlash(session);
            LogRefusal(session, why);
        }
    }
    const QString fallback = CacheFallback();
    if (!fallback.isEmpty()) return WithSlash(fallback);
    return WithSlash(ProcessOwnFolder());
}

QString CacheFolder() {
    const QString root = OverrideRoot();
    if (!root.isEmpty()) return WithSlash(root) + "cache/";
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !base.startsWith('/')) base = HomeFolder() + "/.cache";
    return WithSlash(base);
}

QString ProgramFolder() {
    static const QString folder = [] {
        char buf[PATH_MAX + 1];
        const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
        if (n <= 0) return WithSlash(QDir::currentPath());
        return WithSlash(QFileInfo(QFile::decodeName(QByteArray(buf, int(n)))).absolutePath());
    }();
    return folder;
}

bool MakeFolder(const QString& path) { return QDir().mkpath(path) && QFileInfo(path).isDir(); }

quint64 FolderIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    // Folders on one machine rarely share an inode number across devices; mixing both in keeps
    // a folder made anew on another device apart as well.
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

}  // namespace platform
