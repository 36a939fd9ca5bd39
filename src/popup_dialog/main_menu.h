#pragma once
// The main menu under the menu-bar button, with the mouse-wheel sub-menu. It never runs a
// command: the chosen command id, or -1 when it closes without a choice, goes to its owner
// with kMsgMenuClosed, and the owner deletes it.
#include <QPointer>

#include "popup_dialog/use_zip_resource_dui_wnd.h"

class CMainMenu : public CUseZipResourceDuiWnd {
public:
    static constexpr int kWidth = 238;
    static constexpr int kHeight = 260;
    static constexpr int kSubMenuWidth = 144;

    explicit CMainMenu(skin::CMessageTarget owner);

    QString GetWindowClassName() const override { return QStringLiteral("CMainMenu"); }
    QString GetSkinFile() const override { return QStringLiteral("menu.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    qintptr HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;
    qintptr OnKillFocus(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;

    // Opens the menu for the button rectangle (screen coordinates) on the work area of its screen.
    void ShowAt(const QRect& button);
    void ShowAt(const QRect& button, const QRect& workArea);
    // Where the menu window goes for a button rectangle and a work area.
    static QRect PlaceMenu(const QRect& button, const QRect& workArea);

    bool IsSubMenuVisible() const;
    // The sub-menu's rectangle on screen (empty while hidden).
    QRect SubMenuRectOnScreen() const;

private:
    void ShowSubMenu();
    void HideSubMenu();
    void UpdateMask();
    void Report(int command);

    skin::CMessageTarget m_owner;
    QString m_checkImage = QStringLiteral("file='images/icon1.png' source='20,0,40,20' dest='12,8,32,28'");
    QRect m_workArea;
    bool m_reported = false;
};
