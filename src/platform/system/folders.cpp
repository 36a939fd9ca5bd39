#include "platform/system/folders.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString WithSlash(QString path) {
    if (!path.endsWith('/')) path += '/';
    return path;
}

QString OverrideRoot() { return qEnvironmentVariable("GLIMMORA_ROOT"); }

QString HomeFolder() {
    QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

// A runtime folder must be private to the user: refuse one that is not ours or open to others.
bool IsPrivateFolder(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    return IsPrivateFolder(path);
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
    QString folder;
    if (!root.isEmpty()) {
        folder = WithSlash(root) + "run";
    } else {
        folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty() || !folder.startsWith('/') || !IsPrivateFolder(folder))
            folder = QStringLiteral("/tmp/glimmora-runtime-%1").arg(::getuid());
    }
    MakePrivateFolder(folder);
    return WithSlash(folder);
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

}  // namespace platform
