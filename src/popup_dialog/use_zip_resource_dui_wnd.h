#pragma once
// The two bases of the program's skinned windows.
#include "platform/skin/skin_window.h"

// Reads its skin from the global resource archive (resources/res.zip of the program folder).
class CUseZipResourceDuiWnd : public skin::CSkinWindow {
public:
    int GetResourceType() const override { return skin::kResourceZipFile; }
    QString GetZIPFileName() const override;
    QString GetSkinFolder() const override { return QString(); }
    void InitWindow() override { m_bInitialized = 1; }
    int IsInitialized() const { return m_bInitialized; }

protected:
    int m_bInitialized = 0;
};

// Modal dialogs: DoModal creates the window owned by the application's main window, centres
// it on its owner and runs it until Close; the result is the code given to Close.
class CDlgBase : public CUseZipResourceDuiWnd {
public:
    int DoModal();
    // The same, owned by `owner` (may be null).
    int DoModalOwned(QWidget* owner);
};
