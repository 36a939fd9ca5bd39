#pragma once
// Stops every thread of another process with ptrace (PTRACE_SEIZE, then PTRACE_INTERRUPT) so
// that its stacks hold still while they are read, and lets them go again when destroyed.
#include <sys/types.h>

#include <string>
#include <vector>

namespace halvard {

class ProcessTracer {
public:
    explicit ProcessTracer(pid_t pid) : m_pid(pid) {}
    ~ProcessTracer();  // detaches from every thread, handing back a signal a stop held
    ProcessTracer(const ProcessTracer&) = delete;
    ProcessTracer& operator=(const ProcessTracer&) = delete;

    // Seizes and stops every thread, again until no new one appears. False, with the reason,
    // when the process is gone or may not be traced (Yama, no permission): then nothing is held.
    bool StopAll(std::string& why);
    // The stopped threads in the order of /proc/PID/task.
    const std::vector<pid_t>& Threads() const { return m_threads; }

private:
    struct Held {
        pid_t tid;
        int signal;  // a signal whose delivery the stop caught, re-sent on detach
    };
    enum class Seize { Stopped, Gone, Refused };
    Seize SeizeAndStop(pid_t tid, std::string& why);
    void DetachAll();

    pid_t m_pid;
    std::vector<pid_t> m_threads;
    std::vector<Held> m_held;
};

// The thread ids of a process, in the order /proc/PID/task lists them; empty when it is gone.
std::vector<pid_t> ListThreads(pid_t pid);
// The thread's name (/proc/PID/task/TID/comm), empty when unknown.
std::string ThreadName(pid_t pid, pid_t tid);

}  // namespace halvard
