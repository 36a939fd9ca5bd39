#pragma once
// Shows a file in the desktop's file manager with the file selected: the freedesktop
// org.freedesktop.FileManager1.ShowItems call on the session bus, and where no file manager
// answers it, the folder opened as a document (QDesktopServices). Window thread only: the
// answer arrives later through the event loop.
#include <QString>

#include <functional>

namespace platform {

enum class ShowInFolderResult {
    FileManager,   // a file manager took the call and selects the file
    FolderOpened,  // none answered; the folder was handed to the desktop's program for folders
    Failed,        // neither worked
};

// Asks the file manager to show `path` selected; `done` (may be empty) is called once, on the
// window thread, with what happened. Never blocks: an unanswered call gives up after a few
// seconds and falls back to opening the folder.
void ShowItemInFolder(const QString& path, std::function<void(ShowInFolderResult)> done);

// How long the file manager may take to answer before the folder is opened instead.
constexpr int kFileManagerAnswerMs = 5000;

}  // namespace platform
