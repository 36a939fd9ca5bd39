/*
 * Runs a modal box whose drop-down is a separate top-level list window. The toggle's selectchanged
 * notification creates, places, shows or hides that list; the list posts the picked row back as
 * kMsgListSelected, which stores the index and switches the toggle off. Clicks elsewhere and a
 * lost focus close the list along the same path, without touching the selection. The buttons end
 * the modal run with a result code.
 */
#include "popup_dialog/convert_msg_box.h"

#include "platform/skin/skin_controls.h"
#include "popup_dialog/list_wnd.h"
#include "popup_dialog/menu_commands.h"

using namespace popup_dialog;

namespace {
const QString kDropList = QStringLiteral("dropList");
constexpr int kListRowHeight = 32;
// Used until the list has handled its windowinit notification; after that three items, for
// example, give 3 * 32 + 2 = 98.
constexpr int kListFirstHeight = 130;
}  // namespace

CConvertMsgBox::CConvertMsgBox(QWidget* owner, const QString& fileName, const QStringList& items)
    : m_ownerWnd(owner), m_fileName(fileName), m_items(items) {}

// m_list is still null if the drop-down was never opened, and deleting null does nothing.
CConvertMsgBox::~CConvertMsgBox() { delete m_list; }

void CConvertMsgBox::InitWindow() {
    CUseZipResourceDuiWnd::InitWindow();
    if (skin::CControlUI* name = FindControl(QStringLiteral("filename"))) {
        name->SetText(m_fileName);
        name->SetToolTip(m_fileName);
    }
}

int CConvertMsgBox::ShowConvertBox() {
    if (!IsCreated()) Create(m_ownerWnd, QString(), skin::kDialogStyle & ~skin::kWsVisible, 0);
    CenterWindow();
    return ShowModal();
}

// Switching the toggle off lets Notify hide the list, so button state and list stay in step. If
// the skin has no such toggle, the list is hidden directly.
void CConvertMsgBox::SetToggle(bool on) {
    if (auto* toggle = FindControlAs<skin::COptionUI>(kDropList)) toggle->Selected(on);
    else if (!on && m_list) m_list->ShowWindow(false);
}

void CConvertMsgBox::Notify(skin::TNotifyUI& msg) {
    if (msg.sType == QLatin1String("selectchanged") && msg.pSender && msg.pSender->GetName() == kDropList) {
        auto* toggle = static_cast<skin::COptionUI*>(msg.pSender);
        // Items and row height have to be set before CreateAt, because the list builds its rows
        // from them in InitWindow. The window is then reused for later openings.
        if (!m_list) {
            m_list = new CListWnd;
            m_list->SetItems(m_items);
            m_list->SetRowHeight(kListRowHeight);
        }
        if (toggle->IsSelected()) {
            const QRect t = toggle->GetPos().translated(GetClientRectOnScreen().topLeft());
            // the first placement uses the fixed height; once the list has fitted itself to
            // its rows it keeps that height
            const int h = m_list->HasFitted() ? m_list->FittedHeight() : kListFirstHeight;
            // QRect::bottom() is the last row inside the toggle, so a toggle at top 100 with
            // height 30 has bottom 129 and the list starts at 130, directly below it.
            const QRect rc(t.left(), t.bottom() + 1, t.width(), h);
            if (!m_list->IsCreated()) m_list->CreateAt(this, rc);
            else m_list->SetClientGeometry(rc);
            m_list->ShowWindow(true, false);
        } else if (m_list->IsCreated()) {
            m_list->ShowWindow(false);
        }
    }
    CUseZipResourceDuiWnd::Notify(msg);
}

qintptr CConvertMsgBox::HandleCustomMessage(unsigned uMsg, qintptr wParam, qintptr, bool& bHandled) {
    bHandled = false;
    if (uMsg != kMsgListSelected) return 0;
    bHandled = true;
    const int index = int(wParam);
    // An index outside the items, such as the -1 sent by OnKillFocus, keeps the earlier selection
    // and text but still closes the list.
    if (index >= 0 && index < m_items.size()) {
        m_selection = index;
        if (skin::CControlUI* toggle = FindControlQuiet(kDropList)) toggle->SetText(m_items[index]);
    }
    SetToggle(false);
    return 0;
}

qintptr CConvertMsgBox::HandleMessage(unsigned uMsg, qintptr, qintptr lParam, bool& bHandled) {
    bHandled = false;
    if (uMsg == skin::kMsgNcLButtonDown || uMsg == skin::kMsgLButtonDown) {
        QPoint pt = skin::PointFromLParam(lParam);
        // Non-client clicks carry screen coordinates, while FindControlAt needs client ones.
        if (uMsg == skin::kMsgNcLButtonDown) pt -= GetClientRectOnScreen().topLeft();
        skin::CControlUI* at = FindControlAt(pt);
        // Clicks on the toggle are left out because the toggle changes its own state; closing the
        // list here first would let the same click open it again.
        if ((!at || at->GetName() != kDropList) && m_list && m_list->isVisible()) SetToggle(false);
    }
    return 0;
}

qintptr CConvertMsgBox::OnKillFocus(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = true;
    // The list is created so that it does not take the focus, so picking a row does not end up
    // here.
    SendMessage(kMsgListSelected, -1, 0);
    return 0;
}

int CConvertMsgBox::OnNcHitTest(const QPoint& pt, bool& bHandled) {
    bHandled = false;
    const QMargins caption = GetWindowInfo().caption;
    const QRect client = QRect(QPoint(0, 0), GetClientSize()).marginsRemoved(QMargins(caption.left(), 0, caption.right(), 0));
    if (!client.contains(pt)) return skin::kHtClient;
    skin::CControlUI* at = FindControlAt(pt);
    if (at && (at->GetClass() == QLatin1String("Combo") || at->GetName() == QLatin1String("filename"))) {
        bHandled = true;
        return skin::kHtClient;
    }
    return skin::kHtClient;
}

void CConvertMsgBox::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (m_list && (name == QLatin1String("cls") || name == QLatin1String("right_btn") || name == QLatin1String("left_btn")))
        m_list->ShowWindow(false);
    // These codes are what ShowConvertBox returns: 8 for the close button, 1 for the right one, 2
    // for the left one.
    if (name == QLatin1String("cls")) Close(8);
    else if (name == QLatin1String("right_btn")) Close(1);
    else if (name == QLatin1String("left_btn")) Close(2);
}
