/* Halvard, the crash uploader: what passes between the crashing viewer and the program.
 *
 * The viewer's fatal-signal handler starts "Halvard" with the arguments
 *   --pep=%llu --pid=%d --tid=%d --src=%s --ver=%s --rep=%d
 * one argument each, and waits for it to end. --pep is the address, in the crashed process,
 * of a HalvardCrashPointers block that stays valid while the handler waits. */
#ifndef HALVARD_H
#define HALVARD_H

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif
