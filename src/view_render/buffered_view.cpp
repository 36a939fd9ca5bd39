/*
 * Keeps a view's pixels in a 32-bit image and scrolls them in place, row by row, so the part that
 * stays visible need not be drawn again.
 */
#include "view_render/buffered_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace view_render {

CBufferedView::CBufferedView(int width, int height)
    : m_width(width), m_height(height), m_image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32) {}

void CBufferedView::Shift(int dx, int dy) {
    // A shift by the whole width or height leaves no overlap to keep, so nothing is moved.
    if (m_image.isNull() || std::abs(dx) >= m_width || std::abs(dy) >= m_height) return;
    const int bytesPerPixel = 4;
    const int count = (m_width - std::abs(dx)) * bytesPerPixel;
    // With width 10 and dx = -3, 7 pixels go from column 3 to column 0.
    const int srcX = std::max(0, -dx), dstX = std::max(0, dx);
    // Rows are moved in the order that never overwrites a row before it was read.
    auto moveRow = [&](int y) {
        const uchar* src = m_image.constScanLine(y - dy) + srcX * bytesPerPixel;
        uchar* dst = m_image.scanLine(y) + dstX * bytesPerPixel;
        // With dy = 0 source and destination overlap in one row, which memcpy would not allow.
        std::memmove(dst, src, size_t(count));
    };
    if (dy > 0)
        for (int y = m_height - 1; y >= dy; --y) moveRow(y);
    else
        for (int y = 0; y < m_height + dy; ++y) moveRow(y);
}

}  // namespace view_render
