#pragma once
// The text report Halvard writes into the crash folder as "<seconds>-<pid>.dmp", and the
// writing itself: a temporary file renamed into place, so a report is whole or absent.
#include <ctime>
#include <string>
#include <vector>

#include "crash_signal.h"
#include "loaded_libraries.h"
#include "request.h"
#include "stack_walk.h"

namespace halvard {

struct ReportInput {
    Request request;
    time_t time = 0;
    std::string program;      // the crashed program's file
    bool signalKnown = false;
    CrashSignal crash;
    std::string signalError;  // why the signal is not known
    CodePlace crashPlace;     // the instruction the signal came from
    std::vector<ThreadStack> stacks;         // the crashing thread first
    std::vector<std::string> threadNames;    // beside stacks
    std::vector<MappedFile> libraries;
};

std::string ComposeReport(const ReportInput& input);
// "<seconds>-<pid>.dmp": names that sort by time, as the viewer's trimming expects.
std::string ReportFileName(time_t time, pid_t pid);

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();  // removes the temporary file unless committed
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Creates the temporary file in `folder` (with its slash). False, with the reason, when
    // the folder cannot take it.
    bool Create(const std::string& folder, const std::string& name, std::string& why);
    // Writes `text`, flushes it to disk and renames the file to its name.
    bool Commit(const std::string& text, std::string& why);
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_temporary;
    std::string m_path;
};

}  // namespace halvard
