#pragma once
// The tray program's tools together, as the tray's dispatch drives them: the hot key starts a
// region screenshot, and the lock-screen switch and interval run the slideshow (its folder from
// config.ini, see lock_screen_rotator.h). Window thread only.
#include <QObject>

#include "global_hot_key.h"
#include "lock_screen_rotator.h"
#include "region_screenshot.h"

namespace tray_tools {

class TrayTools : public QObject {
    Q_OBJECT
public:
    // `configFile` is the viewer's config.ini.
    explicit TrayTools(const QString& configFile, QObject* parent = nullptr);

    GlobalHotKey& HotKey() { return m_hotKey; }
    RegionScreenshot& Screenshot() { return m_screenshot; }
    LockScreenRotator& LockScreen() { return m_lockScreen; }

public slots:
    // A key another program holds, or no global keys on this desktop, is logged; the tray runs on.
    void SetHotKey(int hotKeyValue);
    void SetLockScreen(bool on);
    void SetLockScreenMinutes(int minutes);

signals:
    // A screenshot was kept: what the tray tells the user (title and text, language texts).
    void Notice(const QString& title, const QString& text);

private:
    GlobalHotKey m_hotKey;
    RegionScreenshot m_screenshot;
    LockScreenRotator m_lockScreen;
};

}  // namespace tray_tools
