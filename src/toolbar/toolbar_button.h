#pragma once
// The sprite buttons of the toolbar and the menu bar, and the layouts that place them.
#include "image/obj_image.h"
#include "widgets/widget_item.h"
#include "widgets/widget_layout.h"

#include <QRect>
#include <QString>

#include <memory>

namespace wnd_main_toolbar {

// Button groups, kept in the item's user value.
enum ButtonGroup { kGroupLeft = 1, kGroupCentre = 2, kGroupRight = 4 };

// A sprite picture shared by the buttons of one window. On a high-density screen the
// double-size file is used; `scale` then is 2 and every cell is twice the button's size.
struct CSpritePicture {
    explicit CSpritePicture(QString name) : fileName(std::move(name)) {}
    // Reads the picture for a device pixel ratio; nothing when it is already loaded for it.
    // A missing picture leaves the image empty (the buttons then draw nothing).
    void LoadFor(qreal devicePixelRatio);

    QString fileName;
    FCObjImage image;
    int scale = 1;
    qreal loadedRatio = 0;  // 0: not read yet
};
using CSpritePtr = std::shared_ptr<CSpritePicture>;

// Draws column `cell` of a sprite in three rows: normal, hot / pressed / active, disabled.
class CToolbarButton : public CWidgetItem {
public:
    CToolbarButton(int id, CSpritePtr sprite, int cell, int group);
    void Draw(QPainter& dc) override;

    int GetCell() const { return m_cell; }
    void SetCell(int cell) { m_cell = cell; }
    // The sprite row for the current flags: 2 disabled, 1 hot, pressed or active, else 0.
    int CurrentRow() const;
    // The part of the sprite Draw uses, in the sprite's own pixels.
    QRect SourceRect() const;

private:
    CSpritePtr m_sprite;
    int m_cell;
};

// Draws one of four cells in a row: its own cell, 1 hot, 2 pressed or active, 3 disabled.
class CToolbarButton2 : public CWidgetItem {
public:
    CToolbarButton2(int id, CSpritePtr sprite, int cell, int group);
    void Draw(QPainter& dc) override;

    int GetCell() const { return m_cell; }
    int CurrentColumn() const;
    QRect SourceRect() const;

private:
    CSpritePtr m_sprite;
    int m_cell;
};

// The toolbar: 34 x 34 buttons on one line from y 13; the left group from x 10, the right
// group ending 10 from the right edge, and the centre group around the middle with the gaps
// that the position in the list gives. In a window too narrow for those gaps they close up,
// so that no button covers another.
class CToolbarButtonLayout : public CWidgetLayout {
public:
    static constexpr int kButtonSize = 34;
    static constexpr int kTop = 13;
    static constexpr int kMargin = 10;
    void Layout(CWidgetWindow& window, const CWidgetItemList& items) override;
};

// The menu bar: 30 x 30 buttons from the top, grouped like the toolbar's without gaps.
class CToolbarButtonLayout2 : public CWidgetLayout {
public:
    static constexpr int kButtonSize = 30;
    static constexpr int kMargin = 10;
    void Layout(CWidgetWindow& window, const CWidgetItemList& items) override;
};

}  // namespace wnd_main_toolbar
