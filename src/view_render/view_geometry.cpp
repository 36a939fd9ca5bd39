/*
 * Splits the zoomed picture on each axis into a centred destination and an excess that can be
 * scrolled; SetZoomedSize resets the scroll, so SetScroll must come after it.
 */
#include "view_render/view_geometry.h"

#include <algorithm>
#include <cmath>

void CViewGeometry::SetZoomedSize(int zw, int zh) {
    zoomed_width = zw;
    zoomed_height = zh;
    // Integer division truncates toward zero, so a picture larger than the view is centred too.
    const int left = (view_width - zw) / 2;
    const int top = (view_height - zh) / 2;
    destination = {std::max(0, left), std::max(0, top), std::min(view_width, left + zw),
                   std::min(view_height, top + zh)};
    if (destination.right < destination.left || destination.bottom < destination.top) destination = {};
    excess_width = std::max(0, zw - view_width);
    excess_height = std::max(0, zh - view_height);
    SetScroll(0, 0, 0, 0);
}

// A 1000 wide picture in an 800 wide view has excess 200: fx 500 under ax 400 gives left 100 and
// right 900, while fx 700 is clamped from 300 to 200.
void CViewGeometry::SetScroll(float fx, float fy, int ax, int ay) {
    scroll = {0, 0, zoomed_width, zoomed_height};
    if (excess_width > 0) {
        scroll.left = std::clamp(int(std::roundf(fx)) - ax, 0, excess_width);
        scroll.right = scroll.left + view_width;
    }
    if (excess_height > 0) {
        scroll.top = std::clamp(int(std::roundf(fy)) - ay, 0, excess_height);
        scroll.bottom = scroll.top + view_height;
    }
}
