/*
 * Filters log lines by a threshold and hands them to one LogAppender, stopping or restarting the
 * file once it passes the size limit. Until Init creates the appender, Write, SetLevel and Reset
 * do nothing. The methods that use the settings take m_lock, which is not recursive, so under it
 * they call the Locked helpers and not each other. State changes are noted in the log as
 * "-------log" lines, and those given to Append wait for the next flush.
 */
#include "log/log_utils.h"

#include "log/log_appender.h"
#include "log/my_log.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace LogUtils {
namespace {

std::mutex g_instanceLock;
std::atomic<LoggerImpl*> g_instance{nullptr};

bool SwitchFileExists(const QString& path) { return QFileInfo::exists(path + QStringLiteral(".on")); }

QString SystemMessage(int error) {
    char buffer[256];
    // The GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    QString message = QString::fromLocal8Bit(text);
    message.remove(QStringLiteral("\r\n"));
    return message;
}

}  // namespace

Logger::~Logger() = default;

// Once the logger exists, callers get it without taking the mutex: the acquire load pairs with the
// release store below, so they see a fully built object. The second load may be relaxed because
// g_instanceLock already orders it.
LoggerImpl& LoggerImpl::Instance() {
    LoggerImpl* logger = g_instance.load(std::memory_order_acquire);
    if (logger) return *logger;
    std::lock_guard<std::mutex> guard(g_instanceLock);
    logger = g_instance.load(std::memory_order_relaxed);
    if (!logger) {
        logger = new LoggerImpl;
        g_instance.store(logger, std::memory_order_release);
    }
    return *logger;
}

// References obtained from Instance dangle after this, so their users must be done. Without a
// logger it deletes null, which does nothing.
void LoggerImpl::Destroy() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    delete g_instance.exchange(nullptr, std::memory_order_acq_rel);
}

// Defined here because the header only forward-declares LogAppender, and the unique_ptr member
// needs the complete type to delete it.
LoggerImpl::LoggerImpl() = default;
LoggerImpl::~LoggerImpl() = default;

// Init calls this with m_lock held, so an override must not call the logger's locking methods.
std::unique_ptr<LogAppender> LoggerImpl::CreateAppender(const QString& path, const QString& tag, bool fresh) {
    return std::make_unique<LogAppender>(path, tag, fresh);
}

int LoggerImpl::Threshold() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_threshold;
}

bool LoggerImpl::IsLevelLocked() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_levelLocked;
}

bool LoggerImpl::IsEnabled(int level) {
    std::lock_guard<std::mutex> guard(m_lock);
    return IsEnabledLocked(level);
}

void LoggerImpl::Init(const QString& path, const QString& tag, bool enable, bool fresh, long long sizeLimit) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    m_sizeLimit = sizeLimit > 0 ? sizeLimit : kDefaultSizeLimit;
    m_stopWhenFull = fresh;
    if (!m_appender) m_appender = CreateAppender(path, tag, fresh);
    m_threshold = enable ? kLevelInfo : kLevelOff;
    // The switch file wins over enable: the threshold drops to 0 even when enable is false. Only
    // with enable true is the level also locked, making later SetLevel calls do nothing.
    if (SwitchFileExists(path)) {
        m_threshold = kLevelVerbose;
        m_levelLocked = enable;
    }
    if (m_appender && IsEnabledLocked(kLevelInfo)) m_appender->Append(QStringLiteral("-------log start"));
}

void LoggerImpl::SetLevel(int level) {
    std::lock_guard<std::mutex> guard(m_lock);
    SetLevelLocked(level);
}

// The caller must hold m_lock.
void LoggerImpl::SetLevelLocked(int level) {
    if (m_levelLocked || !m_appender) return;
    if (m_threshold <= kLevelInfo) {
        // Turning off flushes, so the lines written so far are not left pending for good.
        if (level == kLevelOff)
            m_appender->Flush(QStringLiteral("-------log off"), true);
        else
            m_appender->Append(QStringLiteral("-------log lev change"));
    } else if (level == kLevelVerbose || level == kLevelInfo) {
        // Coming from level 2 or 3, the change is noted only if information lines will now be
        // written: 3 to 1 leaves a note, 3 to 2 does not.
        m_appender->Append(QStringLiteral("-------log lev change"));
    }
    m_threshold = level;
}

void LoggerImpl::HandleCommand(const QString& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    static const char* const kLevelCommands[] = {"--set_log_lev=0", "--set_log_lev=1", "--set_log_lev=2",
                                                 "--set_log_lev=3"};
    // The level doubles as the index into kLevelCommands, so the array needs one entry per level,
    // in order. The lowest matching level wins and ends the handling.
    for (int level = kLevelVerbose; level <= kLevelOff; ++level) {
        if (text.contains(QLatin1String(kLevelCommands[level]), Qt::CaseInsensitive)) {
            SetLevelLocked(level);
            return;
        }
    }
    if (text.contains(QLatin1String("--reload_log_switch"), Qt::CaseInsensitive)) {
        // Assigned directly, so a reload takes effect even while the level is locked. The result
        // is 0 or 3; a level set in between is lost.
        m_threshold = kLevelOff;
        if (SwitchFileExists(m_path)) m_threshold = kLevelVerbose;
        if (IsEnabledLocked(kLevelInfo) && m_appender) m_appender->Append(QStringLiteral("-------log reload switch"));
    }
}

void LoggerImpl::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_appender) return;
    m_appender->Truncate();
    if (IsEnabledLocked(kLevelInfo)) m_appender->Append(QStringLiteral("-------log reset"));
}

void LoggerImpl::End() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Waits for other writers so that pending lines get out, and must come before the threshold
    // goes off, which would disable this flush.
    if (m_appender && IsEnabledLocked(kLevelInfo)) m_appender->Flush(QStringLiteral("-------log end"), true);
    m_threshold = kLevelOff;
}

void LoggerImpl::Write(const QString& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Off means off, also for a caller that did not ask IsEnabled first: after
    // "-------log full" nothing more reaches the file.
    if (!m_appender || m_threshold >= kLevelOff) return;
    // Does not wait, so a caller is not held up by another process writing; the line then stays
    // pending.
    const long long size = m_appender->Flush(line, false);
    // Checked after writing, so the file can pass the limit by what was just flushed. A size equal
    // to the limit, or -1 for no file, carries on.
    if (size <= m_sizeLimit) return;
    if (m_stopWhenFull) {
        m_appender->Flush(QStringLiteral("-------log full"), true);
        m_threshold = kLevelOff;
        return;
    }
    if (m_appender->Truncate()) {
        m_appender->Append(QStringLiteral("-------log full reset"));
        return;
    }
    // Read before anything else runs, since later calls may overwrite the errno left by Truncate.
    const int error = errno;
    m_appender->Append(QStringLiteral("-------log full reset failed. %1:").arg(error) + SystemMessage(error));
    m_threshold = kLevelOff;
}

void WriteInfo(int line, const char* sourceFile, const QString& text) {
    LoggerImpl& logger = LoggerImpl::Instance();
    // The lock is released between the two calls. If the threshold rises to 2 in that gap the line
    // is still written, because Write itself only refuses at off.
    if (logger.IsEnabled(kLevelInfo)) logger.Write(LogLinePrefix(line, sourceFile) + text);
}

}  // namespace LogUtils
