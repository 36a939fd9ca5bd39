#pragma once
// The programs installed for a file's type, listed and started through GIO (its desktop entries,
// mimeapps.list defaults and the MIME cache under XDG_DATA_HOME and XDG_DATA_DIRS). Window
// thread only: GIO reads the desktop entries once per process and watches them.
#include <QList>
#include <QString>

namespace platform {

struct ProgramChoice {
    QString id;        // the desktop entry's id, e.g. "org.example.Paint.desktop"
    QString name;      // its name in the user's language
    QString icon;      // a theme icon name or an icon file's path; empty without one
    bool isDefault = false;  // the program the desktop opens this type with
};

// The file's content type as GIO sees it (from its name and its first bytes), e.g. "image/png";
// empty when the file cannot be read.
QString ContentTypeOf(const QString& path);

// The programs that say they open `contentType`, the default one first, each once. Programs
// hidden from menus (NoDisplay) are left out; empty when none is installed.
QList<ProgramChoice> ProgramsForType(const QString& contentType);

// Starts the program with the file, never through a shell (GIO fills the entry's Exec line
// with the path as one argument). False, with `error` (may be null) saying why, when the
// program is not installed any more or cannot be started.
bool LaunchProgram(const QString& programId, const QString& path, QString* error = nullptr);

}  // namespace platform
