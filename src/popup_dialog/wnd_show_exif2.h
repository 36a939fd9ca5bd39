#pragma once
// The picture-information window: a modeless pop-up beside the toolbar's information button
// that lists the current picture's file properties and camera values (skin "imginfo.xml").
// It keeps no state besides its controls: every row is recomputed from the current picture
// on each update, and it rewrites them whenever the shown picture changes. It never closes
// itself: the close box, Escape and the desktop's close call the close request, and its owner
// (the toolbar's toggle) destroys it. Window thread only.
#include <QRect>

#include <functional>

#include "popup_dialog/use_zip_resource_dui_wnd.h"
#include "widgets/ui_event.h"

class QKeyEvent;

class WndShowExif2 : public CUseZipResourceDuiWnd, public CUIEventObserver {
public:
    // Asked to close (close box, Escape, the desktop's close).
    using CloseRequest = std::function<void()>;
    // A key the window does not use itself; true when it was taken (the main window's keys).
    using KeyHandler = std::function<bool(const QKeyEvent& key)>;

    // `owner` (the main window) owns the window once created; it may be null.
    explicit WndShowExif2(QWidget* owner);
    ~WndShowExif2() override;

    QString GetWindowClassName() const override { return QStringLiteral("WndShowExif2"); }
    QString GetSkinFile() const override { return QStringLiteral("imginfo.xml"); }
    void InitWindow() override;
    void OnClick(skin::TNotifyUI& msg) override;
    void OnUIEvent(const CUIEventParam& event) override;

    void SetCloseRequest(CloseRequest request) { m_closeRequest = std::move(request); }
    void SetKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

    // Creates the window (the init hook fills the rows), places it at `button` (the
    // information button's rectangle on screen), shows it and gives it the focus.
    void CreateAt(const QRect& button);
    // Places it again for the button's new rectangle, without raising or activating it.
    void MoveAt(const QRect& button);
    // Sets all nineteen rows from the current picture.
    void UpdateInfo();

protected:
    bool event(QEvent* e) override;
    void OnCloseRequest() override;

private:
    QPoint PlacementFor(const QRect& button) const;

    QWidget* m_ownerWnd;
    CloseRequest m_closeRequest;
    KeyHandler m_keyHandler;
};
