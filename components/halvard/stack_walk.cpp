/*
 * Wraps a libdwfl session on one process and turns code addresses into names and source lines.
 * Open loads the module list and attaches to the threads; Walk then has libdwfl call OnFrame for
 * each frame, which stores what Place finds. Walk needs a successful Open, whereas Place without a
 * session returns the bare address. DescribePlace makes the text line from the result.
 */
#include "stack_walk.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace halvard {
namespace {

std::string Demangled(const char* name) {
    if (!name) return {};
    int status = 0;
    // The result is allocated with malloc and must be freed here. A name that is not a mangled C++
    // one, such as a C function's, gives a non-zero status and is kept as it is.
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && plain ? plain : name;
    std::free(plain);
    return result;
}

std::string BaseName(const char* path) {
    if (!path) return {};
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Where separate debug files are looked for: libdw's default places.
char* g_debuginfoPath = nullptr;

struct WalkState {
    StackWalker* walker;
    ThreadStack* stack;
};

int OnFrame(Dwfl_Frame* frame, void* arg) {
    auto* state = static_cast<WalkState*>(arg);
    Dwarf_Addr pc = 0;
    bool activation = false;
    // activation is true when pc is the instruction the frame was at, as in the innermost one, and
    // false for a return address. Place needs to know which it is.
    if (!dwfl_frame_pc(frame, &pc, &activation)) {
        state->stack->error = dwfl_errmsg(-1);
        return DWARF_CB_ABORT;
    }
    state->stack->frames.push_back(state->walker->Place(pc, activation));
    // The limit ends a damaged or endlessly recursive stack after 256 frames. No error is set
    // then, so the report shows such a stack without a reason.
    return int(state->stack->frames.size()) < StackWalker::kMaxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

}  // namespace

std::string DescribePlace(const CodePlace& place) {
    char address[32];
    std::snprintf(address, sizeof address, "0x%016" PRIx64, place.address);
    std::string text = address;
    text += ' ';
    if (place.function.empty()) {
        text += "??";
    } else {
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%" PRIx64, place.offset);
        text += place.function + offset;
    }
    if (!place.file.empty()) text += " at " + place.file + ":" + std::to_string(place.line);
    if (!place.module.empty()) text += " (" + place.module + ")";
    return text;
}

StackWalker::StackWalker(pid_t pid) : m_pid(pid) {}

StackWalker::~StackWalker() {
    if (m_dwfl) dwfl_end(m_dwfl);
}

bool StackWalker::Open(std::string& why) {
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &g_debuginfoPath};
    m_dwfl = dwfl_begin(&callbacks);
    if (!m_dwfl) {
        why = dwfl_errmsg(-1);
        return false;
    }
    dwfl_report_begin(m_dwfl);
    const int reported = dwfl_linux_proc_report(m_dwfl, m_pid);
    // The list has to be closed with dwfl_report_end even when reporting failed, so that call
    // comes first in the test.
    if (dwfl_report_end(m_dwfl, nullptr, nullptr) != 0 || reported != 0) {
        // A positive result is an errno value; for a negative one libdwfl keeps the message
        // itself.
        why = reported > 0 ? std::strerror(reported) : dwfl_errmsg(-1);
        return false;
    }
    // The threads are stopped by our own tracer; libdw only reads their registers.
    const int attached = dwfl_linux_proc_attach(m_dwfl, m_pid, true);
    if (attached != 0) {
        why = attached > 0 ? std::strerror(attached) : dwfl_errmsg(-1);
        return false;
    }
    return true;
}

ThreadStack StackWalker::Walk(pid_t tid) {
    ThreadStack stack;
    stack.tid = tid;
    WalkState state{this, &stack};
    // An error at the outermost frame is how some stacks end: only an empty walk is a failure.
    if (dwfl_getthread_frames(m_dwfl, tid, OnFrame, &state) < 0 && stack.frames.empty() && stack.error.empty())
        stack.error = dwfl_errmsg(-1);
    return stack;
}

CodePlace StackWalker::Place(uint64_t address, bool exact) {
    CodePlace place;
    place.address = address;
    // A return address points after the call; the call itself is one byte before it.
    const Dwarf_Addr lookup = exact || address == 0 ? address : address - 1;
    // The handle is null when dwfl_begin failed, and the caller may still ask for the crash
    // address.
    Dwfl_Module* module = m_dwfl ? dwfl_addrmodule(m_dwfl, lookup) : nullptr;
    if (!module) return place;
    const char* mainFile = nullptr;
    const char* moduleName = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, nullptr);
    // Modules without a file of their own, such as the vDSO, are shown by the name libdwfl gives
    // them.
    place.module = BaseName(mainFile ? mainFile : moduleName);
    GElf_Off offset = 0;
    GElf_Sym symbol {};
    if (const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
        place.function = Demangled(name);
        // lookup - offset is the start of the function. With a return address of 0x1010 in a
        // function at 0x1000, lookup is 0x100f and offset 0xf, so 0x10 is stored: the distance of
        // the real address, not of the looked-up one.
        place.offset = address - (lookup - offset);
    }
    // Using lookup here as well gives the line of the call, not of the statement after it.
    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
            place.file = file;
            place.line = lineNumber;
        }
    }
    return place;
}

}  // namespace halvard
