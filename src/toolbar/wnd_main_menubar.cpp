/*
 * Runs one menu button and the life of the menu it opens. A click only posts the button's command;
 * ShowMainMenu then builds a new menu, and the menu's end comes back as a queued window message
 * that event() hands to OnMenuClosed. The button stays active from the opening until that report.
 */
#include "toolbar/wnd_main_menubar.h"

#include "lang/language.h"
#include "mainwnd/main_command.h"
#include "platform/skin/skin_common.h"
#include "popup_dialog/main_menu.h"
#include "popup_dialog/menu_commands.h"

#include <QCoreApplication>
#include <QPainter>

using namespace wnd_main_toolbar;

namespace {
const QColor kMenubarBack(0x27, 0x27, 0x27);
}

WndMainMenubar::WndMainMenubar() : m_sprite(std::make_shared<CSpritePicture>(QStringLiteral("wnd_menu.png"))) {
    m_sprite->LoadFor(devicePixelRatioF());
    auto* button = new CToolbarButton2(kCmdMainMenu, m_sprite, 0, kGroupCentre);
    button->SetToolTipText(GetLanguageText(QStringLiteral("TOOLBAR"), QStringLiteral("17")));
    AddItem(button);
    SetLayout(new CToolbarButtonLayout2);
}

WndMainMenubar::~WndMainMenubar() { DeleteMenu(); }

void WndMainMenubar::DeleteMenu() {
    // The menu window may hang below the main window, which can delete it first.
    delete m_menu.data();
    m_menu.clear();
}

CToolbarButton2* WndMainMenubar::GetButton() const { return dynamic_cast<CToolbarButton2*>(FindItem(kCmdMainMenu)); }

void WndMainMenubar::OnItemClick(CWidgetItem* item) {
    if (item) PostMainCommand(this, item->GetId());
}

void WndMainMenubar::OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) {
    m_sprite->LoadFor(devicePixelRatioF());
    dc.fillRect(QRect(left, top, right - left, bottom - top), kMenubarBack);
}

void WndMainMenubar::ShowMainMenu() {
    if (CWidgetItem* button = FindItem(kCmdMainMenu)) button->SetActive(true);
    DeleteMenu();
    // A close report of the menu just replaced may still be queued; it must not close the new one.
    QCoreApplication::removePostedEvents(this, skin::CWindowMessageEvent::EventType());
    m_menu = new CMainMenu(this);
    // The anchor is this whole window's rectangle in screen coordinates, not the button's alone.
    m_menu->ShowAt(QRect(mapToGlobal(QPoint(0, 0)), size()));
    update();
}

void WndMainMenubar::OnMenuClosed(qintptr command) {
    // A report that arrives when the menu is already gone is dropped, its choice included.
    if (!m_menu) return;
    // Only the low 16 bits are taken as the command id: 0x00014E2C gives 0x4E2C, which is 20012.
    if (command != popup_dialog::kCmdNoChoice) PostMainCommand(this, int(command & 0xFFFF));
    if (CWidgetItem* button = FindItem(kCmdMainMenu)) button->SetActive(false);
    DeleteMenu();
    update();
}

bool WndMainMenubar::event(QEvent* event) {
    if (event->type() == skin::CWindowMessageEvent::EventType()) {
        const auto* message = static_cast<const skin::CWindowMessageEvent*>(event);
        if (message->message == popup_dialog::kMsgMenuClosed) {
            OnMenuClosed(message->wParam);
            // Window messages with another number are not consumed here and go on to the base
            // class.
            return true;
        }
    }
    return CWidgetWindow::event(event);
}
