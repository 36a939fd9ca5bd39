#pragma once
// What the viewer told the tray program, kept in the data folder ("tray.ini", section "tray")
// so a restarted tray starts from the last values. The screenshot hot key goes to the viewer's
// own "config.ini" (section "Default"), where its settings dialog reads it. Window thread only;
// a failed write leaves the file as it was and answers false.
#include <QString>

#include <optional>

class CTraySettings {
public:
    // The file lives in `dataFolder` (with trailing slash).
    explicit CTraySettings(QString dataFolder);

    bool Store(const char* key, int value);
    std::optional<int> Stored(const char* key) const;
    QString FilePath() const { return m_file; }

private:
    QString FileOf(const char* key) const;
    QString m_file;
    QString m_viewerConfig;
};

namespace tray_keys {
inline constexpr const char* kQuickIndexes = "quick_indexes";
inline constexpr const char* kHotKey = "sniptool_hotkey";
inline constexpr const char* kLockScreen = "lockscreen_enable";
inline constexpr const char* kLockScreenMinutes = "lockscreen_minutes";
}  // namespace tray_keys
