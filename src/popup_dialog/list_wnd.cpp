#include "popup_dialog/list_wnd.h"

#include "platform/skin/skin_list.h"
#include "popup_dialog/menu_commands.h"

using namespace popup_dialog;

// The style value the list was always created with: class-style bits, neither popup nor child.
static constexpr unsigned kListWindowStyle = 0x80B;

CListWnd::CListWnd() = default;

bool CListWnd::CreateAt(skin::CSkinWindow* owner, const QRect& rc) {
    m_ownerWnd = owner;
    // never takes the focus: the box keeps it, and its kill-focus rule stays meaningful
    if (!Create(owner, QString(), kListWindowStyle, skin::kWsExToolWindow | skin::kWsExNoActivate, rc)) return false;
    return true;
}

qintptr CListWnd::HandleMessage(unsigned uMsg, qintptr, qintptr, bool& bHandled) {
    bHandled = false;
    if (uMsg == skin::kMsgCreate && m_ownerWnd) m_ownerWnd->activateWindow();
    return 0;
}

void CListWnd::InitWindow() {
    CUseZipResourceDuiWnd::InitWindow();
    auto* list = FindControlAs<skin::CListUI>(QStringLiteral("list"));
    if (!list) return;
    for (const QString& text : m_items) {
        auto* row = new skin::CListLabelElementUI;
        row->SetText(text);
        row->SetFixedHeight(m_rowHeight);
        list->Add(row);
    }
}

void CListWnd::Notify(skin::TNotifyUI& msg) {
    if (msg.sType == QLatin1String("windowinit")) {
        m_fitted = true;
        const QRect r = GetClientRectOnScreen();
        SetClientSize(QSize(r.width(), FittedHeight()));
        if (auto* list = FindControlQuiet(QStringLiteral("list"))) list->SetFixedHeight(m_rowHeight * int(m_items.size()));
    } else if (msg.sType == QLatin1String("itemselect") && msg.pSender &&
               msg.pSender->GetName() == QLatin1String("list")) {
        if (m_ownerWnd) skin::PostWindowMessage(m_ownerWnd, kMsgListSelected, msg.wParam, 0);
        ShowWindow(false);  // the box shows it again on its next use
    }
    CUseZipResourceDuiWnd::Notify(msg);
}
