#pragma once
// Replacing a picture file without ever losing it: the new picture is written to a fresh
// temporary file in the target's folder, flushed to disk, and renamed over the target in one
// step, so the target name always holds either the old file or the whole new one.
#include <QString>

#include <functional>

#include "platform/system/file_replace.h"

class CSaveTarget {
public:
    // Creates the empty working file ("tmp<ticks><random><ext>", made exclusively, so it never
    // takes over someone else's file) in the folder of the file the target names; a symbolic link
    // is followed to the file it points to, so the link itself stays. The working path is empty
    // when the target is a folder or another non-file, or when no working file could be made.
    // With `mayReplace` false a file (or link) of the target's name is never replaced, not even
    // one that appears while the picture is written: the working path is then empty, or Commit
    // fails. Any thread; one object per save.
    explicit CSaveTarget(const QString& target, bool mayReplace = true);
    // Removes the working file unless Commit has put it in place.
    ~CSaveTarget();
    CSaveTarget(const CSaveTarget&) = delete;
    CSaveTarget& operator=(const CSaveTarget&) = delete;

    // The file the encoder writes: an empty regular file, or empty when none could be made.
    const QString& GetWorkingPath() const { return m_working; }
    // The file that is replaced: the target itself, or what its symbolic links point to.
    const QString& GetFinalPath() const { return m_final; }

    // Flushes the working file, gives it the replaced file's permission bits (a new file gets
    // the usual ones) and, where allowed, its owner and group, renames it over the final path and
    // flushes the folder. `targetIsShown` is the caller's note that the shown picture is replaced; the rename serves both cases, so it
    // changes nothing here. False, with the target untouched and the working file removed, on
    // any failure.
    bool Commit(bool targetIsShown);

private:
    QString m_final;
    QString m_working;
    bool m_mayReplace = true;
    platform::FileState m_target;  // the replaced file as it was, when it existed
    bool m_committed = false;
};

namespace decode {

// Writes a file through a CSaveTarget: `write` fills the working path it is given; when it
// succeeds, `beforeCommit` (may be empty) runs, then the working file replaces the target (or,
// with `mayReplace` false, takes its name only while no file has it). False when anything
// failed; the target is then unchanged and no working file is left. Any thread.
bool SaveThroughTarget(const QString& target, const std::function<bool(const QString& workingPath)>& write,
                       bool targetIsShown = false, const std::function<void()>& beforeCommit = {},
                       bool mayReplace = true);

// True when both paths name the same file: the same text once cleaned, or, when both exist,
// the same file on disk (links and hard links included).
bool IsSameFile(const QString& a, const QString& b);

}  // namespace decode
