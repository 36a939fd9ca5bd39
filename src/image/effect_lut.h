#pragma once
// Channel effects driven by a 256-entry table: each colour byte is replaced by its entry.
#include "image/image_effect.h"

#include <cstdint>

// Table effect: Prepare fills the table from LutEntry(0..255); a pixel's blue, green and red
// bytes become the low bytes of their entries, alpha stays.
class FCEffectLUT : public FCImageEffect {
public:
    void Prepare(FCObjImage& image) override;
    void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
    void DoRow(FCObjImage& image, int y, std::uint8_t* row) override;
    // The new value of channel value i.
    virtual int LutEntry(int i) = 0;

protected:
    int m_lut[256] = {};

private:
    std::uint8_t m_bytes[256] = {};  // low bytes of m_lut, what the pixels receive
};

// Brightness (added to every channel) and contrast (percent, stretching about 128).
class FCEffectBrightnessContrast : public FCEffectLUT {
public:
    FCEffectBrightnessContrast(std::int32_t brightness, std::int32_t contrast)
        : m_brightness(brightness), m_contrast(contrast) {}
    // trunc((contrast + 100) / 100 * (i - 128) + brightness + 128 + 0.5) clamped to 0..255.
    int LutEntry(int i) override;

private:
    std::int32_t m_brightness;
    std::int32_t m_contrast;
};
