#pragma once
// The code files a process has mapped (/proc/PID/maps): one entry per file with at least one
// executable mapping, with the range all its mappings span, in address order.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvard {

struct MappedFile {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string path;
};

// From the text of a maps file; lines without a file path (anonymous, [stack], …) are skipped.
std::vector<MappedFile> ParseMappedFiles(const std::string& maps);
// The same read from /proc/PID/maps; empty when it cannot be read.
std::vector<MappedFile> ReadMappedFiles(pid_t pid);

}  // namespace halvard
