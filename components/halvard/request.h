#pragma once
// Halvard's command line: --pep=%llu --pid=%d --tid=%d --src=%s --ver=%s --rep=%d, one
// argument each, every one exactly once, in any order.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace halvard {

struct Request {
    uint64_t pep = 0;  // address of the HalvardCrashPointers block in the crashed process
    pid_t pid = 0;
    pid_t tid = 0;     // the crashing thread
    std::string source;
    std::string version;  // may be empty: the program's version could not be read
    int reportFlag = 0;
};

// Fills `request` from the arguments after the program name. False, with the reason in `why`,
// for a missing, repeated, unknown or malformed argument, or a process or thread id below 1.
bool ParseRequest(int argc, const char* const* argv, Request& request, std::string& why);

}  // namespace halvard
