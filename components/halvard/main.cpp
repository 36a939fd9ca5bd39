// Halvard, the crash uploader: started by the crashing viewer's signal handler, which waits for
// it. Stops every thread of the crashed process, writes a text report of its stacks into the
// crash folder (temp/crash/ in the data folder) and lets the process go on to its end. Uploads
// nothing. The exit code tells the handler whether a report was written (halvard.h).
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "crash_signal.h"
#include "halvard.h"
#include "loaded_libraries.h"
#include "platform/system/folders.h"
#include "process_tracer.h"
#include "report.h"
#include "request.h"
#include "stack_walk.h"

namespace {

constexpr unsigned kTimeLimitSeconds = 120;

int Fail(int code, const std::string& why) {
    std::fprintf(stderr, "Halvard: %s\n", why.c_str());
    return code;
}

std::string ProgramOf(pid_t pid) {
    char path[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace halvard;
    Request request;
    std::string why;
    if (!ParseRequest(argc, argv, request, why))
        return Fail(HALVARD_BAD_COMMAND_LINE,
                    why + "\nusage: Halvard --pep=ADDRESS --pid=PID --tid=TID --src=SOURCE --ver=VERSION --rep=FLAG");
    // Nothing goes over the network: no debug information is fetched for the walk.
    ::unsetenv("DEBUGINFOD_URLS");
    // The crashed process waits for us without a time-out. Should a thread never stop (stuck in
    // the kernel), the alarm ends us; the kernel then lets every thread go and the viewer's
    // handler writes its own short report.
    ::alarm(kTimeLimitSeconds);

    ReportInput input;
    input.request = request;
    input.time = std::time(nullptr);
    // The folder is tried before the process is stopped: a report that cannot be kept is not made.
    const std::string folder = QFile::encodeName(platform::DataFolder() + "temp/crash/").toStdString();
    ReportFile file;
    if (!file.Create(folder, ReportFileName(input.time, request.pid), why)) return Fail(HALVARD_FOLDER_UNWRITABLE, why);

    {
        ProcessTracer tracer(request.pid);
        if (!tracer.StopAll(why)) return Fail(HALVARD_TRACE_REFUSED, why);
        input.program = ProgramOf(request.pid);
        input.signalKnown = ReadCrashSignal(request.pid, request.pep, input.crash, input.signalError);

        StackWalker walker(request.pid);
        const bool walkable = walker.Open(why);
        if (input.signalKnown && input.crash.instruction != 0)
            input.crashPlace = walker.Place(input.crash.instruction, true);
        // The crashing thread first, then the others as the system lists them.
        std::vector<pid_t> order{request.tid};
        for (pid_t tid : tracer.Threads())
            if (tid != request.tid) order.push_back(tid);
        for (pid_t tid : order) {
            ThreadStack stack;
            stack.tid = tid;
            if (walkable)
                stack = walker.Walk(tid);
            else
                stack.error = why;
            input.stacks.push_back(std::move(stack));
            input.threadNames.push_back(ThreadName(request.pid, tid));
        }
        input.libraries = ReadMappedFiles(request.pid);
    }  // the threads go on from here

    if (!file.Commit(ComposeReport(input), why)) return Fail(HALVARD_FOLDER_UNWRITABLE, why);
    return HALVARD_REPORTED;
}
