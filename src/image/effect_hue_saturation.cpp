#include "image/effect_hue_saturation.h"

#include "image/obj_image.h"

#include <algorithm>
#include <memory>

namespace {

// Everything of the colour conversion that depends only on the largest and smallest channel,
// computed once with the same double operations the per-pixel formula uses, so a lookup gives
// bit for bit what the formula would.
struct HslTables {
    double byteValue[256];     // x / 255
    double lightness[511];     // (max + min) * 0.5 / 255, by max + min
    std::uint8_t greyByte[511];  // the byte of a channel equal to that lightness
    std::uint8_t saturationIndex[256 * 256];  // by max * 256 + min (max >= min)
};

// trunc(clamp(x * 255, 0, 255) + 0.5): the table index or the channel byte of a value in 0..1.
inline int IndexOf(double x) {
    const double v = std::min(std::max(x * 255.0, 0.0), 255.0);
    return int(v + 0.5) & 0xFF;
}

const HslTables& Tables() {
    static const std::unique_ptr<HslTables> tables = [] {
        auto t = std::make_unique<HslTables>();
        for (int i = 0; i < 256; ++i) t->byteValue[i] = double(i) / 255.0;
        for (int sum = 0; sum < 511; ++sum) {
            t->lightness[sum] = double(sum) * 0.5 / 255.0;
            t->greyByte[sum] = std::uint8_t(IndexOf(t->lightness[sum]));
        }
        for (int mx = 0; mx < 256; ++mx) {
            for (int mn = 0; mn <= mx; ++mn) {
                double s = 0.0;
                if (mx != mn) {
                    const double a = t->byteValue[mx], b = t->byteValue[mn];
                    const double d = a - b;
                    s = t->lightness[mx + mn] < 0.5 ? d / (a + b) : d / (2.0 - a - b);
                }
                t->saturationIndex[mx * 256 + mn] = std::uint8_t(IndexOf(s));
            }
        }
        return t;
    }();
    return *tables;
}

// Sectors by hue x 255; the bounds are whole numbers, so the sector follows from the whole part.
int SectorOf(double hb) {
    if (hb < 21.0) return 0;
    if (hb < 64.0) return 1;
    if (hb < 106.0) return 2;
    if (hb < 149.0) return 3;
    if (hb < 192.0) return 4;
    if (hb < 234.0) return 5;
    return 0;
}

struct SectorTable {
    std::uint8_t byWholePart[256];
    SectorTable() {
        for (int i = 0; i < 256; ++i) byWholePart[i] = std::uint8_t(SectorOf(double(i)));
    }
};
const SectorTable kSectorTable;

// hb is in [0, 255]: hb < n and int(hb) < n agree for every whole n.
inline int SectorOfHue(double hb) { return kSectorTable.byWholePart[int(hb) & 0xFF]; }

}  // namespace

FCEffectHueSaturation::FCEffectHueSaturation(const Table& hue, const Table& saturation) {
    for (int s = 0; s < kSectors; ++s) {
        for (int i = 0; i < 256; ++i) {
            m_hue[s][i] = hue[s][i];
            m_saturation[s][i] = saturation[s][i];
            m_saturationValue[s][i] = double(saturation[s][i]) / 255.0;
            const double h = double(hue[s][i]) / 255.0;
            const double positions[3] = {6.0 * h + 2.0, 6.0 * h, 6.0 * h - 2.0};  // red, green, blue
            for (int c = 0; c < 3; ++c) {
                double t = positions[c];
                if (t > 6.0) t -= 6.0;
                if (t < 0.0) t += 6.0;
                ChannelRule& rule = m_rules[s][i][c];
                if (t < 1.0) rule = {t, kRamp};
                else if (t < 3.0) rule = {0.0, kHigh};
                else if (t < 4.0) rule = {4.0 - t, kRamp};
                else rule = {0.0, kLow};
            }
        }
    }
}

FCEffectHueSaturation FCEffectHueSaturation::MoreColourful() {
    static const auto tables = [] {
        struct Both {
            Table hue, saturation;
        };
        auto t = std::make_unique<Both>();
        for (int s = 0; s < kSectors; ++s) {
            for (int i = 0; i < 256; ++i) {
                t->hue[s][i] = i;
                t->saturation[s][i] = i * 306 >= 65025 ? 255 : i * 306 / 255;
            }
        }
        return t;
    }();
    return FCEffectHueSaturation(tables->hue, tables->saturation);
}

// Every double operation is the formula's; what depends on one or two bytes only comes from
// the tables. The branches stay: across a photo they mostly go the same way as for the pixel
// before, and a choice made by indexing costs more there than a branch the processor guesses.
inline void FCEffectHueSaturation::Process(std::uint8_t* pixel) const {
    const HslTables& t = Tables();
    const int b = pixel[0], g = pixel[1], r = pixel[2];
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    const double lightness = t.lightness[mx + mn];
    int sector = 0, hueIndex = 0;
    if (mx != mn) {
        const double d = t.byteValue[mx] - t.byteValue[mn];
        double h;
        if (r == mx) h = (t.byteValue[g] - t.byteValue[b]) / d;
        else if (g == mx) h = (t.byteValue[b] - t.byteValue[r]) / d + 2.0;
        else h = (t.byteValue[r] - t.byteValue[g]) / d + 4.0;
        double hue = h / 6.0;
        if (hue < 0.0) hue += 1.0;
        sector = SectorOfHue(hue * 255.0);
        hueIndex = IndexOf(hue);
    }
    const double s = m_saturationValue[sector][t.saturationIndex[mx * 256 + mn]];
    if (s == 0.0) {
        pixel[0] = pixel[1] = pixel[2] = t.greyByte[mx + mn];
        return;
    }
    const double m2 = lightness > 0.5 ? lightness + s - lightness * s : lightness * (1.0 + s);
    const double m1 = 2.0 * lightness - m2;
    const ChannelRule* rules = m_rules[sector][hueIndex];
    for (int c = 0; c < 3; ++c) {
        const double ramp = m1 + (m2 - m1) * rules[c].factor;
        const double value = rules[c].shape == kRamp ? ramp : (rules[c].shape == kHigh ? m2 : m1);
        pixel[2 - c] = std::uint8_t(IndexOf(value));
    }
}

void FCEffectHueSaturation::DoPixel(FCObjImage&, int, int, std::uint8_t* pixel) { Process(pixel); }

void FCEffectHueSaturation::DoRow(FCObjImage& image, int, std::uint8_t* row) {
    const int step = image.ColorBits() / 8;
    std::uint8_t* const end = row + std::size_t(image.Width()) * std::size_t(step);
    for (std::uint8_t* p = row; p < end; p += step) Process(p);
}
