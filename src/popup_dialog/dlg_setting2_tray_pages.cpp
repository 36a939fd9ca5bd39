// The settings dialog's screenshot and lock-screen pages: what the tray program uses, told to it
// at every change.
#include "app_config.h"
#include "ipc/tray_messages.h"
#include "platform/skin/skin_controls.h"
#include "popup_dialog/dlg_setting2.h"
#include "popup_dialog/hotctrl_paint.h"

// ---- the screenshot page ------------------------------------------------------------------

void DlgSetting2::PageSwitched(int page) { ShowHotKeyField(page == setting_page::kScreenshot); }

void DlgSetting2::ShowHotKeyField(bool show) {
    if (!show) {
        if (m_hotKeyField) {
            m_hotKeyField->EndCapture();
            m_hotKeyField->hide();
        }
        return;
    }
    if (!m_hotKeyField) {
        skin::CControlUI* place = FindControl(QStringLiteral("edt_keys"));
        if (!place) return;
        // Inside the placeholder's frame: 1 pixel left and right, 4 at the top, 1 at the bottom.
        const QRect inner = place->rect().adjusted(1, 4, -1, -1);
        m_hotKeyField = new CHotctrlPaint(place, inner, m_hotKeyFont, m_hotKey);
        m_hotKeyField->onCommit = [this](int value) { ApplyHotKey(value); };
    }
    m_hotKeyField->SetHotKey(m_hotKey);
    m_hotKeyField->show();
    m_hotKeyField->update();
}

void DlgSetting2::ApplyHotKey(int value) {
    // The tray program stores it (the dialog never writes the key) and takes it at once.
    tray_messages::SendHotKey(value);
    m_hotKey = value;
    m_hotKeyText = HotkeyCtrlBase::FormatHotkey(value);
    if (m_hotKeyField) {
        m_hotKeyField->SetHotKey(value);
        m_hotKeyField->update();
    }
}

// ---- the lock-screen page -----------------------------------------------------------------

void DlgSetting2::FillLockScreen() {
    // The stored choices, so the page shows what the tray program uses.
    const CAppConfig& config = CAppConfig::Instance();
    if (auto* on = FindControlAs<skin::COptionUI>(QStringLiteral("lockscreen_yes"))) on->Selected(config.lockscreen_enable, false);
    if (auto* off = FindControlAs<skin::COptionUI>(QStringLiteral("lockscreen_no"))) off->Selected(!config.lockscreen_enable, false);
    for (auto* option : findChildren<QWidget*>()) {
        auto* o = dynamic_cast<skin::COptionUI*>(option);
        if (o && o->GetName().contains(QLatin1String("minutes_")) && o->GetTag() == config.lockscreen_time)
            o->Selected(true, false);
    }
}

void DlgSetting2::LockScreenChanged(skin::CControlUI* option) {
    CAppConfig& config = CAppConfig::Instance();
    const QString name = option->GetName();
    if (name == QLatin1String("lockscreen_yes") || name == QLatin1String("lockscreen_no")) {
        config.lockscreen_enable = name == QLatin1String("lockscreen_yes");
        config.Save();
        tray_messages::SendLockScreen(config.lockscreen_enable);
        config.Load();
    } else if (name.contains(QLatin1String("minutes_"))) {
        config.lockscreen_time = int(option->GetTag());
        config.lockscreen_user_changed_time = true;
        config.Save();
        tray_messages::SendLockScreenMinutes(config.lockscreen_time);
        config.Load();
    }
}
