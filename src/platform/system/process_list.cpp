/*
 * Finds processes by reading the "exe" link of the numbered folders in /proc and comparing it with
 * the canonical form of the wanted path. TerminateProcessesByPath sends SIGKILL to that same list,
 * so the calling process is spared.
 */
#include "platform/system/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QList<qint64> ProcessesRunning(const QString& path) {
    QList<qint64> found;
    if (path.isEmpty() || path.size() > PATH_MAX) return found;
    // Compare canonical paths, so a link to the program or a "/./" in the path still matches.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty()) return found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == ::getpid()) continue;
        const QByteArray procDir = QFile::encodeName("/proc/" + entry);
        struct stat st {};
        if (::stat(procDir.constData(), &st) != 0 || st.st_uid != ::getuid()) continue;  // same user only
        char buf[PATH_MAX + 1];
        // readlink adds no terminator, so n alone bounds the text. A process that ended after the
        // listing gives no link and is skipped.
        const ssize_t n = ::readlink((procDir + "/exe").constData(), buf, PATH_MAX);
        if (n <= 0) continue;
        QString exe = QFile::decodeName(QByteArray(buf, int(n)));
        // The kernel adds this suffix once the program file has been removed or replaced on disk.
        if (exe.endsWith(" (deleted)")) continue;
        if (exe == wanted) found.push_back(pid);
    }
    return found;
}

void TerminateProcessesByPath(const QString& path) {
    for (qint64 pid : ProcessesRunning(path)) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace platform
