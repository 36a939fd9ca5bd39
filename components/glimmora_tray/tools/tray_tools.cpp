/*
 * Joins the hot key, the region screenshot and the lock-screen slideshow in one object. A key
 * press goes straight to the screenshot tool, and that tool's finish comes back here to be turned
 * into a Notice. The setters hand their values on to the tool concerned.
 */
#include "tray_tools.h"

#include <QDir>
#include <QLoggingCategory>

#include "lang/language.h"

Q_DECLARE_LOGGING_CATEGORY(lcHotKey)

namespace tray_tools {

TrayTools::TrayTools(const QString& configFile, QObject* parent) : QObject(parent) {
    m_lockScreen.SetFolder(LockScreenFolderSetting(configFile));
    connect(&m_hotKey, &GlobalHotKey::Pressed, &m_screenshot, &RegionScreenshot::Start);
    connect(&m_screenshot, &RegionScreenshot::Finished, this, [this](const QString& path) {
        const QString section = QStringLiteral("SNIP_TOOL");
        // An empty path picks the text that names no file; otherwise the path, in native form,
        // replaces %1.
        const QString text = path.isEmpty() ? GetLanguageText(section, QStringLiteral("COPIED_ONLY"))
                                            : GetLanguageText(section, QStringLiteral("SAVED"))
                                                  .replace(QStringLiteral("%1"), QDir::toNativeSeparators(path));
        emit Notice(GetLanguageText(section, QStringLiteral("TITLE")), text);
    });
}

void TrayTools::SetHotKey(int hotKeyValue) {
    if (!m_hotKey.Register(hotKeyValue)) qCWarning(lcHotKey) << "the screenshot hot key is not active";
}

void TrayTools::SetLockScreen(bool on) { m_lockScreen.SetEnabled(on); }

void TrayTools::SetLockScreenMinutes(int minutes) { m_lockScreen.SetIntervalMinutes(minutes); }

}  // namespace tray_tools
