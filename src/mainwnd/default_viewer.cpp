// The main window's part in becoming the default viewer: the start-up check and its prompt.
#include "mainwnd/taviseldlg.h"

#include "app_config.h"
#include "integration/association_choices.h"
#include "integration/file_association.h"
#include "integration/start_default_viewer_check.h"
#include "popup_dialog/small_dialogs.h"

void CTaviselDlg::StartDefaultViewerCheck() {
    if (!m_defaultViewerCheck) m_defaultViewerCheck = std::make_unique<CStartDefaultViewerCheck>();
    m_defaultViewerCheck->Start(this);
}

void CTaviselDlg::AskDefaultViewer() {
    if (m_defaultViewerPrompt || m_closing) return;
    DlgSetDefaultViewer2 prompt;
    m_defaultViewerPrompt = &prompt;
    const int result = prompt.DoModalOwned(this);
    m_defaultViewerPrompt = nullptr;
    if (result != 1) return;
    // The whole viewer replaces the per-type choices noted so far.
    DeleteUserAssocFile();
    CAppConfig& config = CAppConfig::Instance();
    config.set_default_viewer = true;
    config.Save();
    SetDefaultViewer(true);
}
