#pragma once
// Where the viewer keeps its files. Every folder name ends with a slash.
//
// GLIMMORA_ROOT moves the data, runtime and cache folders below one folder
// (data/, run/, cache/), so tests and sandboxes never touch the real home folder.
#include <QString>

namespace platform {

// $XDG_DATA_HOME/Glimmora/ (default ~/.local/share/Glimmora/).
QString DataFolder();
// The user's private runtime folder ($XDG_RUNTIME_DIR, else a 0700 folder of our own in /tmp);
// lock files and hand-over sockets live here. Created on first use.
QString RuntimeFolder();
// $XDG_CACHE_HOME (default ~/.cache/), the root of the shared thumbnail cache.
QString CacheFolder();
// The folder of the program file; holds locales/, resources/ and the components.
QString ProgramFolder();
// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolder(const QString& path);

}  // namespace platform
