#pragma once
// The viewer's desktop entry "glimmora.desktop" in $XDG_DATA_HOME/applications: what the desktop
// starts for a picture. Any thread.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tessaly {

// $XDG_DATA_HOME/applications/ (default ~/.local/share/applications/).
QString ApplicationsFolder();
// The entry's text for the viewer program at `programPath`, opening `mimeTypes`.
QByteArray DesktopEntryText(const QString& programPath, const QString& iconPath, const QList<QByteArray>& mimeTypes);
// The Exec value that starts `programPath` with the chosen files (%F), quoted and escaped as
// desktop entries require, so any character of the path reaches the program unchanged.
QByteArray ExecLine(const QString& programPath);
// Writes the entry (one rename) and refreshes the folder's MIME index when the desktop's
// update-desktop-database is installed. False when the entry could not be written.
bool InstallDesktopEntry(const QString& programPath, const QString& iconPath, const QList<QByteArray>& mimeTypes);
// Removes the entry and refreshes the index.
void RemoveDesktopEntry();

}  // namespace tessaly
