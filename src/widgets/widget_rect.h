#pragma once
// A rectangle as the widget layer speaks of it: left, top, right, bottom, with right and
// bottom outside (a point is inside when left <= x < right and top <= y < bottom).
// QRect's right() and bottom() are the last pixel inside, which is why we do not use it
// for item rectangles.
#include <QRect>

struct CWidgetRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CWidgetRect() = default;
    constexpr CWidgetRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    static CWidgetRect FromQRect(const QRect& r) {
        return CWidgetRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
    }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool PtInRect(int x, int y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    // Both non-empty and sharing at least one pixel.
    constexpr bool Intersects(const CWidgetRect& o) const {
        return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom &&
               o.top < bottom;
    }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    constexpr bool operator==(const CWidgetRect&) const = default;
};
