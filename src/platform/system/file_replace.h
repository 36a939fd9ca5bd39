#pragma once
// The file-system steps of replacing a file safely: following links to the file they name,
// making a new file exclusively, and putting a finished file in place of another in one rename
// after it has reached the disk. Any thread; nothing is shared between calls.
#include <QString>

#include <cstdint>

namespace platform {

// Where a chain of symbolic links ends (the absolute, cleaned path itself when it is no link); a
// dangling link ends at the missing file it names. Empty for a loop or an unreadable link.
QString FollowLinks(const QString& path);

// True when anything (a file, folder or link, even a dangling one) has this name.
bool NameTaken(const QString& path);

// What is at a path, following links.
struct FileState {
    enum Kind { Missing, RegularFile, NotAFile, Unknown } kind = Unknown;
    unsigned mode = 0;  // permission bits of a regular file
    unsigned owner = 0;
    unsigned group = 0;
};
FileState InspectFile(const QString& path);

// Makes a new, empty file of exactly this name (0666 less the umask), never opening one that
// exists. Created, NameTaken (try another name) or Failed (the folder takes no new files).
enum class NewFileResult { Created, NameTaken, Failed };
NewFileResult CreateNewFile(const QString& path);

// Flushes the finished file `working` to disk, gives it the mode (and, where the process may,
// the owner and group) of `keep` when given, renames it to `target` and flushes the folder.
// Without `mayReplace` the rename happens only while nothing has the name `target`, checked by
// the kernel in the same step. False, with `target` untouched, when any step before the rename
// fails or the rename itself does; `working` is then left for the caller to remove.
bool PutInPlace(const QString& working, const QString& target, const FileState* keep, bool mayReplace);

// Removes a file; false when it could not be removed.
bool RemoveFile(const QString& path);

// True when both paths exist and are the same file on disk (links and hard links included).
bool SameFileOnDisk(const QString& a, const QString& b);

// Milliseconds since boot, wrapping like a 32-bit tick counter.
std::uint32_t TickCount();

}  // namespace platform
