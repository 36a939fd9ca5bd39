/*
 * Gives skinned windows their archive path and runs dialogs: created hidden unless they exist
 * already, centred, then modal until closed.
 */
#include "popup_dialog/use_zip_resource_dui_wnd.h"

#include "platform/skin/skin_archive.h"

QString CUseZipResourceDuiWnd::GetZIPFileName() const { return skin::ResourceArchivePath(); }

int CDlgBase::DoModal() { return DoModalOwned(skin::MainWindow()); }

int CDlgBase::DoModalOwned(QWidget* owner) {
    if (!IsCreated()) Create(owner, QString(), skin::kDialogStyle & ~skin::kWsVisible, 0);
    CenterWindow();
    return ShowModal();
}
