/*
 * Keeps integer settings as text in two ini files. The key alone decides the place: the hot key
 * goes to the viewer's file and section, other keys to the tray's own.
 */
#include "tray_settings.h"

#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

#include <cstring>

namespace {
constexpr const char* kSection = "tray";
constexpr const char* kViewerSection = "Default";

bool IsViewerKey(const char* key) { return std::strcmp(key, tray_keys::kHotKey) == 0; }
}  // namespace

CTraySettings::CTraySettings(QString dataFolder)
    : m_file(dataFolder + "tray.ini"), m_viewerConfig(dataFolder + "config.ini") {}

// File and section are both chosen by IsViewerKey, in Store and Stored alike; they must agree or a
// stored value is not found again.
QString CTraySettings::FileOf(const char* key) const { return IsViewerKey(key) ? m_viewerConfig : m_file; }

bool CTraySettings::Store(const char* key, int value) {
    // The folder is the viewer's: a tray never makes it (one gone means the viewer is gone).
    const QString file = FileOf(key);
    return platform::WriteProfileString(IsViewerKey(key) ? kViewerSection : kSection, key, QString::number(value), file);
}

std::optional<int> CTraySettings::Stored(const char* key) const {
    const QString text =
        platform::GetProfileString(IsViewerKey(key) ? kViewerSection : kSection, key, QString(), 64, FileOf(key));
    // A missing key reads as empty text, which is no number and gives nullopt, while a stored 0
    // remains a value.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}
