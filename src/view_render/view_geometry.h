#pragma once
// Where the zoomed picture sits in the view: centred where it fits, scrolled where it does not.
#include <QRect>

// Rectangles are kept as left, top, right, bottom with right and bottom exclusive.
struct ViewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ViewRect&) const = default;
};

class CViewGeometry {
public:
    CViewGeometry(int viewWidth, int viewHeight) : view_width(viewWidth), view_height(viewHeight) {}

    void SetZoomedSize(int zw, int zh);
    // Places the zoomed-picture point (fx, fy) under the view point (ax, ay).
    void SetScroll(float fx, float fy, int ax, int ay);
    // Top-left of the whole zoomed picture in view coordinates.
    int OriginX() const { return excess_width > 0 ? -scroll.left : destination.left; }
    int OriginY() const { return excess_height > 0 ? -scroll.top : destination.top; }

    int view_width = 0;
    int view_height = 0;
    int zoomed_width = 0;
    int zoomed_height = 0;
    ViewRect destination;
    int excess_width = 0;
    int excess_height = 0;
    ViewRect scroll;
};
