#pragma once
// The desktops' own wallpaper settings, one function each (see wallpaper_desktop.h).
#include "basic_lib/wallpaper_desktop.h"

#include <QString>
#include <QStringList>

namespace basic_lib {

// GSettings through GIO: GNOME (picture-uri and picture-uri-dark), Cinnamon, MATE.
WallpaperOutcome SetGSettingsWallpaper(WallpaperDesktop desktop, const QString& path, int style);
// Plasma's shell script over D-Bus, else plasma-apply-wallpaperimage.
WallpaperOutcome SetPlasmaWallpaper(const QString& path, int style);
// The shell script that gives every desktop the picture at `uri`; the URI is quoted so that
// no character of it can end its string.
QString PlasmaWallpaperScript(const QString& uri, int fillMode);
// xfconf-query on every monitor's last-image property.
WallpaperOutcome SetXfceWallpaper(const QString& path, int style);
// pcmanfm-qt --set-wallpaper.
WallpaperOutcome SetLxqtWallpaper(const QString& path, int style);

// Runs a program with an argument list (never a shell) and waits a bounded time for it. The
// result is its exit code, or -1 when it could not start, crashed or did not finish in time.
int RunDesktopProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

}  // namespace basic_lib
