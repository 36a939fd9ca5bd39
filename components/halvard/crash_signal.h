#pragma once
// The crashing thread's signal, read from the crashed process's memory (/proc/PID/mem) at the
// addresses the --pep block names. Needs the process traced by us (or otherwise readable).
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace halvard {

struct CrashSignal {
    int signal = 0;
    int code = 0;
    bool hasFaultAddress = false;  // a fault (not a signal sent by a process)
    uint64_t faultAddress = 0;
    pid_t sender = 0;              // for a sent signal
    uint64_t instruction = 0;      // where the thread was, from the machine context; 0 unknown
};

// False, with the reason, when the block or the signal information cannot be read.
bool ReadCrashSignal(pid_t pid, uint64_t pep, CrashSignal& crash, std::string& why);

// "SIGSEGV" and the like; "signal N" for others.
std::string SignalName(int signal);
// The meaning of a si_code for the signal, e.g. "SEGV_MAPERR"; empty when none is known.
std::string SignalCodeName(int signal, int code);

}  // namespace halvard
