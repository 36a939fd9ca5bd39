/*
 * Supplies the default row loop of pixel effects and the mirror, which swaps pixels in place
 * within a row.
 */
#include "image/image_effect.h"

#include "image/obj_image.h"

#include <cstring>
#include <utility>

bool FCImageEffect::CanProcess(const FCObjImage& image) { return image.ColorBits() >= 24; }

void FCImageEffect::DoRow(FCObjImage& image, int y, std::uint8_t* row) {
    const std::size_t step = std::size_t(image.ColorBits() / 8);
    const int width = image.Width();
    for (int x = 0; x < width; ++x, row += step) DoPixel(image, x, y, row);
}

void FCEffectMirror::DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) {
    const int width = image.Width();
    // Each call swaps both partners, so going past the middle would undo the flip. Width 5 swaps 0
    // with 4 and 1 with 3.
    if (x >= width / 2) return;
    const int bpp = image.ColorBits();
    const int partnerX = width - 1 - x;
    std::uint8_t* partner = image.GetBits(y) + std::size_t(partnerX) * std::size_t(bpp / 8);
    if (bpp == 32) {
        std::uint32_t a, b;
        // Whole pixels move, alpha included.
        std::memcpy(&a, pixel, 4);
        std::memcpy(&b, partner, 4);
        std::memcpy(pixel, &b, 4);
        std::memcpy(partner, &a, 4);
    } else {
        for (int i = 0; i < bpp / 8; ++i) std::swap(pixel[i], partner[i]);
    }
}
