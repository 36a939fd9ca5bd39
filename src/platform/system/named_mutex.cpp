/*
 * Builds named mutexes on flock, whose locks belong to one opening of a file, so two separate
 * opens conflict even inside one process. Create joins the holders of the ".exists" file with a
 * shared lock, which IsMutexPresent detects by trying for an exclusive one. Ownership is a
 * separate exclusive lock on the ".owner" file, taken by Wait and given up when Release closes its
 * descriptor.
 */
#include "platform/system/named_mutex.h"

#include <QFile>
#include <chrono>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/system/folders.h"

namespace platform {
namespace {

int OpenLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool TryLock(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

QString MutexFilePath(const QString& name, const char* suffix) {
    QString clean = name;
    for (const char* prefix : {"Global\\", "Local\\"})
        if (clean.startsWith(QLatin1String(prefix))) clean = clean.mid(int(qstrlen(prefix)));
    // With the suffix ".owner", "Global\My App" ends as "mutex-My_App.owner"; a slash becomes an
    // underscore too, so a name cannot add a folder to the path.
    for (QChar& c : clean)
        if (!(c.isLetterOrNumber() || c == '-' || c == '_' || c == '.') || c.unicode() > 127) c = '_';
    return RuntimeFolder() + "mutex-" + clean + suffix;
}

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(const QString& name, bool initiallyOwned, bool* alreadyExisted) {
    Close();
    m_name = name;
    m_existsFd = OpenLockFile(MutexFilePath(name, ".exists"));
    if (m_existsFd < 0) return false;
    // Probe for other holders before joining them.
    const bool wasFree = TryLock(m_existsFd, LOCK_EX);
    if (alreadyExisted) *alreadyExisted = !wasFree;
    // Turns a won exclusive lock into a shared one, or joins the present holders. The blocking
    // retry waits out a process that holds the exclusive lock for its own probe.
    if (!TryLock(m_existsFd, LOCK_SH)) {
        while (::flock(m_existsFd, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    if (initiallyOwned) Wait(0);
    return true;
}

bool NamedMutex::Wait(int timeoutMs) {
    if (m_existsFd < 0) return false;
    if (m_ownerFd >= 0) return true;
    const int fd = OpenLockFile(MutexFilePath(m_name, ".owner"));
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // flock has no time-out, so waiting means polling: Wait(12) tries at about 0, 5, 10 and 15
        // ms, and Wait(0) tries once.
        if (TryLock(fd, LOCK_EX)) {
            m_ownerFd = fd;
            return true;
        }
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return false;
}

void NamedMutex::Release() {
    if (m_ownerFd >= 0) {
        ::close(m_ownerFd);
        m_ownerFd = -1;
    }
}

void NamedMutex::Close() {
    Release();
    if (m_existsFd >= 0) {
        ::close(m_existsFd);
        m_existsFd = -1;
    }
}

bool IsMutexPresent(const QString& name) {
    const QByteArray path = QFile::encodeName(MutexFilePath(name, ".exists"));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = TryLock(fd, LOCK_EX);
    ::close(fd);
    return !free;
}

}  // namespace platform
