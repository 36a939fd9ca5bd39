#pragma once
// The menu bar: one button beside the caption buttons that opens the main menu under it.
#include "toolbar/toolbar_button.h"
#include "widgets/ui_event.h"
#include "widgets/widget_window.h"
#include "popup_dialog/main_menu.h"

#include <QPointer>

class WndMainMenubar : public CWidgetWindow, public CUIEventObserver {
public:
    static constexpr int kCmdMainMenu = 20012;

    WndMainMenubar();
    ~WndMainMenubar() override;

    // Command 20012: marks the button and opens a fresh main menu under this window.
    void ShowMainMenu();
    bool HasMenu() const { return m_menu != nullptr; }
    CMainMenu* GetMenu() const { return m_menu.data(); }
    wnd_main_toolbar::CToolbarButton2* GetButton() const;

    void OnItemClick(CWidgetItem* item) override;
    void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) override;
    void OnUIEvent(const CUIEventParam&) override {}

protected:
    bool event(QEvent* event) override;

private:
    void OnMenuClosed(qintptr command);
    void DeleteMenu();

    wnd_main_toolbar::CSpritePtr m_sprite;
    QPointer<CMainMenu> m_menu;
};
