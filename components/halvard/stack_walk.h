#pragma once
// Every thread's stack of a stopped process, with function names and, where DWARF has them,
// source file and line (elfutils libdw: dwfl_linux_proc_attach, dwfl_getthread_frames,
// dwfl_module_addrname and friends). The caller keeps the threads ptrace-stopped throughout.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct Dwfl Dwfl;

namespace halvard {

// What is known of one code address.
struct CodePlace {
    uint64_t address = 0;
    std::string function;  // demangled; empty when no symbol covers the address
    uint64_t offset = 0;   // from the start of the function
    std::string module;    // the file's base name
    std::string file;      // source file, empty without line information
    int line = 0;
};

struct ThreadStack {
    pid_t tid = 0;
    std::vector<CodePlace> frames;  // innermost first
    std::string error;              // why the walk stopped early, when it did
};

// "Name()+0x1c at file.cpp:12 (module)" with what is known.
std::string DescribePlace(const CodePlace& place);

class StackWalker {
public:
    static constexpr int kMaxFrames = 256;

    explicit StackWalker(pid_t pid);
    ~StackWalker();
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    // False, with the reason, when the process's modules or threads cannot be reached.
    bool Open(std::string& why);
    ThreadStack Walk(pid_t tid);
    // `address` is a return address (the call before it is looked up) unless `exact`.
    CodePlace Place(uint64_t address, bool exact);

private:
    pid_t m_pid;
    Dwfl* m_dwfl = nullptr;
};

}  // namespace halvard
