#pragma once
// The lightweight items of a CWidgetWindow: rectangles in the window's client coordinates
// that draw themselves, react to the mouse and carry a tooltip. The window owns them.
#include "image/obj_image.h"
#include "widgets/widget_rect.h"

#include <QString>

#include <cstdint>

class QPainter;
class QWidget;
class CToolTipCtrl;

class CWidgetItem {
public:
    enum Flag : std::uint32_t {
        FLAG_HOT = 1u << 0,      // the mouse is over it
        FLAG_PRESSED = 1u << 1,  // the left button went down on it and is still held
        FLAG_VISIBLE = 1u << 2,
        FLAG_ENABLED = 1u << 3,
        FLAG_ACTIVE = 1u << 4,   // toggled on (a button whose window or mode is open)
    };

    explicit CWidgetItem(int id) : m_id(id) {}
    CWidgetItem(const CWidgetItem&) = delete;
    CWidgetItem& operator=(const CWidgetItem&) = delete;
    virtual ~CWidgetItem() = default;

    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    // Draws with the painter's origin at the item's top-left corner.
    virtual void Draw(QPainter& dc) = 0;
    // Registers the item's tooltip with the window's tooltip control; nothing when the
    // text is empty.
    virtual void AddToolTip(CToolTipCtrl& toolTip, QWidget* window, int toolId);

    int GetId() const { return m_id; }
    int GetUserValue() const { return m_userValue; }
    void SetUserValue(int value) { m_userValue = value; }

    std::uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(Flag flag) const { return (m_flags & flag) != 0; }
    void SetFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~std::uint32_t(flag)); }
    bool IsHot() const { return HasFlag(FLAG_HOT); }
    bool IsPressed() const { return HasFlag(FLAG_PRESSED); }
    bool IsVisible() const { return HasFlag(FLAG_VISIBLE); }
    bool IsEnabled() const { return HasFlag(FLAG_ENABLED); }
    bool IsActive() const { return HasFlag(FLAG_ACTIVE); }
    void SetHot(bool on) { SetFlag(FLAG_HOT, on); }
    void SetPressed(bool on) { SetFlag(FLAG_PRESSED, on); }
    void SetVisible(bool on) { SetFlag(FLAG_VISIBLE, on); }
    void SetEnabled(bool on) { SetFlag(FLAG_ENABLED, on); }
    void SetActive(bool on) { SetFlag(FLAG_ACTIVE, on); }

    const CWidgetRect& GetRect() const { return m_rect; }
    void SetRect(const CWidgetRect& rect) { m_rect = rect; }
    int Width() const { return m_rect.Width(); }
    int Height() const { return m_rect.Height(); }

    const QString& GetToolTipText() const { return m_tooltip; }
    void SetToolTipText(const QString& text) { m_tooltip = text; }

private:
    int m_id;
    int m_userValue = 0;
    std::uint32_t m_flags = FLAG_VISIBLE | FLAG_ENABLED;
    CWidgetRect m_rect;
    QString m_tooltip;
};

namespace widget_window {

// A picture stretched over the whole item.
class CWidgetItemImage : public CWidgetItem {
public:
    explicit CWidgetItemImage(int id) : CWidgetItem(id) {}
    void Draw(QPainter& dc) override;
    FCObjImage& GetImage() { return m_image; }
    const FCObjImage& GetImage() const { return m_image; }

protected:
    FCObjImage m_image;
};

// A horizontal strip of three equal cells: normal, hot, pressed.
class CWidgetItemBitmapButton : public CWidgetItem {
public:
    explicit CWidgetItemBitmapButton(int id) : CWidgetItem(id) {}
    void Draw(QPainter& dc) override;
    FCObjImage& GetImage() { return m_image; }
    const FCObjImage& GetImage() const { return m_image; }
    // The cell Draw uses for the current flags: 2 pressed, 1 hot, 0 otherwise.
    int CurrentCell() const { return IsPressed() ? 2 : (IsHot() ? 1 : 0); }

protected:
    FCObjImage m_image;
};

}  // namespace widget_window
