#include "popup_dialog/effect_wnd.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

const struct {
    const char* name;
    int tag;
} kChoices[] = {{"brighter", 1}, {"colorful", 2}, {"hd", 3}};

}  // namespace

CEffectWnd::CEffectWnd(QWidget* owner) : m_ownerWnd(owner), m_owner(owner) {}

QPoint CEffectWnd::PanelTopLeft(const QRect& button, const QSize& size, const QRect& workArea) {
    QPoint at(button.left() + kOffsetX, button.top() + kOffsetY);
    if (workArea.isEmpty()) return at;
    at.setX(std::clamp(at.x(), workArea.left(), std::max(workArea.left(), workArea.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), workArea.top(), std::max(workArea.top(), workArea.bottom() + 1 - size.height())));
    return at;
}

void CEffectWnd::ShowAt(const QRect& button) {
    if (!IsCreated()) Create(m_ownerWnd, QString(), skin::kDialogStyle & ~skin::kWsVisible, skin::kWsExToolWindow);
    QScreen* screen = QGuiApplication::screenAt(button.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    MoveClientTo(PanelTopLeft(button, GetClientSize(), work));
    ShowWindow(true, true);
    setFocus(Qt::PopupFocusReason);
}

void CEffectWnd::InitWindow() {
    for (const auto& choice : kChoices)
        if (skin::CControlUI* button = FindControl(QString::fromLatin1(choice.name))) button->SetTag(choice.tag);
    CUseZipResourceDuiWnd::InitWindow();
}

void CEffectWnd::OnClick(skin::TNotifyUI& msg) {
    m_owner.Post(kMsgEffectChosen, msg.pSender ? msg.pSender->GetTag() : 0, 0);
}

qintptr CEffectWnd::OnKillFocus(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = true;
    if (m_bInitialized) m_owner.Post(kMsgEffectChosen, 0, 0);
    return 0;
}
