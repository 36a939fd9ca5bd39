#include "tray_tools.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHotKey)

namespace tray_tools {

TrayTools::TrayTools(const QString& configFile, QObject* parent) : QObject(parent) {
    m_lockScreen.SetFolder(LockScreenFolderSetting(configFile));
    connect(&m_hotKey, &GlobalHotKey::Pressed, &m_screenshot, &RegionScreenshot::Start);
}

void TrayTools::SetHotKey(int hotKeyValue) {
    if (!m_hotKey.Register(hotKeyValue)) qCWarning(lcHotKey) << "the screenshot hot key is not active";
}

void TrayTools::SetLockScreen(bool on) { m_lockScreen.SetEnabled(on); }

void TrayTools::SetLockScreenMinutes(int minutes) { m_lockScreen.SetIntervalMinutes(minutes); }

}  // namespace tray_tools
