// The settings command (21800) and the lock-screen request (0x8206): the settings dialog, and
// the picture shown again when a change needs it.
#include "mainwnd/taviseldlg.h"

#include "app/taviselapp.h"
#include "decode/current_image_state.h"
#include "log/my_log.h"
#include "popup_dialog/dlg_setting2.h"

void CTaviselDlg::ShowSettings(int page) {
    if (m_setting) {
        if (page == setting_page::kLockScreen) m_setting->ShowPage();
        return;
    }
    DlgSetting2::InstanceReceiversRefresher() = [] {
        if (CTaviselApp* app = CTaviselApp::Instance()) app->RefreshReceivers();
    };
    MYLOG_INFO(QStringLiteral("settings dialog at page %1").arg(page));
    DlgSetting2 dialog(page);
    m_setting = &dialog;
    dialog.DoModalOwned(this);
    m_setting = nullptr;
    // Before the dialog goes (which registers the file types chosen on it).
    if (dialog.DisplayChanged() && !m_closing) {
        const QString path = CCurrentImageState::Instance().GetPath();
        if (!path.isEmpty()) OpenPath(path);
    }
}

void CTaviselDlg::CloseSettings() {
    if (m_setting) m_setting->Close(2);
}
