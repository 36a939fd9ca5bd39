/*
 * Reads the details of a signal out of another process's memory and puts names to them. The reader
 * follows a chain: the address passed in leads to a pair of pointers, which lead to the signal
 * information and the machine context. The naming functions work on plain numbers and need no
 * process.
 */
#include "crash_signal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include "halvard.h"

namespace halvard {
namespace {

// Fills the whole target or fails: short reads continue where they stopped, an interrupted read is
// repeated, and end of file counts as failure.
bool ReadAt(int fd, uint64_t address, void* target, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(target) + done, size - done, off_t(address + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The kernel gives its own faults a positive code; signals sent with kill, tkill or sigqueue carry
// zero or a negative one, so a SIGSEGV sent by kill is no fault.
bool IsFault(int signal, int code) {
    return code > 0 && (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE);
}

}  // namespace

bool ReadCrashSignal(pid_t pid, uint64_t pep, CrashSignal& crash, std::string& why) {
    const std::string path = "/proc/" + std::to_string(pid) + "/mem";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    HalvardCrashPointers pointers {};
    siginfo_t info {};
    // Each step needs the one before it, so the chain stops at the first null pointer or failed
    // read.
    bool ok = pep != 0 && ReadAt(fd, pep, &pointers, sizeof pointers) && pointers.siginfo != 0 &&
              ReadAt(fd, pointers.siginfo, &info, sizeof info);
    if (!ok) {
        why = "the signal information at --pep is not readable";
    } else {
        crash.signal = info.si_signo;
        crash.code = info.si_code;
        crash.hasFaultAddress = IsFault(info.si_signo, info.si_code);
        crash.faultAddress = uint64_t(reinterpret_cast<uintptr_t>(info.si_addr));
        // On Linux si_pid and si_addr share storage in siginfo_t, so the fault flag decides which
        // of them has meaning.
        crash.sender = crash.hasFaultAddress ? 0 : info.si_pid;
        // The context is optional: if it cannot be read, the instruction is left as the caller had
        // it and the result is still true.
        ucontext_t context {};
        if (pointers.ucontext != 0 && ReadAt(fd, pointers.ucontext, &context, sizeof context))
            crash.instruction = halvard_instruction_address(&context);
    }
    ::close(fd);
    return ok;
}

std::string SignalName(int signal) {
    const char* name = halvard_signal_name(signal);
    return name ? name : "signal " + std::to_string(signal);
}

std::string SignalCodeName(int signal, int code) {
    // These codes mean the same for any signal, so they are tested first. The positive ones are
    // reused: 1 is SEGV_MAPERR for SIGSEGV but FPE_INTDIV for SIGFPE.
    switch (code) {
    case SI_USER: return "SI_USER";
    case SI_TKILL: return "SI_TKILL";
    case SI_QUEUE: return "SI_QUEUE";
    default: break;
    }
    switch (signal) {
    case SIGSEGV:
        if (code == SEGV_MAPERR) return "SEGV_MAPERR";
        if (code == SEGV_ACCERR) return "SEGV_ACCERR";
        break;
    case SIGBUS:
        if (code == BUS_ADRALN) return "BUS_ADRALN";
        if (code == BUS_ADRERR) return "BUS_ADRERR";
        if (code == BUS_OBJERR) return "BUS_OBJERR";
        break;
    case SIGILL:
        if (code == ILL_ILLOPC) return "ILL_ILLOPC";
        if (code == ILL_ILLOPN) return "ILL_ILLOPN";
        if (code == ILL_PRVOPC) return "ILL_PRVOPC";
        break;
    case SIGFPE:
        if (code == FPE_INTDIV) return "FPE_INTDIV";
        if (code == FPE_INTOVF) return "FPE_INTOVF";
        if (code == FPE_FLTDIV) return "FPE_FLTDIV";
        break;
    default: break;
    }
    // An empty string tells the caller that the code has no name here.
    return {};
}

}  // namespace halvard
