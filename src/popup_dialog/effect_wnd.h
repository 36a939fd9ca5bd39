#pragma once
// The enhancement panel: a small pop-up above the toolbar's enhancement button with the
// choices "brighter", "colorful" and "hd" (tags 1, 2, 3). It only reports: a click posts
// kMsgEffectChosen with the control's tag to the owner, losing the focus posts it with 0.
// It never closes itself; the owner destroys it. Window thread only.
#include <QRect>

#include "platform/skin/skin_common.h"
#include "popup_dialog/use_zip_resource_dui_wnd.h"

class CEffectWnd : public CUseZipResourceDuiWnd {
public:
    // Posted to the owner; wParam is the chosen enhancement (1-3) or 0, lParam 0.
    static constexpr unsigned kMsgEffectChosen = 0x81FD;
    // Where the panel's top-left corner goes relative to the button's.
    static constexpr int kOffsetX = -100;
    static constexpr int kOffsetY = -126;

    // `owner` (the toolbar window) receives the reports and owns the window once shown.
    explicit CEffectWnd(QWidget* owner);

    QString GetWindowClassName() const override { return QStringLiteral("CEffectWnd"); }
    QString GetSkinFolder() const override { return QString(); }
    QString GetSkinFile() const override { return QStringLiteral("effect.xml"); }
    void InitWindow() override;
    void OnClick(skin::TNotifyUI& msg) override;
    qintptr OnKillFocus(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;

    // Creates the panel, puts its top-left corner at (button.left - 100, button.top - 126),
    // kept inside the screen's work area, then shows it and gives it the focus. `button` is in
    // screen coordinates.
    void ShowAt(const QRect& button);
    // That corner for a panel of `size` inside `workArea`: a toolbar docked at the top would
    // otherwise put the panel above the screen's top.
    static QPoint PanelTopLeft(const QRect& button, const QSize& size, const QRect& workArea);

private:
    QWidget* m_ownerWnd;
    skin::CMessageTarget m_owner;
};
