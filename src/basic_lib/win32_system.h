#pragma once
// The desktop-wallpaper routine of the system helpers.
#include <QString>

namespace basic_lib {

// WALLPAPEROPT style the viewer passes: keep the aspect (fit inside the screen).
constexpr int kWallpaperStyleKeepAspect = 3;

// Makes the picture file at `path` the desktop background: through the desktop portal when one
// runs on the session bus, otherwise (or when the portal does not take it) through the running
// desktop's own setting, chosen from XDG_CURRENT_DESKTOP. Every failing step goes to the log
// as "<step> failed,result:<number>"; true when some desktop took the picture. Window thread;
// waits (bounded) for the desktop's answer.
bool SetWallpaper(const QString& path, int style);

}  // namespace basic_lib
