#include "toolbar/toolbar_button.h"

#include "image/resource_picture.h"
#include "widgets/picture_cell.h"
#include "widgets/widget_window.h"

#include <QPainter>

#include <algorithm>
#include <climits>

namespace wnd_main_toolbar {

void CSpritePicture::LoadFor(qreal devicePixelRatio) {
    // Only the choice between the plain and the double-size file matters.
    const qreal wanted = devicePixelRatio > 1.0 ? 2.0 : 1.0;
    if (loadedRatio == wanted) return;
    loadedRatio = wanted;
    LoadResourcePicture(fileName, image, true, wanted, &scale);
}

namespace {

void DrawCell(const CSpritePtr& sprite, QPainter& dc, const QRect& source, int w, int h) {
    if (!sprite || !sprite->image.IsValid()) return;
    DrawPictureCell(dc, sprite->image, source, QRect(0, 0, w, h));
}

int ScaleOf(const CSpritePtr& sprite) { return sprite ? sprite->scale : 1; }

}  // namespace

CToolbarButton::CToolbarButton(int id, CSpritePtr sprite, int cell, int group)
    : CWidgetItem(id), m_sprite(std::move(sprite)), m_cell(cell) {
    SetUserValue(group);
}

int CToolbarButton::CurrentRow() const {
    if (!IsEnabled()) return 2;
    if (IsHot() || IsPressed() || IsActive()) return 1;
    return 0;
}

QRect CToolbarButton::SourceRect() const {
    const int s = ScaleOf(m_sprite);
    const int w = Width() * s;
    const int h = Height() * s;
    return QRect(m_cell * w, CurrentRow() * h, w, h);
}

void CToolbarButton::Draw(QPainter& dc) { DrawCell(m_sprite, dc, SourceRect(), Width(), Height()); }

CToolbarButton2::CToolbarButton2(int id, CSpritePtr sprite, int cell, int group)
    : CWidgetItem(id), m_sprite(std::move(sprite)), m_cell(cell) {
    SetUserValue(group);
}

int CToolbarButton2::CurrentColumn() const {
    if (!IsEnabled()) return 3;
    if (IsPressed() || IsActive()) return 2;
    if (IsHot()) return 1;
    return m_cell;
}

QRect CToolbarButton2::SourceRect() const {
    const int s = ScaleOf(m_sprite);
    const int w = Width() * s;
    const int h = Height() * s;
    return QRect(CurrentColumn() * w, 0, w, h);
}

void CToolbarButton2::Draw(QPainter& dc) { DrawCell(m_sprite, dc, SourceRect(), Width(), Height()); }

namespace {

struct Cursors {
    int left;
    int centre;
    int right;
    int& For(int group) { return group == kGroupLeft ? left : (group == kGroupRight ? right : centre); }
};

int CountGroup(const CWidgetItemList& items, int group) {
    int n = 0;
    for (const CWidgetItem* item : items)
        if (item->GetUserValue() == group) ++n;
    return n;
}

// A window narrower than the line with its gaps (a small screen at a large scale factor): the
// centre group's gaps close up evenly until the group fits between the side groups, centred
// there; where even its buttons alone do not fit they stand side by side from the left group on.
void CloseUpCentreLine(const CWidgetItemList& items, int lo, int hi, int buttonSize) {
    int first = INT_MAX, last = INT_MIN, count = 0;
    for (const CWidgetItem* item : items) {
        if (item->GetUserValue() != kGroupCentre) continue;
        first = std::min(first, item->GetRect().left);
        last = std::max(last, item->GetRect().right);
        ++count;
    }
    if (count == 0 || (first >= lo && last <= hi)) return;
    const int buttons = count * buttonSize;
    const int gaps = last - first - buttons;
    const int kept = std::clamp(hi - lo - buttons, 0, gaps);
    const int start = lo + std::max(0, (hi - lo - buttons - kept) / 2);
    int index = 0;
    for (CWidgetItem* item : items) {
        if (item->GetUserValue() != kGroupCentre) continue;
        const CWidgetRect r = item->GetRect();
        const int gapsBefore = r.left - first - index * buttonSize;
        const int left = start + index * buttonSize + (gaps > 0 ? gapsBefore * kept / gaps : 0);
        item->SetRect(CWidgetRect(left, r.top, left + r.Width(), r.bottom));
        ++index;
    }
}

}  // namespace

void CToolbarButtonLayout::Layout(CWidgetWindow& window, const CWidgetItemList& items) {
    const CWidgetRect client = window.GetClientRect();
    const int nc = CountGroup(items, kGroupCentre);
    const int nr = CountGroup(items, kGroupRight);
    Cursors c{kMargin, (client.right - kButtonSize * nc - client.left) / 2,
              client.right - kButtonSize * nr - kMargin};
    int k = 0;
    for (CWidgetItem* item : items) {
        ++k;
        // The centre cursor moves for every button, whatever its group: the first one pulls
        // the line left, the gaps between the others open it up, and the last one (format
        // conversion) sits right after the gap the two side buttons left.
        if (k == 1)
            c.centre -= 65;
        else if (k != 13)
            c.centre += 12;
        int& cursor = c.For(item->GetUserValue());
        item->SetRect(CWidgetRect(cursor, kTop, cursor + kButtonSize, kTop + kButtonSize));
        cursor += kButtonSize;
    }
    CloseUpCentreLine(items, c.left, client.right - kButtonSize * nr - kMargin, kButtonSize);
}

void CToolbarButtonLayout2::Layout(CWidgetWindow& window, const CWidgetItemList& items) {
    const CWidgetRect client = window.GetClientRect();
    const int nc = CountGroup(items, kGroupCentre);
    const int nr = CountGroup(items, kGroupRight);
    Cursors c{kMargin, (client.right - kButtonSize * nc - client.left) / 2,
              client.right - kButtonSize * nr - kMargin};
    for (CWidgetItem* item : items) {
        int& cursor = c.For(item->GetUserValue());
        item->SetRect(CWidgetRect(cursor, 0, cursor + kButtonSize, kButtonSize));
        cursor += kButtonSize;
    }
}

}  // namespace wnd_main_toolbar
