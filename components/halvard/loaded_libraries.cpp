/*
 * Turns the text of /proc/PID/maps into one address range per code file. ReadMappedFiles takes in
 * the whole text and hands it to ParseMappedFiles, which keeps no state between calls. Rows of one
 * path are folded together first, and files without an executable row are dropped only at the end,
 * since that row may come after the read-only ones.
 */
#include "loaded_libraries.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace halvard {

std::vector<MappedFile> ParseMappedFiles(const std::string& maps) {
    struct Entry {
        MappedFile file;
        bool executable;
    };
    std::vector<Entry> entries;
    std::istringstream lines(maps);
    std::string line;
    while (std::getline(lines, line)) {
        // start-end perms offset dev inode path (the path may hold blanks)
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode;
        if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
        std::string path;
        // Skipping the padding and then taking the rest of the row keeps blanks inside a path.
        std::getline(fields >> std::ws, path);
        if (path.empty() || path[0] != '/') continue;
        const size_t dash = range.find('-');
        uint64_t start = 0, end = 0;
        // Both numbers must be read up to their last character, so a range such as "zz-7f00" drops
        // the row.
        if (dash == std::string::npos ||
            std::from_chars(range.data(), range.data() + dash, start, 16).ptr != range.data() + dash ||
            std::from_chars(range.data() + dash + 1, range.data() + range.size(), end, 16).ptr !=
                range.data() + range.size())
            continue;
        const bool executable = perms.find('x') != std::string::npos;
        bool merged = false;
        for (Entry& entry : entries) {
            if (entry.file.path != path) continue;
            // Rows 1000-2000 and 4000-5000 of one path give 1000-5000: a gap between them counts
            // as part of the range.
            entry.file.start = std::min(entry.file.start, start);
            entry.file.end = std::max(entry.file.end, end);
            entry.executable = entry.executable || executable;
            merged = true;
            break;
        }
        if (!merged) entries.push_back({{start, end, path}, executable});
    }
    // Code only: fonts, caches and other data files mapped for reading are not libraries.
    std::vector<MappedFile> files;
    for (const Entry& entry : entries)
        if (entry.executable) files.push_back(entry.file);
    return files;
}

std::vector<MappedFile> ReadMappedFiles(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << in.rdbuf();
    return ParseMappedFiles(text.str());
}

}  // namespace halvard
