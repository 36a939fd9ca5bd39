#pragma once
// Where the viewer keeps its files. Every folder name ends with a slash.
//
// GLIMMORA_ROOT moves the data, runtime and cache folders below one folder
// (data/, run/, cache/), so tests and sandboxes never touch the real home folder.
#include <QString>

namespace platform {

// $XDG_DATA_HOME/Glimmora/ (default ~/.local/share/Glimmora/).
QString DataFolder();
// The user's private runtime folder; lock files and hand-over sockets live here, so it must be
// one that every process of this user finds and that no other user can enter or have made first.
// Taken in this order, each only when it is a real folder (not a symbolic link) of this user
// with no permissions for group or others:
//   1. $XDG_RUNTIME_DIR (GLIMMORA_ROOT: run/, made on first use);
//   2. glimmora-runtime-HOST in the cache folder, made 0700 on first use, in a cache folder
//      that no other user can write to (HOST: a home folder may be shared between machines);
//   3. a fresh folder of this process alone in the temporary folder (hand-overs and mutexes
//      then reach no other process).
// A folder that fails is not used and the reason goes to the log (Qt's warning channel), once.
// A folder we make that is ours and readable but not writable by others is closed up (0700)
// and used: nobody else can have put anything in it. The path may be longer than a socket
// address allows; the hand-over channel copes with that.
QString RuntimeFolder();
// $XDG_CACHE_HOME (default ~/.cache/), the root of the shared thumbnail cache.
QString CacheFolder();
// The folder of the program file; holds locales/, resources/ and the components.
QString ProgramFolder();
// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolder(const QString& path);
// Which folder `path` is now (device and inode), so that a folder removed and made anew under
// the same name is told apart; 0 when there is none.
quint64 FolderIdentity(const QString& path);

}  // namespace platform
