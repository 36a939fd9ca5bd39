// The main window's usage reports and the quick-indexes flag the statistics component keeps.
#include "app/command_line.h"
#include "app_config.h"
#include "integration/brindle_wrapper.h"
#include "integration/usage_stats.h"
#include "ipc/tray_messages.h"
#include "mainwnd/taviseldlg.h"
#include "mainwnd/trace.h"

// Each time the window has been set up.
void CTaviselDlg::ReportWindowOpened() { ReportEvent(QStringLiteral("main"), QStringLiteral("open")); }

// Timer 4098, one second after the start: how the viewer was started.
void CTaviselDlg::ReportLaunchSource() {
    QString from;
    CCommandLine::Instance().GetSwitchValue(QStringLiteral("from"), from);
    ReportStart(from);
    glimmora_trace::Event(QStringLiteral("launch source reported"));
}

// The flag is not stored in the settings: the component is asked at every start.
void CTaviselDlg::TakeQuickIndexesFlag() {
    CAppConfig::Instance().quick_indexes = CBrindleWrapper::Instance().QuickIndexesFlag();
}

// Message 0x8201 from the settings dialog (lParam = the new state): the component keeps it, the
// tray program is told.
void CTaviselDlg::OnQuickIndexesChanged(qintptr state) {
    CBrindleWrapper::Instance().SetQuickIndexes(int(state));
    tray_messages::SendQuickIndexes(state != 0);
}
