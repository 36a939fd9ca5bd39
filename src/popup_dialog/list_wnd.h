#pragma once
// The pop-up list under the conversion box's drop-down toggle. A chosen row is reported to the
// owner with kMsgListSelected (wParam = row index), then the list hides.
#include <QPointer>
#include <QStringList>

#include "popup_dialog/use_zip_resource_dui_wnd.h"

class CListWnd : public CUseZipResourceDuiWnd {
public:
    CListWnd();
    QString GetWindowClassName() const override { return QStringLiteral("CListWnd"); }
    QString GetSkinFile() const override { return QStringLiteral("listwnd.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    qintptr HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;

    void SetRowHeight(int h) { m_rowHeight = h; }
    int GetRowHeight() const { return m_rowHeight; }
    void SetItems(const QStringList& texts) { m_items = texts; }
    const QStringList& GetItems() const { return m_items; }
    // Creates the window owned by `owner` at `rc` (screen coordinates of the client area).
    bool CreateAt(skin::CSkinWindow* owner, const QRect& rc);
    // The height the list takes once shown: one row height per item and the frame.
    int FittedHeight() const { return m_rowHeight * int(m_items.size()) + 2; }
    bool HasFitted() const { return m_fitted; }

private:
    QPointer<skin::CSkinWindow> m_ownerWnd;
    int m_rowHeight = 20;
    QStringList m_items;
    bool m_fitted = false;
};
