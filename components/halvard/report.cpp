/*
 * Composes the report as one string in memory and puts it on disk in steps. ComposeReport only
 * formats what ReportInput holds, so it can run after the process has been let go. ReportFile
 * needs Create to succeed before Commit, which writes, syncs, closes and renames. A non-empty
 * m_temporary means that a temporary file exists which the destructor has to remove.
 */
#include "report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace halvard {
namespace {

std::string Hex(uint64_t value) {
    char text[32];
    // Sixteen digits with leading zeros keep the addresses aligned: 0x1000 is written as
    // 0x0000000000001000.
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

std::string UtcTime(time_t time) {
    struct tm parts {};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

void AppendSignal(std::string& out, const ReportInput& in) {
    if (!in.signalKnown) {
        out += "signal: unknown (" + in.signalError + ")\n";
        return;
    }
    const CrashSignal& c = in.crash;
    out += "signal: " + std::to_string(c.signal) + " (" + SignalName(c.signal) + ")\n";
    const std::string code = SignalCodeName(c.signal, c.code);
    out += "code: " + std::to_string(c.code) + (code.empty() ? "" : " (" + code + ")") + "\n";
    // A signal has either a fault address or a sender, so just one of these two lines is written.
    if (c.hasFaultAddress)
        out += "fault address: " + Hex(c.faultAddress) + "\n";
    else
        out += "sent by process: " + std::to_string(c.sender) + "\n";
    if (c.instruction != 0) out += "crashed at: " + DescribePlace(in.crashPlace) + "\n";
}

}  // namespace

std::string ComposeReport(const ReportInput& in) {
    std::string out = "Glimmora crash report\n";
    out += "source: " + in.request.source + "\n";
    out += "version: " + in.request.version + "\n";
    out += "report flag: " + std::to_string(in.request.reportFlag) + "\n";
    out += "program: " + in.program + "\n";
    out += "process: " + std::to_string(in.request.pid) + "\n";
    out += "crashing thread: " + std::to_string(in.request.tid) + "\n";
    out += "time: " + std::to_string(in.time) + " (" + UtcTime(in.time) + ")\n";
    AppendSignal(out, in);
    out += "threads: " + std::to_string(in.stacks.size()) + "\n";
    for (size_t i = 0; i < in.stacks.size(); ++i) {
        const ThreadStack& stack = in.stacks[i];
        out += "\nThread " + std::to_string(stack.tid);
        // The index is checked against threadNames too, so a shorter name list costs only the
        // names.
        if (i < in.threadNames.size() && !in.threadNames[i].empty()) out += " \"" + in.threadNames[i] + "\"";
        if (stack.tid == in.request.tid) out += " (crashed)";
        out += ":\n";
        // The padding shrinks as the number grows, three blanks after #7, two after #42 and one
        // after #100, so the addresses start in the same column.
        for (size_t f = 0; f < stack.frames.size(); ++f)
            out += "  #" + std::to_string(f) + (f < 10 ? "   " : f < 100 ? "  " : " ") + DescribePlace(stack.frames[f]) + "\n";
        // The reason follows the frames that were found, so a walk that broke off still shows what
        // it got.
        if (!stack.error.empty()) out += "  (stack walk ended: " + stack.error + ")\n";
    }
    out += "\nLoaded libraries:\n";
    for (const MappedFile& file : in.libraries) out += "  " + Hex(file.start) + "-" + Hex(file.end) + " " + file.path + "\n";
    return out;
}

std::string ReportFileName(time_t time, pid_t pid) {
    return std::to_string(int64_t(time)) + "-" + std::to_string(pid) + ".dmp";
}

ReportFile::~ReportFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

bool ReportFile::Create(const std::string& folder, const std::string& name, std::string& why) {
    m_path = folder + name;
    // For "1700000000-42.dmp" this is ".1700000000-42.dmp.part". It lies in the same folder
    // because rename cannot cross file systems.
    const std::string temporary = folder + "." + name + ".part";
    // O_EXCL makes the open fail when the name exists already, so no other file is overwritten;
    // mode 0600 leaves the report to its owner.
    m_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        why = temporary + ": " + std::strerror(errno);
        return false;
    }
    // Set only once the open has succeeded; otherwise the destructor would delete a file that this
    // object did not create.
    m_temporary = temporary;
    return true;
}

bool ReportFile::Commit(const std::string& text, std::string& why) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so each round goes on from the bytes already done.
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            why = m_temporary + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
        m_fd = -1;
        why = m_temporary + ": " + std::strerror(errno);
        return false;
    }
    m_fd = -1;
    // Renaming comes last, so the final name appears only when the whole text has been written and
    // synced. It replaces a file that already has that name.
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        why = m_path + ": " + std::strerror(errno);
        return false;
    }
    // The temporary name no longer exists, and clearing it leaves the destructor nothing to
    // unlink.
    m_temporary.clear();
    return true;
}

}  // namespace halvard
