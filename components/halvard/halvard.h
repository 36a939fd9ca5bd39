/* Halvard, the crash uploader: what passes between the crashing viewer and the program.
 *
 * The viewer's fatal-signal handler starts "Halvard" with the arguments
 *   --pep=%llu --pid=%d --tid=%d --src=%s --ver=%s --rep=%d
 * one argument each, and waits for it to end. --pep is the address, in the crashed process,
 * of a HalvardCrashPointers block that stays valid while the handler waits. --rep is the
 * report flag: the viewer passes 0, and nothing is ever uploaded; the report stays in the
 * crash folder. */
#ifndef HALVARD_H
#define HALVARD_H

#include <signal.h>
#include <stdint.h>
#include <ucontext.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Addresses in the crashed process of the handler's siginfo_t and ucontext_t. */
struct HalvardCrashPointers {
    uint64_t siginfo;
    uint64_t ucontext;
};

/* Halvard's exit codes. Anything but HALVARD_REPORTED tells the handler that no report was
 * written, so it writes its own short one. */
enum {
    HALVARD_REPORTED = 0,
    HALVARD_BAD_COMMAND_LINE = 2,
    HALVARD_TRACE_REFUSED = 3,   /* ptrace was refused or the process is gone */
    HALVARD_FOLDER_UNWRITABLE = 4 /* the crash folder cannot take the report */
};

/* The name of a fatal signal ("SIGSEGV", …), null for others. Async-signal-safe. */
static inline const char* halvard_signal_name(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return 0;
    }
}

/* Where the thread was when the signal came, from its machine context; 0 when unknown.
 * Async-signal-safe. */
static inline uint64_t halvard_instruction_address(const ucontext_t* context) {
    if (!context) return 0;
#if defined(__x86_64__)
    return (uint64_t)context->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (uint64_t)context->uc_mcontext.pc;
#else
    return 0;
#endif
}

#ifdef __cplusplus
}
#endif

#endif
