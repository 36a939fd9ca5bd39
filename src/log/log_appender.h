#pragma once
// The file end of LogUtils: formats lines, keeps those not yet written, and
// writes them to one file that several processes may share.
//
// Processes writing the same file serialise their writes through a lock file in
// the runtime folder named after the file (see MutexName). A second lock file
// beside it ("<name>.users") is held shared by every live appender, so a new
// appender can tell whether it is the file's first writer.
#include <QString>

#include <mutex>
#include <string>
#include <vector>

namespace LogUtils {

class LogAppender {
public:
    LogAppender(const QString& path, const QString& tag, bool fresh);
    virtual ~LogAppender();

    // Formats "MM-DD hh:mm:ss.mmm [pid][tid][tag]" + text + "\r\n" (UTF-8) and keeps it pending.
    virtual void Append(const QString& text);
    // Appends text, then writes every pending line. When another process is writing
    // and wait is false, the lines stay pending for the next flush. Answers the file size
    // as this appender knows it (-1 while there is no file).
    virtual long long Flush(const QString& text, bool wait);
    // Closes and deletes the file and drops the pending lines; the next flush starts a
    // new file. False (errno set) when the file could not be deleted.
    virtual bool Truncate();

    // The path with everything but letters and digits dropped, letters in upper case.
    static QString MutexName(const QString& path);

    bool WasFirstWriter() const { return m_firstWriter; }
    size_t PendingCount() const;
    const QString& Path() const { return m_path; }

    LogAppender(const LogAppender&) = delete;
    LogAppender& operator=(const LogAppender&) = delete;

private:
    bool LockMutex(bool wait);
    void UnlockMutex();
    void OpenFile();
    void ReopenIfReplaced();

    int m_mutexFd = -1;  // lock file standing for the writers' shared mutex
    int m_usersFd = -1;  // held shared while this appender lives
    long long m_size = 0;
    bool m_reopen = true;
    bool m_firstWriter = false;
    QString m_path;
    QString m_mutexName;
    QString m_tag;
    int m_fd = -1;
    std::mutex m_fileLock;            // the descriptor and the writing
    mutable std::mutex m_pendingLock; // the pending lines and the size
    std::vector<std::string> m_pending;
};

}  // namespace LogUtils
