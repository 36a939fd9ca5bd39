/*
 * Shows a main list and a wheel sub-menu inside one window, masked so that the space around the
 * lists belongs to whatever lies beneath. ShowAt places the window by its button and remembers the
 * work area, which later decides the side the sub-menu opens on. Hovering the wheel row opens the
 * sub-menu, and a timer started on leaving it closes the sub-menu once the pointer is outside.
 * Choice, close request and lost focus all go through Report, which posts a single result.
 */
#include "popup_dialog/main_menu.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "app_config.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/menu_commands.h"
#include "popup_dialog/menu_keys.h"

using namespace popup_dialog;

namespace {

const QString kList = QStringLiteral("list_menu");
const QString kSubList = QStringLiteral("list_menu2");
const QString kWheelRow = QStringLiteral("wheel_menu");
// Must stay the position of the 0 in kRowCommands: that row opens the sub-menu and has no command
// of its own.
constexpr int kWheelRowIndex = 3;
constexpr int kSubTop = 113;
constexpr int kSubBottom = 193;

// Matched to the skin's rows by index, so table and skin must keep the same order.
const int kRowCommands[] = {kCmdOpenFile, kCmdDefaultViewer, kCmdKeepOnTop, 0, kCmdSettings, kCmdFeedback, kCmdAbout};
const int kSubRowCommands[] = {kCmdWheelTurnPage, kCmdWheelZoom};

// A null row gives null, since dynamic_cast of a null pointer is null; the callers test just the
// result.
skin::CLabelUI* FirstLabel(skin::CControlUI* row) {
    auto* container = dynamic_cast<skin::CContainerUI*>(row);
    if (!container) return dynamic_cast<skin::CLabelUI*>(row);
    for (int i = 0; i < container->GetCount(); ++i)
        if (auto* l = dynamic_cast<skin::CLabelUI*>(container->GetItemAt(i))) return l;
    return nullptr;
}

// A point outside every screen falls back to the primary screen, and without any screen to a fixed
// rectangle.
QRect WorkAreaAt(const QPoint& p) {
    QScreen* s = QGuiApplication::screenAt(p);
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

CMainMenu::CMainMenu(skin::CMessageTarget owner) : m_owner(std::move(owner)) {}

// Below the button by default: a button at y 10 with height 30 gives top 40. If the menu would
// pass the work area's bottom, it goes above instead: with wb 1000 and a button 30 high resting on
// that edge, the menu's bottom becomes 970, the button's top.
QRect CMainMenu::PlaceMenu(const QRect& b, const QRect& w) {
    // edges as exclusive coordinates, as the placement rules are written
    const int wl = w.x(), wt = w.y(), wr = w.x() + w.width(), wb = w.y() + w.height();
    const int h = b.height();
    int left = b.x(), top = b.y(), right = b.x() + kWidth, bottom = b.y() + kHeight;
    bool movedUp = false;
    if (wr < right) {
        right = wr;
        left = right - kWidth;
    }
    if (wb < b.y() + kHeight) {
        bottom = wb - h;
        top = bottom - kHeight;
        movedUp = true;
    }
    // keep the size when clamping to the left and top edges
    if (left < wl) {
        left = wl;
        right = left + kWidth;
    }
    if (top < wt) {
        top = wt;
        bottom = top + kHeight;
    }
    // The button's height is added after clamping, and just for the downward case; the upward case
    // has already subtracted it.
    if (!movedUp) {
        top += h;
        bottom += h;
    }
    // The window holds the sub-menu's space to the left of the list, so it starts that much
    // further left. It may therefore begin outside the work area even after the clamping above.
    left -= kSubMenuWidth;
    right -= kSubMenuWidth;
    return QRect(left, top, right - left, bottom - top);
}

void CMainMenu::ShowAt(const QRect& button) { ShowAt(button, WorkAreaAt(button.center())); }

void CMainMenu::ShowAt(const QRect& button, const QRect& workArea) {
    // ShowSubMenu needs it later to tell whether the left side has room.
    m_workArea = workArea;
    const QRect rc = PlaceMenu(button, workArea);
    if (!IsCreated()) Create(skin::MainWindow(), QString(), skin::kDialogStyle & ~skin::kWsVisible, skin::kWsExToolWindow, rc);
    // Needed for a window that already exists, as the rectangle given to Create applies just to
    // the first showing.
    MoveClientTo(rc.topLeft());
    UpdateMask();
    ShowWindow(true, true);
    setFocus(Qt::PopupFocusReason);
}

void CMainMenu::InitWindow() {
    CUseZipResourceDuiWnd::InitWindow();
    const CAppConfig& config = CAppConfig::Instance();
    if (auto* list = FindControlAs<skin::CListUI>(kList)) {
        // Bounded by both the skin's row count and the table, so a mismatch leaves rows without a
        // command rather than reading past the end.
        for (int i = 0; i < list->GetCount() && i < int(std::size(kRowCommands)); ++i)
            list->GetItemAt(i)->SetTag(kRowCommands[i]);
        QWidget* main = skin::MainWindow();
        // Keeping on top is set on the native window (the widget's flags would re-create it).
        const QWindow* native = main ? main->windowHandle() : nullptr;
        const bool topmost = native ? native->flags().testFlag(Qt::WindowStaysOnTopHint)
                                    : main && main->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (skin::CLabelUI* l = FirstLabel(list->GetItemAt(1))) l->SetBkImage(config.set_default_viewer ? m_checkImage : QString());
        if (skin::CLabelUI* l = FirstLabel(list->GetItemAt(2))) l->SetBkImage(topmost ? m_checkImage : QString());
    }
    if (auto* sub = FindControlAs<skin::CListUI>(kSubList)) {
        // mouse_wheel_action is compared with the row index: 0 checks the page-turning row and 1
        // the zoom row. Reordering the rows would change what the stored setting shows.
        for (int i = 0; i < sub->GetCount() && i < int(std::size(kSubRowCommands)); ++i) {
            sub->GetItemAt(i)->SetTag(kSubRowCommands[i]);
            if (skin::CLabelUI* l = FirstLabel(sub->GetItemAt(i)))
                l->SetBkImage(config.mouse_wheel_action == i ? m_checkImage : QString());
        }
        sub->SetVisible(false);
    }
}

void CMainMenu::Report(int command) {
    if (m_reported) return;
    m_reported = true;
    m_owner.Post(kMsgMenuClosed, command, 0);
}

void CMainMenu::Notify(skin::TNotifyUI& msg) {
    const QString sender = msg.pSender ? msg.pSender->GetName() : QString();
    if (msg.sType == QLatin1String("itemselect")) {
        auto* list = dynamic_cast<skin::CListUI*>(msg.pSender);
        const int index = int(msg.wParam);
        // Selecting the wheel row must not report, or the owner would receive its placeholder
        // command 0 and the menu would count as answered.
        const bool hostRow = sender == kList && index == kWheelRowIndex;
        if (list && !hostRow && list->GetItemAt(index)) Report(int(list->GetItemAt(index)->GetTag()));
    } else if (msg.sType == QLatin1String("mouseenter") && sender == kWheelRow) {
        // Coming back to the row cancels a pending close from an earlier leave.
        KillTimer(kTimerWheelSubMenu);
        ShowSubMenu();
    } else if (msg.sType == QLatin1String("mouseleave") && sender == kWheelRow) {
        // The delay gives the pointer time to travel from the row into the sub-menu before its
        // position is tested.
        SetTimer(kTimerWheelSubMenu, 100);
    }
    CUseZipResourceDuiWnd::Notify(msg);
}

void CMainMenu::ShowSubMenu() {
    skin::CControlUI* list = FindControl(kList);
    skin::CControlUI* sub = FindControl(kSubList);
    if (!list || !sub) return;
    const QRect l = list->GetPos();
    const int screenLeft = GetClientRectOnScreen().left() + l.left();
    // Compares screen coordinates: the sub-menu goes left if its left edge still lies in the work
    // area. With a work area starting at 0 and a sub-menu width of 150, a list at screen x 200
    // opens left and one at 100 opens right. An unset work area counts as room on the left.
    const bool onLeft = screenLeft - kSubMenuWidth >= m_workArea.left() || m_workArea.isEmpty();
    QRect rc;
    if (onLeft) {
        // This QRect constructor takes inclusive corners, hence the - 1: rows 113 to 192 make a
        // height of 80, and the right edge touches the list without overlapping it.
        rc = QRect(QPoint(l.left() - kSubMenuWidth, kSubTop), QPoint(l.left() - 1, kSubBottom - 1));
        SetClientSize(QSize(kWidth, kHeight));
    } else {
        // the window grows to the right while the sub-menu sits there
        rc = QRect(QPoint(l.right() + 1, kSubTop), QPoint(l.right() + kSubMenuWidth, kSubBottom - 1));
        SetClientSize(QSize(qMax(kWidth, rc.right() + 1), kHeight));
    }
    if (skin::CControlUI* arrow = FindControlQuiet(QStringLiteral("wheel_arrow"))) {
        arrow->SetBkImage(onLeft ? QStringLiteral("file='images/icon1.png' source='4,4,14,16'")
                                 : QStringLiteral("file='images/icon1.png' source='64,4,74,16'"));
        arrow->SetPos(onLeft ? QRect(2, 13, 10, 10) : QRect(l.width() - 12, 13, 10, 10));
    }
    sub->SetPos(rc);
    sub->SetVisible(true);
    UpdateMask();
}

void CMainMenu::HideSubMenu() {
    if (skin::CControlUI* sub = FindControlQuiet(kSubList)) sub->SetVisible(false);
    // Takes back the extra width that a sub-menu on the right needed.
    SetClientSize(QSize(kWidth, kHeight));
    UpdateMask();
}

bool CMainMenu::IsSubMenuVisible() const {
    skin::CControlUI* sub = FindControlQuiet(kSubList);
    return sub && sub->IsVisible();
}

QRect CMainMenu::SubMenuRectOnScreen() const {
    skin::CControlUI* sub = FindControlQuiet(kSubList);
    if (!sub || !sub->IsVisible()) return {};
    return sub->GetPos().translated(GetClientRectOnScreen().topLeft());
}

// Has to run after each change to a list's visibility or position, otherwise the old shape keeps
// deciding what is drawn and clickable.
void CMainMenu::UpdateMask() {
    // only the lists take clicks; the rest of the window lets them through
    QRegion region;
    for (const QString& name : {kList, kSubList}) {
        skin::CControlUI* c = FindControlQuiet(name);
        if (c && c->IsVisible()) region += c->GetPos();
    }
    if (region.isEmpty()) clearMask();
    else setMask(region.translated(ShadowSize(), ShadowSize()));
}

qintptr CMainMenu::HandleMessage(unsigned uMsg, qintptr wParam, qintptr, bool& bHandled) {
    bHandled = false;
    if (uMsg == skin::kMsgTimer && wParam == kTimerWheelSubMenu) {
        bHandled = true;
        // If the sub-menu is already hidden there is nothing left to watch. While the pointer is
        // inside it, neither branch runs and the timer stays on, so leaving the sub-menu is
        // noticed at a later tick.
        if (!IsSubMenuVisible()) {
            KillTimer(kTimerWheelSubMenu);
        } else if (!SubMenuRectOnScreen().contains(QCursor::pos())) {
            HideSubMenu();
            KillTimer(kTimerWheelSubMenu);
        }
    } else if (uMsg == skin::kMsgClose) {
        bHandled = true;  // Escape: close without a choice
        Report(kCmdNoChoice);
    } else if (uMsg == skin::kMsgKeyDown) {
        bHandled = MenuKey(FindControlAs<skin::CListUI>(kList), int(wParam));
    }
    return 0;
}

qintptr CMainMenu::OnKillFocus(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = true;
    // Losing the focus counts as closing without a choice, unless Report has already posted a
    // command.
    if (m_bInitialized && m_owner.IsAlive()) Report(kCmdNoChoice);
    return 0;
}
