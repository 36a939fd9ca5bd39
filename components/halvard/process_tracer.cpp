/*
 * Stops threads one by one with ptrace and remembers for each the signal it is owed. StopAll
 * passes each thread it does not hold yet to SeizeAndStop; m_threads tells it which those are, and
 * m_held is what DetachAll works through. The destructor detaches, so the threads stay stopped as
 * long as the object lives. ptrace binds a tracee to the thread that seized it, so one thread must
 * make all these calls.
 */
#include "process_tracer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace halvard {

std::vector<pid_t> ListThreads(pid_t pid) {
    std::vector<pid_t> tids;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return tids;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        // The entries "." and ".." fail this test, as no number can be read from them.
        if (tid > 0 && end && *end == '\0') tids.push_back(pid_t(tid));
    }
    ::closedir(dir);
    return tids;
}

std::string ThreadName(pid_t pid, pid_t tid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

ProcessTracer::~ProcessTracer() { DetachAll(); }

ProcessTracer::Seize ProcessTracer::SeizeAndStop(pid_t tid, std::string& why) {
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        // The thread ended after it was listed, which is no failure: StopAll just goes on with the
        // next.
        if (errno == ESRCH) return Seize::Gone;
        why = "ptrace of thread " + std::to_string(tid) + " refused: " + std::strerror(errno);
        return Seize::Refused;
    }
    Held held{tid, 0};
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        return Seize::Gone;
    }
    for (;;) {
        int status = 0;
        // PTRACE_INTERRUPT only asks for the stop; this wait confirms it. __WALL covers threads
        // made with clone as well.
        const pid_t got = ::waitpid(tid, &status, __WALL);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return Seize::Gone;
        if (!WIFSTOPPED(status)) continue;
        // The interrupt's own stop, or a group stop; anything else is a signal on its way in,
        // which the thread gets back when we let it go.
        const bool eventStop = (status >> 16) == PTRACE_EVENT_STOP;
        // With SIGTERM on its way in, 15 is kept here and passed to PTRACE_DETACH. For the
        // interrupt's own stop it stays 0 and nothing is delivered.
        if (!eventStop && WSTOPSIG(status) != SIGTRAP) held.signal = WSTOPSIG(status);
        break;
    }
    m_held.push_back(held);
    return Seize::Stopped;
}

bool ProcessTracer::StopAll(std::string& why) {
    // Threads may start while we stop the others: list again until a pass finds none new.
    for (int pass = 0; pass < 64; ++pass) {
        bool found = false;
        for (pid_t tid : ListThreads(m_pid)) {
            // Seizing a held thread again would fail, be taken for a refusal and release all the
            // others.
            if (std::find(m_threads.begin(), m_threads.end(), tid) != m_threads.end()) continue;
            const Seize result = SeizeAndStop(tid, why);
            if (result == Seize::Refused) {
                DetachAll();
                return false;
            }
            if (result == Seize::Stopped) {
                m_threads.push_back(tid);
                found = true;
            }
        }
        if (!found) break;
    }
    if (m_threads.empty()) {
        why = "process " + std::to_string(m_pid) + " is gone";
        return false;
    }
    return true;
}

void ProcessTracer::DetachAll() {
    for (const Held& held : m_held)
        ::ptrace(PTRACE_DETACH, held.tid, nullptr, reinterpret_cast<void*>(intptr_t(held.signal)));
    // Emptying both lists makes the destructor's later call harmless after a failed StopAll.
    m_held.clear();
    m_threads.clear();
}

}  // namespace halvard
