#pragma once
// The desktop's lock-screen picture: GNOME's and Cinnamon's org.gnome.desktop.screensaver
// picture-uri through GSettings. Window thread (GSettings objects are not shared between threads).
#include <QString>

namespace tray_tools {

enum class LockScreenSetResult {
    Set,        // the desktop now names the picture
    NoSetting,  // this desktop has no lock-screen picture setting (its schema is not installed)
    Failed,     // the setting exists but refused the value
};

// True when this desktop has the setting (its schema is installed).
bool HasLockScreenSetting();

// The picture file the lock screen names now; empty when none (or no setting, or not a file URI).
QString CurrentLockScreenPicture();

// Points the lock screen at the picture file `path` (an absolute path).
LockScreenSetResult SetLockScreenPicture(const QString& path);

}  // namespace tray_tools
