/*
 * Computes the table once in Prepare, so that each pixel costs only three lookups.
 */
#include "image/effect_lut.h"

#include "image/obj_image.h"

void FCEffectLUT::Prepare(FCObjImage&) {
    for (int i = 0; i < 256; ++i) {
        m_lut[i] = LutEntry(i);
        // Only the low byte survives, so 256 would turn into 0; LutEntry has to clamp.
        m_bytes[i] = std::uint8_t(m_lut[i] & 0xFF);
    }
}

void FCEffectLUT::DoPixel(FCObjImage&, int, int, std::uint8_t* pixel) {
    pixel[0] = m_bytes[pixel[0]];
    pixel[1] = m_bytes[pixel[1]];
    pixel[2] = m_bytes[pixel[2]];
}

void FCEffectLUT::DoRow(FCObjImage& image, int, std::uint8_t* row) {
    const int step = image.ColorBits() / 8;
    std::uint8_t* const end = row + std::size_t(image.Width()) * std::size_t(step);
    for (std::uint8_t* p = row; p < end; p += step) {
        p[0] = m_bytes[p[0]];
        p[1] = m_bytes[p[1]];
        p[2] = m_bytes[p[2]];
    }
}

int FCEffectBrightnessContrast::LutEntry(int i) {
    // Contrast 50, brightness 10, i = 200: 1.5 x 72 + 138 + 0.5 = 246.5, returned as 246.
    const double v = (double(m_contrast) + 100.0) / 100.0 * double(i - 128) + (double(m_brightness) + 128.0) + 0.5;
    if (v >= 255.0) return 255;
    if (v <= 0.0) return 0;
    return int(v);
}
