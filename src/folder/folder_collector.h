#pragma once
// Listing the pictures of one folder in the order the user steps through them. This runs on
// the folder list's collector thread (and, for the headless tool, on the caller's thread); it
// never touches a window.
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <set>

namespace folder {

struct FolderCollectResult {
    // Sub-folder names, "." and ".." included; compared case-sensitively.
    std::set<QString> folderNames;
    // The pictures found, in stepping order.
    std::deque<QString> names;
    // Position of the current picture in names, or -1.
    int index = -1;
};

// Fills `items` with the names an open file-browser window shows for `folder`, in the order it
// shows them. False (and `items` empty) when no such window is known. Polls `stop` between items.
using ShellViewOrderSource =
    std::function<bool(const QString& folder, QStringList& items, const std::atomic<bool>& stop)>;

// The desktop's file browsers on this platform offer no way to ask an open window for its
// folder and the order of its items, so there is never a window to follow: this always answers
// false, and the collection keeps the logical name order of the disk scan.
bool GetShellViewOrder(const QString& folder, QStringList& items, const std::atomic<bool>& stop);

// Reads the folder (every entry, hidden ones included, without a stat for the usual entry), keeps
// the regular files with a picture type, sorts them in logical order, then follows the file
// browser's order when it knows the current picture.
//
// `currentName` is the picture the user looks at. When `currentRemoved` is set, that picture has
// just been deleted: the result's index is then the picture that takes its place (the one sorted
// after it, or the last one). False when the folder cannot be read or `stop` was set; the result
// then holds what was found so far and index -1.
bool CollectFolderImages(const QString& folder, const QString& currentName, bool currentRemoved,
                         const std::atomic<bool>& stop, const ShellViewOrderSource& shellOrder,
                         FolderCollectResult& result);

// Position of `name` in `names`: an exact match first (names that differ in case are different
// files here), then the first entry equal regardless of case. -1 when neither is there.
int FindName(const std::deque<QString>& names, const QString& name);

// The full path of the first picture of `folder` in stepping order (what the viewer opens for a
// folder given on its command line), or an empty text when it has none or cannot be read.
// Reads the folder on the calling thread.
QString FirstPictureInFolder(const QString& folder);

// `folder` joined with `name` by one separator.
QString JoinPath(const QString& folder, const QString& name);

// Splits a picture path into its folder (no trailing separator, except for the root) and its
// file name.
void SplitPath(const QString& path, QString& folder, QString& name);

}  // namespace folder
