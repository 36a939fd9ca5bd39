#pragma once
// What the viewer told the tray program, kept in the data folder ("tray.ini", section "tray")
// so a restarted tray starts from the last values. Window thread only; a failed write leaves
// the file as it was and answers false.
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
    QString m_file;
};

namespace tray_keys {
inline constexpr const char* kQuickIndexes = "quick_indexes";
inline constexpr const char* kHotKey = "sniptool_hotkey";
inline constexpr const char* kLockScreen = "lockscreen_enable";
inline constexpr const char* kLockScreenMinutes = "lockscreen_minutes";
}  // namespace tray_keys
