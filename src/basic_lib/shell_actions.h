#pragma once
// The commands that hand the shown file to the desktop: delete to the Trash, show in the file
// manager, open with another program. Window thread only; each may show a modal dialog owned by
// `owner` (may be null), and reports failures to the user with the program's message box.
#include <QString>

class QWidget;

// The file exists (a dangling link counts: it is the link that goes to the Trash).
bool ShownFileExists(const QString& path);

// Moves the file to the Trash when it exists; `error` (may be null) says why it could not.
bool DeleteToRecycleBin(const QString& path, QString* error = nullptr);

struct DeleteOutcome {
    bool deleted = false;  // the file went to the Trash
    QString next;          // then: the picture that takes its place, empty when the folder is empty
};

// Delete (Del): only when the file exists. Asks first when `show_delete_confirm` is on (anything
// but "delete" cancels), moves the file to the Trash, and on failure tries once more and tells
// the user why that failed too; the picture then stays. After a move the folder list drops the
// file and names the picture to show next; the caller opens it.
DeleteOutcome DeletePicture(QWidget* owner, const QString& path);

// Show in folder: only when the file exists (false otherwise). The file manager selects it; with
// none on the session bus the folder is opened, and when even that fails the user is told.
bool ShowInFolder(QWidget* owner, const QString& path);

// Open with: only when the file exists (false otherwise). The desktop's own chooser where it has
// one, otherwise our chooser of the programs installed for the file's type; the chosen program
// is started with the file, and the user is told when it cannot be.
bool OpenWith(QWidget* owner, const QString& path);
// Our chooser alone (what OpenWith falls back to): false when nothing was started.
bool OpenWithOurChooser(QWidget* owner, const QString& path);
