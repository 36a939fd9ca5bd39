#pragma once
// The viewer's own diagnostic log: every line goes to standard output, and to
// main.log in the data folder when the switch file main.log.on is there at start.
#include <QString>

#include <cstdio>
#include <mutex>

class CMyLog {
public:
    // Made on first use; safe to call from any thread.
    static CMyLog& Instance();
    // Part of the fixed exit order. A later Instance() makes a fresh, unstarted log.
    static void Destroy();

    // Opens dataFolder + "main.log" for append, but only when "main.log.on" exists
    // beside it. Checked once: the switch appearing or vanishing later changes nothing.
    void Start(const QString& dataFolder);
    // Writes one whole line (a line end is added); whole lines never mix across threads.
    void Write(const QString& line);

    // True while main.log is open.
    bool IsFileOpen() const;
    // Whether lines also go to standard output (they do unless turned off: a command that
    // answers on the terminal keeps its output to itself).
    void SetEchoToStdout(bool echo);

    CMyLog(const CMyLog&) = delete;
    CMyLog& operator=(const CMyLog&) = delete;

private:
    CMyLog() = default;
    ~CMyLog();

    mutable std::mutex m_lock;
    int m_fd = -1;  // main.log, opened with O_APPEND so each line lands whole at the end
    bool m_echo = true;
};

// "[I][%4d][%s] " with the source file's base name (no folder, no extension),
// or "[I][%4d] " when the file name has no dot.
QString LogLinePrefix(int line, const char* sourceFile);

#define MYLOG_INFO(text) CMyLog::Instance().Write(LogLinePrefix(__LINE__, __FILE__) + (text))
