/*
 * Keeps the toolbar's buttons in step with the current picture, the zoom and the folder list, and
 * turns clicks into main commands. State comes in through OnUIEvent, which enables buttons or
 * swaps the actual-size face; clicks go out through PostMainCommand. The info and enhancement
 * windows are made by factories set from outside, and each is held here while it exists. The fit
 * flag and the chosen effect live in CAppConfig, so a method that changes a button's face or
 * active state must change the matching setting too.
 */
#include "toolbar/wnd_main_toolbar.h"

#include "app_config.h"
#include "decode/current_image_state.h"
#include "folder/current_folder_image.h"
#include "integration/usage_stats.h"
#include "lang/language.h"
#include "mainwnd/main_command.h"
#include "platform/skin/skin_common.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>

using namespace wnd_main_toolbar;

namespace wnd_main_toolbar {
namespace {

// Held in a function so that it exists whenever the setter first runs, even during static
// initialization. ToggleInfoWindow() tests it before calling it.
InfoWindowFactory& InfoFactory() {
    static InfoWindowFactory factory;
    return factory;
}
EnhanceWindowFactory& EnhanceFactory() {
    static EnhanceWindowFactory factory;
    return factory;
}

// One button: its command id, sprite column, tooltip key and layout group. CToolbarButtonLayout
// counts positions over the whole list, side groups included: info and location, at 11 and 12,
// each add 12 to the centre cursor, so convert at 13 follows a gap of 24. Moving or inserting an
// entry shifts these gaps.
struct ButtonEntry {
    int id;
    int cell;
    int tipKey;
    int group;
};

// List order decides the layout.
constexpr ButtonEntry kButtons[] = {
    {kCmdActualSize, kCellActualSize, 3, kGroupCentre},
    {kCmdResize, 8, 12, kGroupCentre},
    {kCmdZoomIn, 1, 5, kGroupCentre},
    {kCmdZoomOut, 2, 6, kGroupCentre},
    {kCmdPrevious, 3, 7, kGroupCentre},
    {kCmdNext, 4, 8, kGroupCentre},
    {kCmdRotateLeft, 5, 9, kGroupCentre},
    {kCmdRotateRight, 6, 10, kGroupCentre},
    {kCmdDelete, 7, 11, kGroupCentre},
    {kCmdEnhance, 9, 13, kGroupCentre},
    {kCmdInfo, 10, 1, kGroupRight},
    {kCmdLocation, 11, 2, kGroupLeft},
    {kCmdConvert, 13, 18, kGroupCentre},
};

QString ToolbarText(int key) { return GetLanguageText(QStringLiteral("TOOLBAR"), QString::number(key)); }

}  // namespace

void SetInfoWindowFactory(InfoWindowFactory factory) { InfoFactory() = std::move(factory); }
void SetEnhanceWindowFactory(EnhanceWindowFactory factory) { EnhanceFactory() = std::move(factory); }

}  // namespace wnd_main_toolbar

WndMainToolbar::WndMainToolbar() : m_sprite(std::make_shared<CSpritePicture>(QStringLiteral("toolbar.png"))) {
    m_sprite->LoadFor(devicePixelRatioF());
    for (const ButtonEntry& desc : kButtons) {
        auto* button = new CToolbarButton(desc.id, m_sprite, desc.cell, desc.group);
        button->SetToolTipText(ToolbarText(desc.tipKey));
        AddItem(button);
    }
    // Stays off until UpdateButtons() finds a decoded picture.
    EnableButton(kCmdEnhance, false);
    SetLayout(new CToolbarButtonLayout);
}

WndMainToolbar::~WndMainToolbar() = default;

// Docked, the bar is 60 high and ends 2 above the client's bottom: a client from 0 to 700 gives
// 638 to 698. Otherwise it starts 33 below the top.
CWidgetRect WndMainToolbar::ToolbarRect(const CWidgetRect& client, bool dockBottom) {
    if (dockBottom) return CWidgetRect(client.left, client.bottom - 62, client.right, client.bottom - 2);
    return CWidgetRect(client.left, client.top + 33, client.right, client.top + 33 + kHeight);
}

void WndMainToolbar::PlaceIn(const CWidgetRect& client) {
    setGeometry(ToolbarRect(client, CAppConfig::Instance().toolbar_dock).ToQRect());
    // Must follow setGeometry: the info window is placed from the button's screen position, which
    // moves with the bar.
    PlaceInfoWindow();
}

CToolbarButton* WndMainToolbar::FindButton(int id) const { return dynamic_cast<CToolbarButton*>(FindItem(id)); }

QRect WndMainToolbar::ButtonScreenRect(int id) const {
    const CWidgetItem* item = FindItem(id);
    if (!item) return QRect();
    const QRect local = item->GetRect().ToQRect();
    return QRect(mapToGlobal(local.topLeft()), local.size());
}

void WndMainToolbar::EnableButton(int id, bool enabled) {
    if (CWidgetItem* item = FindItem(id)) item->SetEnabled(enabled);
}

void WndMainToolbar::SetButtonTip(CToolbarButton* button, int key) { button->SetToolTipText(ToolbarText(key)); }

void WndMainToolbar::OnItemClick(CWidgetItem* item) {
    if (!item) return;
    // The face changes at once, before the command is handled. The zoom event that may follow
    // compares faces first, so it does not flip it back.
    if (item->GetId() == kCmdActualSize) ToggleActualSizeButton();
    PostMainCommand(this, item->GetId());
}

void WndMainToolbar::OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) {
    // The screen may have changed under the window: take the sprite that suits it.
    m_sprite->LoadFor(devicePixelRatioF());
    QColor back = CAppConfig::Instance().canvas_back_color;
    // A translucent setting would let earlier painting show through.
    back.setAlpha(255);
    dc.fillRect(QRect(left, top, right - left, bottom - top), back);
}

void WndMainToolbar::OnUIEvent(const CUIEventParam& event) {
    const int type = event.GetEventType();
    if (type == CUIEventViewImageChanged::EventType()) {
        UpdateButtons();
    } else if (type == CUIEventViewZoomChanged::EventType()) {
        const auto& zoom = static_cast<const CUIEventViewZoomChanged&>(event);
        // The face shows what a click would do, so any ratio other than the fit ratio asks for the
        // fit face. With a fit ratio of 0.4, zooming to 1.0 asks for kCellFit, and a further zoom
        // to 2.0 changes nothing.
        const int wanted = zoom.GetRatio() != zoom.GetFitRatio() ? kCellFit : kCellActualSize;
        CToolbarButton* button = FindButton(kCmdActualSize);
        if (button && button->GetCell() != wanted) ToggleActualSizeButton();
    } else if (type == CUIEventFolderImageCollected::EventType()) {
        UpdateNavigation();
        update();
    }
}

void WndMainToolbar::ToggleActualSizeButton() {
    CToolbarButton* button = FindButton(kCmdActualSize);
    if (!button) return;
    // The fit flag goes with the face: the context menu names its actual-size row by it.
    if (button->GetCell() == kCellActualSize) {
        button->SetCell(kCellFit);
        SetButtonTip(button, 4);
        CAppConfig::Instance().fit_flag = false;
    } else {
        button->SetCell(kCellActualSize);
        SetButtonTip(button, 3);
        CAppConfig::Instance().fit_flag = true;
    }
    ResetToolTips();
    update();
}

void WndMainToolbar::UpdateButtons() {
    const CCurrentImageState& state = CCurrentImageState::Instance();
    const CWICImageLoaderPtr& picture = state.GetPicture();
    // Guards each use of picture below, which is null when nothing was decoded.
    const bool decoded = picture != nullptr;

    EnableButton(kCmdLocation, decoded && !picture->metadata().location.isEmpty());
    CAppConfig::Instance().fit_flag = true;  // a new picture is shown fitted
    if (CToolbarButton* button = FindButton(kCmdActualSize)) {
        button->SetCell(kCellActualSize);
        SetButtonTip(button, 3);
        button->SetEnabled(decoded);
    }
    const bool rotatable = decoded && !picture->IsAnimated();
    EnableButton(kCmdRotateLeft, rotatable);
    EnableButton(kCmdRotateRight, rotatable);
    UpdateNavigation();
    for (int id : {kCmdZoomIn, kCmdZoomOut, kCmdResize, kCmdEnhance, kCmdInfo, kCmdConvert}) EnableButton(id, decoded);
    // Depends on the file and not on decoding, so a damaged picture that is still on disk can be
    // deleted.
    EnableButton(kCmdDelete, !state.GetPath().isEmpty() && QFileInfo::exists(state.GetPath()));
    ResetToolTips();
    update();
}

// Without a folder list both buttons are disabled.
void WndMainToolbar::UpdateNavigation() {
    EnableButton(kCmdPrevious, m_folderList && m_folderList->CanMove(-1));
    EnableButton(kCmdNext, m_folderList && m_folderList->CanMove(1));
}

void WndMainToolbar::ToggleInfoWindow() {
    CToolbarButton* button = FindButton(kCmdInfo);
    if (m_infoWindow) {
        if (button) button->SetActive(false);
        m_infoWindow.reset();
    } else if (InfoFactory()) {
        // The factory may return null; the button then stays inactive.
        m_infoWindow = InfoFactory()(*this);
        if (m_infoWindow) {
            if (button) button->SetActive(true);
            m_infoWindow->CreateAt(ButtonScreenRect(kCmdInfo));
        }
    }
    // Without a window to open the button stays as it is: active only while one is open.
    update();
}

void WndMainToolbar::PlaceInfoWindow() {
    if (m_infoWindow) m_infoWindow->MoveAt(ButtonScreenRect(kCmdInfo));
}

// An active button means a window was opened or an effect is on, so a click then clears the effect
// and renders again; otherwise a click opens a new window. Both ways count as a use of the
// feature.
void WndMainToolbar::ToggleEnhance() {
    CToolbarButton* button = FindButton(kCmdEnhance);
    if (button && button->IsActive()) {
        CAppConfig::Instance().current_effect = 0;
        button->SetActive(false);
        PostMainCommand(this, kCmdRerenderEffect);
    } else if (EnhanceFactory()) {
        // A window still open from before (its enhancement switched off meanwhile) gives way,
        // and a close report it may have queued must not be taken for the new window's.
        if (m_enhanceWindow) {
            m_enhanceWindow.reset();
            // Runs after the reset so that a report queued while the old window is destroyed goes
            // too. It drops every pending CWindowMessageEvent for this toolbar, whatever its
            // message.
            QCoreApplication::removePostedEvents(this, skin::CWindowMessageEvent::EventType());
        }
        m_enhanceWindow = EnhanceFactory()(*this);
        if (m_enhanceWindow) {
            m_enhanceWindow->ShowAt(ButtonScreenRect(kCmdEnhance));
            if (button) button->SetActive(true);
        }
    }
    update();
    ReportFeature(QStringLiteral("enhance"));
}

// Takes the window's final choice, where 0 means no effect: the button goes inactive and no new
// rendering is asked for. A report that arrives when no window is held is ignored, so it cannot
// overwrite the current effect.
void WndMainToolbar::OnEnhanceClosed(int choice) {
    if (!m_enhanceWindow) return;
    CAppConfig::Instance().current_effect = choice;
    if (CToolbarButton* button = FindButton(kCmdEnhance)) button->SetActive(choice != 0);
    if (choice != 0) PostMainCommand(this, kCmdRerenderEffect);
    m_enhanceWindow.reset();
    update();
}

void WndMainToolbar::SetFullScreenTooltip(bool full) {
    if (CWidgetItem* item = FindItem(kCmdFullScreen)) item->SetToolTipText(ToolbarText(full ? 16 : 15));
    ResetToolTips();
}

bool WndMainToolbar::event(QEvent* event) {
    if (event->type() == skin::CWindowMessageEvent::EventType()) {
        const auto* message = static_cast<const skin::CWindowMessageEvent*>(event);
        if (message->message == kMsgEnhanceClosed) {
            // wParam carries the chosen effect. Other messages go on to the base class.
            OnEnhanceClosed(int(message->wParam));
            return true;
        }
    }
    return CWidgetWindow::event(event);
}
