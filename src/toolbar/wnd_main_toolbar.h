#pragma once
// The toolbar under (or above) the picture: the picture commands as sprite buttons. Clicks go
// to the main window's command table; the buttons follow the shown picture, the zoom and the
// folder list through the UI event bus. The toolbar also opens the picture-information and
// the enhancement windows next to their buttons.
#include "toolbar/toolbar_button.h"
#include "widgets/ui_event.h"
#include "widgets/widget_window.h"

#include <QRect>

#include <functional>
#include <memory>

class CCurrentFolderImage;
class WndMainToolbar;

namespace wnd_main_toolbar {

// Command ids of the buttons.
enum ToolbarCommand {
    kCmdInfo = 20000,
    kCmdLocation = 20001,
    kCmdActualSize = 20002,
    kCmdZoomIn = 20003,
    kCmdZoomOut = 20004,
    kCmdPrevious = 20005,
    kCmdNext = 20006,
    kCmdRotateLeft = 20007,
    kCmdRotateRight = 20008,
    kCmdDelete = 20009,
    kCmdResize = 20010,
    kCmdEnhance = 20011,
    kCmdFullScreen = 20013,
    kCmdConvert = 20014,
};
// Re-render the view after the enhancement changed.
constexpr int kCmdRerenderEffect = 21802;
// The enhancement window closed; wParam is the chosen enhancement (0 none).
constexpr unsigned kMsgEnhanceClosed = 0x81FD;

// Sprite cells of the actual-size button: it offers actual size at the fit ratio, and
// fitting while zoomed.
constexpr int kCellActualSize = 0;
constexpr int kCellFit = 12;

// The picture-information window as the toolbar drives it.
class IInfoWindow {
public:
    virtual ~IInfoWindow() = default;
    // Opens beside the button (screen coordinates).
    virtual void CreateAt(const QRect& button) = 0;
    virtual void MoveAt(const QRect& button) = 0;
};

// The enhancement window; it reports kMsgEnhanceClosed to the toolbar when it closes.
class IEnhanceWindow {
public:
    virtual ~IEnhanceWindow() = default;
    virtual void ShowAt(const QRect& button) = 0;
};

// Who makes those windows; until they are set, the buttons open nothing and stay inactive.
using InfoWindowFactory = std::function<std::unique_ptr<IInfoWindow>(WndMainToolbar& toolbar)>;
using EnhanceWindowFactory = std::function<std::unique_ptr<IEnhanceWindow>(WndMainToolbar& toolbar)>;
void SetInfoWindowFactory(InfoWindowFactory factory);
void SetEnhanceWindowFactory(EnhanceWindowFactory factory);

}  // namespace wnd_main_toolbar

class WndMainToolbar : public CWidgetWindow, public CUIEventObserver {
public:
    // The window's height; the main window gives it a band of 62.
    static constexpr int kHeight = 60;

    WndMainToolbar();
    ~WndMainToolbar() override;

    // Where the toolbar goes in the main window's client rectangle: a 60-pixel band 2 pixels
    // above the bottom when docked at the bottom, else 2 pixels below the 31-pixel caption strip.
    static CWidgetRect ToolbarRect(const CWidgetRect& client, bool dockBottom);
    // Moves the toolbar to its place by the `toolbar_dock` setting; an open information window
    // follows its button.
    void PlaceIn(const CWidgetRect& client);

    // The folder list that decides the previous and next buttons (both disabled without one).
    // It must outlive the toolbar or be replaced first.
    void SetFolderList(const CCurrentFolderImage* folderList) { m_folderList = folderList; }

    // Command 20000: opens or closes the picture-information window at its button.
    void ToggleInfoWindow();
    // Command 20011: switches an active enhancement off, or opens the enhancement window.
    void ToggleEnhance();
    // Moves an open information window to its button's place on screen (the main window
    // moved or changed size).
    void PlaceInfoWindow();
    void SetFullScreenTooltip(bool full);
    // Enables the buttons for the current picture (see the rules in the source).
    void UpdateButtons();
    // Previous and next by the folder list.
    void UpdateNavigation();
    // Flips the actual-size button between its two faces.
    void ToggleActualSizeButton();

    wnd_main_toolbar::CToolbarButton* FindButton(int id) const;
    // A button's rectangle in screen coordinates (empty when there is no such button).
    QRect ButtonScreenRect(int id) const;
    bool HasInfoWindow() const { return m_infoWindow != nullptr; }
    bool HasEnhanceWindow() const { return m_enhanceWindow != nullptr; }
    const wnd_main_toolbar::CSpritePtr& GetSprite() const { return m_sprite; }

    void OnItemClick(CWidgetItem* item) override;
    void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) override;
    void OnUIEvent(const CUIEventParam& event) override;

protected:
    bool event(QEvent* event) override;

private:
    void OnEnhanceClosed(int choice);
    void SetButtonTip(wnd_main_toolbar::CToolbarButton* button, int key);
    void EnableButton(int id, bool enabled);

    wnd_main_toolbar::CSpritePtr m_sprite;
    std::unique_ptr<wnd_main_toolbar::IInfoWindow> m_infoWindow;
    std::unique_ptr<wnd_main_toolbar::IEnhanceWindow> m_enhanceWindow;
    const CCurrentFolderImage* m_folderList = nullptr;
};
