#pragma once
// Hue and saturation by colour sector: a pixel goes to hue, lightness and saturation, its hue
// and saturation are looked up in the tables of its sector, and it comes back with its
// lightness kept.
#include "image/image_effect.h"

#include <cstdint>

class FCEffectHueSaturation : public FCImageEffect {
public:
    static constexpr int kSectors = 6;
    using Table = int[kSectors][256];

    // hue[s][i] / saturation[s][i]: the new hue / saturation (0..255 for 0..1) of sector s for
    // the old value i. Sectors by hue x 255: [0, 21) and [234, 255] red, then < 64, < 106,
    // < 149, < 192, < 234.
    FCEffectHueSaturation(const Table& hue, const Table& saturation);
    // The tables of the "colourful" enhancement: hue kept, saturation x 1.2 capped at 255.
    static FCEffectHueSaturation MoreColourful();

    void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override;
    void DoRow(FCObjImage& image, int y, std::uint8_t* row) override;

    int HueEntry(int sector, int i) const { return m_hue[sector][i]; }
    int SaturationEntry(int sector, int i) const { return m_saturation[sector][i]; }

private:
    // How one channel comes back from its hue position t: m1 + (m2 - m1) x factor, m2 or m1.
    enum Shape : std::uint8_t { kRamp, kHigh, kLow };
    struct ChannelRule {
        double factor;  // t or 4 - t, as the conversion computes them
        Shape shape;
    };
    void Process(std::uint8_t* pixel) const;

    int m_hue[kSectors][256];
    int m_saturation[kSectors][256];
    // The saturation entries divided by 255 once, as the per-pixel formula would divide them.
    double m_saturationValue[kSectors][256];
    // For each new hue (sector, hue entry): the rule of red, green and blue.
    ChannelRule m_rules[kSectors][256][3];
};
