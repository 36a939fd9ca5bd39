/*
 * Tries the desktop portal first and turns to the running desktop's own setting when the portal is
 * absent or does not take the picture. Each way returns its failed steps, which are logged here
 * before the result is judged, so a success can still leave failure lines in the log.
 */
#include "basic_lib/win32_system.h"

#include "basic_lib/wallpaper_desktop.h"
#include "log/my_log.h"

namespace basic_lib {

namespace {

// The failing steps' lines all come from here, so they carry this file's name.
void LogFailures(const WallpaperOutcome& outcome) {
    for (const WallpaperStepFailure& failure : outcome.failures)
        MYLOG_INFO(failure.step + QStringLiteral(" failed,result:") + QString::number(failure.result));
}

}  // namespace

bool SetWallpaper(const QString& path, int style) {
    if (IsWallpaperPortalAvailable()) {
        const WallpaperOutcome portal = SetWallpaperThroughPortal(path, style);
        LogFailures(portal);
        if (portal.applied) return true;
    } else {
        MYLOG_INFO(QStringLiteral("WallpaperPortal failed,result:-1"));
    }
    // An unset variable reads as an empty string and ends in None.
    const WallpaperDesktop desktop = ChooseWallpaperDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (desktop == WallpaperDesktop::None) {
        MYLOG_INFO(QStringLiteral("XDG_CURRENT_DESKTOP failed,result:-1"));
        return false;
    }
    const WallpaperOutcome own = SetDesktopWallpaper(desktop, path, style);
    LogFailures(own);
    return own.applied;
}

}  // namespace basic_lib
