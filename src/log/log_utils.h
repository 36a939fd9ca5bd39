#pragma once
// LogUtils: a general file logger with levels, a size limit, a switch file
// ("<log path>.on") and writes shared safely between processes. Unconfigured it
// stays off (level 3) and has no file, which is how the viewer leaves it.
#include <QString>

#include <memory>
#include <mutex>

namespace LogUtils {

class LogAppender;

// A line of level L is written when L >= the threshold; kLevelOff as threshold writes nothing.
enum Level { kLevelVerbose = 0, kLevelInfo = 1, kLevelWarning = 2, kLevelOff = 3 };

constexpr long long kDefaultSizeLimit = 104857600;  // 100 MiB

class Logger {
public:
    virtual ~Logger();
};

class LoggerImpl : public Logger {
public:
    // The process's logger, made on first use.
    static LoggerImpl& Instance();
    // Part of the fixed exit order; a later Instance() makes a fresh, unconfigured logger.
    static void Destroy();

    LoggerImpl();
    ~LoggerImpl() override;

    virtual void SetLevel(int level);
    virtual bool IsEnabled(int level);
    // fresh: the first process to write this file starts it empty; the same flag makes the
    // logger stop at the size limit instead of starting the file again.
    virtual void Init(const QString& path, const QString& tag, bool enable, bool fresh,
                      long long sizeLimit = kDefaultSizeLimit);
    virtual void Reset();
    virtual void End();
    // Commands such as "--set_log_lev=1" or "--reload_log_switch", found anywhere in text.
    virtual void HandleCommand(const QString& text);
    virtual void Write(const QString& line);

    int Threshold() const;
    bool IsLevelLocked() const;

    LoggerImpl(const LoggerImpl&) = delete;
    LoggerImpl& operator=(const LoggerImpl&) = delete;

protected:
    // Tests replace the appender to reach failures the file system will not produce.
    virtual std::unique_ptr<LogAppender> CreateAppender(const QString& path, const QString& tag, bool fresh);

private:
    void SetLevelLocked(int level);
    bool IsEnabledLocked(int level) const { return level >= m_threshold; }

    mutable std::mutex m_lock;
    int m_threshold = kLevelOff;
    bool m_levelLocked = false;
    bool m_stopWhenFull = false;
    std::unique_ptr<LogAppender> m_appender;
    QString m_path;
    long long m_sizeLimit = kDefaultSizeLimit;
};

// Writes an information line "[I][line][file] text" when that level is on.
void WriteInfo(int line, const char* sourceFile, const QString& text);

}  // namespace LogUtils

// The text is only built when the level is on.
#define LOGUTILS_INFO(text)                                                            \
    do {                                                                               \
        if (::LogUtils::LoggerImpl::Instance().IsEnabled(::LogUtils::kLevelInfo))      \
            ::LogUtils::WriteInfo(__LINE__, __FILE__, (text));                         \
    } while (0)
