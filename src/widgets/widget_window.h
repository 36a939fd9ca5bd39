#pragma once
// A child window whose content is a list of widget items: it paints them double-buffered
// over the update rectangle only, tracks which item is under the mouse (hot), keeps the
// pressed item while the left button is held, reports a click only when the button goes up
// over the item it went down on, and gives every item its own tooltip.
//
// Painting order is list order (later items over earlier ones); hit-testing prefers the
// earlier item where items overlap.
//
// The press: the left button going down on the window calls OnLButtonDown, which (in the
// base) marks the item pressed and takes the mouse capture. While captured, mouse moves go to
// OnCaptureMouseMove instead of hover tracking, and the capture ends either with the left
// button going up (OnCaptureLButtonUp) or by being lost (OnCaptureLost: the window was
// hidden, disabled or deactivated, ReleaseCapture was called, or a move arrived with the
// button no longer held). Subclasses that drag take the capture with SetCapture and
// override the three handlers.
#include "widgets/tool_tip_ctrl.h"
#include "widgets/track_mouse_hover.h"
#include "widgets/widget_item.h"
#include "widgets/widget_layout.h"
#include "widgets/widget_rect.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

class CWidgetWindow : public QWidget, public FCTrackMouseHover {
public:
    // The point UpdateHover is given when the mouse left the window: outside every item.
    static constexpr int kOutsidePoint = -65535;
    // The first tooltip tool id; every visible item takes the next one.
    static constexpr int kFirstToolId = 100;

    CWidgetWindow();
    ~CWidgetWindow() override;

    // Makes this a visible child of `parent` at `rect` (client coordinates of the parent),
    // reachable with the tab key.
    bool Create(QWidget* parent, const CWidgetRect& rect);

    virtual void Relayout();
    virtual void CreateToolTip();
    virtual void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom);
    // Non-zero ends the press at once; OnLButtonDown then returns it.
    virtual int OnItemPressed(CWidgetItem* item);
    // Base: a click when the button went up inside the capture over the same item.
    virtual void OnItemReleased(CWidgetItem* item, int x, int y, bool inside);
    virtual void OnItemClick(CWidgetItem* item);
    virtual int OnLButtonDown(int x, int y);
    // Base: OnLButtonDown.
    virtual int OnLButtonDblClk(int x, int y);
    // Capture handlers (see above). Base: the pressed item's hot bit follows the mouse; the
    // button going up finishes the press with inside = true, a lost capture with false.
    virtual void OnCaptureMouseMove(int x, int y);
    virtual void OnCaptureLButtonUp(int x, int y);
    virtual void OnCaptureLost(int x, int y);

    // Hot item tracking: clears the hover of the old hot item and sets the one under the
    // point; only the two rectangles are repainted.
    void OnMouseLeave() override;
    void UpdateHover(int x, int y);

    // index -1 appends, 0..count inserts before that position; any other index deletes the
    // item instead. The window owns what it is given.
    void AddItem(CWidgetItem* item, int index = -1);
    CWidgetItem* FindItem(int id) const;
    // Removes and deletes the first item with that id; nothing when there is none.
    void RemoveItem(int id);
    // The first visible and enabled item in list order that holds the point, or null.
    CWidgetItem* HitTest(int x, int y) const;
    const CWidgetItemList& GetItems() const { return m_items; }

    void SetLayout(CWidgetLayout* layout);
    CWidgetLayout* GetLayout() const { return m_layout.get(); }

    // Drops the tooltip tools and registers those of the visible items again, tool ids from
    // kFirstToolId up, one per visible item whether or not it has a text.
    void ResetToolTips();
    CToolTipCtrl& GetToolTipCtrl() { return m_toolTip; }
    const CToolTipCtrl& GetToolTipCtrl() const { return m_toolTip; }

    // The font painting starts with; without one the shared default font is used.
    void SetWidgetFont(const QFont& font) { m_font = font; }
    void ClearWidgetFont() { m_font.reset(); }
    const QFont& GetPaintFont() const;
    // The system's menu font face at 9 points, made once per process.
    static const QFont& GetDefaultFont();

    CWidgetRect GetClientRect() const { return CWidgetRect(0, 0, width(), height()); }
    void InvalidateRect(const CWidgetRect& rect) { update(rect.ToQRect()); }

    void SetCapture();
    // Ends a capture that the button going up has not ended: OnCaptureLost follows.
    void ReleaseCapture();
    bool HasCapture() const { return m_captured; }
    CWidgetItem* GetPressedItem() const { return m_pressedItem; }

    // The double-buffered paint of one update rectangle onto `target`: every device pixel the
    // rectangle touches is composed in the back buffer (at the window's device pixel ratio)
    // and copied in one go. OnDrawBackground is given the logical rectangle that covers those
    // pixels, which at a fractional ratio may reach a pixel past the window's logical size.
    // False when the rectangle is empty or the buffer cannot be had (nothing is painted).
    bool PaintUpdateRect(QPainter& target, const QRect& update);
    // The device pixels a logical rectangle touches at a device pixel ratio.
    static QRect DeviceRect(const QRect& logical, qreal ratio);
    // The back buffer of the last paint (window size in device pixels).
    const QImage& GetBackBuffer() const { return m_backBuffer; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool PrepareBackBuffer();
    void FinishPress(int x, int y, bool inside);
    void LoseCapture();
    bool Contains(const CWidgetItem* item) const;

    CToolTipCtrl m_toolTip;
    std::unique_ptr<CWidgetLayout> m_layout;
    CWidgetItemList m_items;
    std::optional<QFont> m_font;

    QImage m_backBuffer;
    bool m_captured = false;
    CWidgetItem* m_pressedItem = nullptr;
    bool m_pressing = false;  // a press started by the base OnLButtonDown is in progress
    int m_lastX = 0;
    int m_lastY = 0;
};
