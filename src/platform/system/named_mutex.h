#pragma once
// Named mutexes shared by the user's processes, as lock files in the runtime folder.
//
// Each name has two lock files: "<name>.exists", held shared by every process that has the
// mutex open (so "present" means some live process holds it), and "<name>.owner", held
// exclusively by the owner. The kernel drops both locks when a holder dies, so a crashed
// process never leaves a mutex behind.
#include <QString>

namespace platform {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates or opens the mutex; with `initiallyOwned`, also takes ownership when free.
    // `alreadyExisted` (optional) tells whether another holder had it open before.
    bool Create(const QString& name, bool initiallyOwned = false, bool* alreadyExisted = nullptr);
    // Waits for ownership; a negative time-out waits for ever. True when owned.
    bool Wait(int timeoutMs);
    void Release();
    void Close();
    bool IsOpen() const { return m_existsFd >= 0; }
    bool IsOwned() const { return m_ownerFd >= 0; }

private:
    QString m_name;
    int m_existsFd = -1;
    int m_ownerFd = -1;
};

// True while any live process (this one included) has the named mutex open.
bool IsMutexPresent(const QString& name);

// The lock file path used for a mutex name ("Global\" and "Local\" prefixes are dropped;
// characters that cannot stand in a file name are replaced).
QString MutexFilePath(const QString& name, const char* suffix);

}  // namespace platform
