#include "tray_settings.h"

#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

namespace {
constexpr const char* kSection = "tray";
}

CTraySettings::CTraySettings(QString dataFolder) : m_file(std::move(dataFolder) + "tray.ini") {}

bool CTraySettings::Store(const char* key, int value) {
    const int slash = int(m_file.lastIndexOf('/'));
    if (slash > 0 && !platform::MakeFolder(m_file.left(slash))) return false;
    return platform::WriteProfileString(kSection, key, QString::number(value), m_file);
}

std::optional<int> CTraySettings::Stored(const char* key) const {
    const QString text = platform::GetProfileString(kSection, key, QString(), 64, m_file);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}
