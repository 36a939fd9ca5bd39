// The three enhancements against straightforward double-precision versions of their formulas,
// their documented edge cases, and the paths that hand frames to them.
#include <gtest/gtest.h>

#include "app_config.h"
#include "image/effect_convolute.h"
#include "image/effect_hue_saturation.h"
#include "image/effect_lut.h"
#include "image/obj_image.h"
#include "image/view_effect.h"
#include "platform/imaging/memory_bitmap.h"
#include "support/temp_root.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bgr = std::array<int, 3>;

// ---- reference formulas, written out as the effects are defined

int RefBrighter(int i) {
    const int brightness = 20, contrast = 0;
    // With contrast 0 the slope is 1, so v is i + 20.5: the 0.5 makes the cast round to nearest
    // for positive values. 234 gives 254.5 and so 254, while 235 gives 255.5 and is capped.
    const double v = (contrast + 100) / 100.0 * (i - 128) + (brightness + 128) + 0.5;
    const int t = int(v);  // toward zero
    if (v >= 255) return 255;
    if (v <= 0) return 0;
    return t;
}

// Turns a fraction from 0 to 1 into a byte by rounding to nearest, so 0.5 becomes 127.5 + 0.5 =
// 128. Values outside that range are clamped first, which absorbs small overshoots from the
// floating-point steps in RefColourful.
int RefIndex(double x) {
    const double c = std::clamp(x * 255.0, 0.0, 255.0);
    return int(c + 0.5) % 256;
}

// 306 / 255 is the factor 1.2, and 65025 is 255 x 255, the point where the scaled entry reaches
// the cap. The division truncates: 128 gives 39168 / 255 = 153, 212 gives 254, and 213 is the
// first entry to be capped.
int RefSaturationEntry(int i) { return i * 306 >= 65025 ? 255 : i * 306 / 255; }

// One colour channel from its position t on the hue circle, counted in sixths of a turn. It climbs
// from m1 to m2 over the first sixth, holds m2 up to 3, falls back by 4 and stays at m1. Callers
// pass t between -2 and 8, so a single wrap by 6 is enough.
double RefValue(double m1, double m2, double t) {
    if (t > 6) t -= 6;
    if (t < 0) t += 6;
    if (t < 1) return m1 + (m2 - m1) * t;
    if (t < 3) return m2;
    if (t < 4) return m1 + (m2 - m1) * (4 - t);
    return m1;
}

// Goes from blue, green, red to hue, saturation and lightness and back. Hue and saturation are
// rounded to byte indices on the way, as a table lookup needs, but lightness keeps its full
// precision; rounding it too would change the expected bytes.
Bgr RefColourful(int B, int G, int R) {
    const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
    const double L = (mx + mn) * 0.5 / 255;
    double H = 0, S = 0;
    // A grey pixel has no spread between its channels, so it keeps hue and saturation 0; the
    // divisions below would otherwise divide by zero.
    if (mx != mn) {
        const double d = mx / 255.0 - mn / 255.0;
        S = L < 0.5 ? d / (mx / 255.0 + mn / 255.0) : d / (2 - mx / 255.0 - mn / 255.0);
        double h;
        // Hue in sixths of a turn: red sits at 0, green at 2 and blue at 4, with the other two
        // channels pulling it up to one sixth either way. A tie for the largest channel goes to
        // the first branch that matches.
        if (R == mx) h = (G / 255.0 - B / 255.0) / d;
        else if (G == mx) h = (B / 255.0 - R / 255.0) / d + 2;
        else h = (R / 255.0 - G / 255.0) / d + 4;
        H = h / 6;
        // Red largest with blue above green gives a negative hue just below 0, which becomes the
        // matching position at the top of the circle.
        if (H < 0) H = H + 1;
    }
    // every sector's tables are the same here: hue kept, saturation x 1.2
    const double H2 = RefIndex(H) / 255.0;
    // For (50, 50, 150) the saturation 0.5 becomes index 128, the entry is 153 and S2 is 0.6.
    const double S2 = RefSaturationEntry(RefIndex(S)) / 255.0;
    double r, g, b;
    // Exact comparison works here because S2 is a whole table entry divided by 255, and entry 0
    // gives exactly 0.
    if (S2 == 0) {
        r = g = b = L;
    } else {
        // m2 is the highest channel and m1 the lowest, with L halfway between them. For L = 100 /
        // 255 and S2 = 0.6, m2 is 160 / 255 and m1 is 40 / 255, which turns (50, 50, 150) into
        // (40, 40, 160).
        const double m2 = L > 0.5 ? L + S2 - L * S2 : L * (1 + S2);
        const double m1 = 2 * L - m2;
        // Red reads the circle a third of a turn ahead of green, and blue a third behind.
        r = RefValue(m1, m2, 6 * H2 + 2);
        g = RefValue(m1, m2, 6 * H2);
        b = RefValue(m1, m2, 6 * H2 - 2);
    }
    return {RefIndex(b), RefIndex(g), RefIndex(r)};
}

// Sharpen of the whole picture read from `src` (bpp 24 or 32), borders repeated.
std::vector<std::uint8_t> RefSharpen(const FCObjImage& src) {
    // The weights add up to 18 - 8 = 10, so dividing by 10 leaves a flat area at its own value.
    const int kernel[9] = {-1, -1, -1, -1, 18, -1, -1, -1, -1};
    const int w = src.Width(), h = src.Height(), step = src.ColorBits() / 8;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    // Clamping the coordinates repeats the border pixels. Reading from src while
                    // the results go to out matters: a pixel already sharpened must not feed into
                    // its neighbours.
                    const std::uint8_t* p = src.GetBits(std::clamp(x - 1 + c, 0, w - 1), std::clamp(y - 1 + r, 0, h - 1));
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += kernel[r * 3 + c] * p[ch];
                }
            for (int ch = 0; ch < 3; ++ch) out.push_back(std::uint8_t(std::clamp(sum[ch] / 10, 0, 255)));
            // Alpha is copied from the centre pixel and takes no part in the kernel.
            if (step == 4) out.push_back(src.GetBits(x, y)[3]);
        }
    }
    return out;
}

// ---- helpers

FCObjImage RandomImage(int w, int h, int bpp, unsigned seed) {
    FCObjImage image;
    // The sign of the height picks the row order. EXPECT is used because ASSERT needs a function
    // that returns void.
    EXPECT_TRUE(image.Allocate(w, -h, bpp));
    // A fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * bpp / 8; ++x) image.GetBits(y)[x] = std::uint8_t(rng());
    return image;
}

FCObjImage Filled(int w, int h, int bpp, std::initializer_list<int> bytes) {
    FCObjImage image;
    EXPECT_TRUE(image.Allocate(w, -h, bpp));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int i = 0;
            // The list must hold exactly one value for each byte of a pixel, in memory order; a
            // longer one would run on into the next pixel.
            for (int b : bytes) image.GetBits(x, y)[i++] = std::uint8_t(b);
        }
    return image;
}

// Collects the rows from y = 0 without any padding at their ends, so pictures compare by pixels
// alone, whatever their pitch or row order.
std::vector<std::uint8_t> PixelBytes(const FCObjImage& image) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image.Height(); ++y)
        out.insert(out.end(), image.GetBits(y), image.GetBits(y) + image.Width() * image.ColorBits() / 8);
    return out;
}

// Applies a per-pixel reference to a copy of `image`.
template <class F>
std::vector<std::uint8_t> MapPixels(const FCObjImage& image, F f) {
    std::vector<std::uint8_t> out = PixelBytes(image);
    const int step = image.ColorBits() / 8;
    for (std::size_t i = 0; i + step <= out.size(); i += step) {
        // f receives and returns blue, green, red. A fourth byte keeps the value from the copy, so
        // comparing with the result also checks that alpha was not touched.
        const Bgr c = f(out[i], out[i + 1], out[i + 2]);
        for (int ch = 0; ch < 3; ++ch) out[i + ch] = std::uint8_t(c[ch]);
    }
    return out;
}

Bgr BrighterPixel(int b, int g, int r) { return {RefBrighter(b), RefBrighter(g), RefBrighter(r)}; }

class CurrentEffectTest : public ::testing::Test {
protected:
    // The configuration is one shared object, so a choice left set would leak into later tests.
    // This runs even when an assertion ends the test early.
    void TearDown() override { CAppConfig::Instance().current_effect = 0; }
    TempRoot m_root;  // the settings store reads its file from here
};

}  // namespace

// ---- exact results against the reference on random pictures

TEST(EnhancementEffects, EachEffectMatchesItsFormulaOnRandomPictures) {
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        // 19 columns: the vectorised middle, its scalar tail and both borders all take part
        const FCObjImage original = RandomImage(19, 13, bpp, 7u + unsigned(bpp));
        // ApplyEffect changes its frame in place, so each effect gets its own copy and the
        // original stays as input for the reference formulas.
        FCObjImage brighter(original), colourful(original), sharp(original);
        view_effect::ApplyEffect(1, brighter);
        view_effect::ApplyEffect(2, colourful);
        view_effect::ApplyEffect(3, sharp);
        EXPECT_EQ(PixelBytes(brighter), MapPixels(original, BrighterPixel));
        EXPECT_EQ(PixelBytes(colourful), MapPixels(original, RefColourful));
        EXPECT_EQ(PixelBytes(sharp), RefSharpen(original));
    }
}

TEST(EnhancementEffects, LargeFramesSplitIntoBandsGiveTheSameBytesInBothRowOrders) {
    // big enough to be worked on in bands of rows by several threads
    for (int height : {-700, 700}) {
        SCOPED_TRACE(height);
        FCObjImage original;
        ASSERT_TRUE(original.Allocate(900, height, 32));
        // Seeding inside the loop gives both row orders the same picture.
        std::mt19937 rng(9);
        for (int y = 0; y < original.Height(); ++y)
            for (int x = 0; x < 900 * 4; ++x) original.GetBits(y)[x] = std::uint8_t(rng());
        FCObjImage brighter(original), colourful(original);
        view_effect::ApplyEffect(1, brighter);
        view_effect::ApplyEffect(2, colourful);
        EXPECT_EQ(PixelBytes(brighter), MapPixels(original, BrighterPixel));
        EXPECT_EQ(PixelBytes(colourful), MapPixels(original, RefColourful));
    }
}

TEST(EnhancementEffects, SharpenMatchesOnEveryNarrowWidth) {
    // widths around the four-pixel blocks and their border columns
    for (int w = 1; w <= 12; ++w) {
        SCOPED_TRACE(w);
        const FCObjImage original = RandomImage(w, 4, 32, unsigned(w));
        FCObjImage sharp(original);
        view_effect::ApplyEffect(3, sharp);
        EXPECT_EQ(PixelBytes(sharp), RefSharpen(original));
    }
}

TEST(EnhancementEffects, ColourfulMatchesItsFormulaForEveryColour) {
    FCObjImage all;
    ASSERT_TRUE(all.Allocate(4096, -4096, 32));
    for (int c = 0; c < (1 << 24); ++c) {
        // 4096 x 4096 is 2 to the 24th, one pixel for each colour. Colour 0x123456 goes to column
        // 0x456 of row 0x123, with blue 0x56, green 0x34 and red 0x12.
        std::uint8_t* p = all.GetBits(c & 4095, c >> 12);
        p[0] = std::uint8_t(c);
        p[1] = std::uint8_t(c >> 8);
        p[2] = std::uint8_t(c >> 16);
        p[3] = 255;
    }
    view_effect::ApplyEffect(2, all);
    // Mismatches are counted and reported once; an expectation for each pixel could print millions
    // of failures.
    int wrong = 0, first = -1;
    for (int c = 0; c < (1 << 24); ++c) {
        const std::uint8_t* p = all.GetBits(c & 4095, c >> 12);
        const Bgr want = RefColourful(c & 255, (c >> 8) & 255, c >> 16);
        if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != 255) {
            if (first < 0) first = c;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong colour 0x" << std::hex << first;
}

// ---- edge cases

TEST(EnhancementEffects, BrighterRaisesEveryChannelByTwentyCappedAndKeepsAlpha) {
    const struct {
        int in, out;
    } cases[] = {{0, 20}, {100, 120}, {234, 254}, {235, 255}, {255, 255}};
    for (const auto& c : cases) {
        FCObjImage image = Filled(2, 2, 32, {c.in, c.in, c.in, 77});
        view_effect::ApplyEffect(1, image);
        const std::uint8_t* p = image.GetBits(1, 1);
        EXPECT_EQ(p[0], c.out) << c.in;
        EXPECT_EQ(p[1], c.out) << c.in;
        EXPECT_EQ(p[2], c.out) << c.in;
        EXPECT_EQ(p[3], 77) << c.in;
    }
}

TEST(EnhancementEffects, ContrastStretchesAboutTheMiddle) {
    // The slope is (100 + 100) / 100 = 2, so 100 goes to 128 - 56 = 72, 20 would reach -88 and is
    // floored at 0, and 250 would reach 372 and is capped.
    FCEffectBrightnessContrast stronger(0, 100);  // doubles the distance from 128
    const struct {
        int in, out;
    } cases[] = {{128, 128}, {100, 72}, {150, 172}, {20, 0}, {250, 255}};
    for (const auto& c : cases) EXPECT_EQ(stronger.LutEntry(c.in), c.out) << c.in;
}

TEST(EnhancementEffects, ColourfulKeepsGreyAndPureRedAndRaisesSaturation) {
    const struct {
        Bgr in, out;
        const char* what;
    } cases[] = {
        {{90, 90, 90}, {90, 90, 90}, "grey"},
        {{0, 0, 0}, {0, 0, 0}, "black"},
        {{255, 255, 255}, {255, 255, 255}, "white"},
        {{0, 0, 255}, {0, 0, 255}, "pure red, saturation already 1"},
        // saturation 100 / 200 = 0.5 -> j 128 -> 153 = 0.6 at the same lightness
        {{50, 50, 150}, {40, 40, 160}, "saturation 0.5"},
    };
    for (const auto& c : cases) {
        FCObjImage image = Filled(1, 1, 32, {c.in[0], c.in[1], c.in[2], 200});
        view_effect::ApplyEffect(2, image);
        const std::uint8_t* p = image.GetBits(0, 0);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Bgr{p[0], p[1], p[2]}), c.out) << c.what;
        EXPECT_EQ(p[3], 200) << c.what;
    }
}

TEST(EnhancementEffects, ColourfulTablesKeepHueAndScaleSaturation) {
    const FCEffectHueSaturation effect = FCEffectHueSaturation::MoreColourful();
    // Each sector has tables of its own, so all are checked: a wrong one would affect only some
    // hues. 212 and 213 lie on either side of the cap.
    for (int s = 0; s < FCEffectHueSaturation::kSectors; ++s) {
        EXPECT_EQ(effect.SaturationEntry(s, 0), 0);
        EXPECT_EQ(effect.SaturationEntry(s, 212), 254);
        EXPECT_EQ(effect.SaturationEntry(s, 213), 255);
        EXPECT_EQ(effect.SaturationEntry(s, 255), 255);
        EXPECT_EQ(effect.SaturationEntry(s, 128), 153);
        EXPECT_EQ(effect.HueEntry(s, 0), 0);
        EXPECT_EQ(effect.HueEntry(s, 200), 200);
    }
}

TEST(EnhancementEffects, SharpenLeavesFlatAreasAndClampsAroundASinglePoint) {
    FCObjImage flat = Filled(7, 5, 32, {30, 140, 220, 9});
    const std::vector<std::uint8_t> before = PixelBytes(flat);
    view_effect::ApplyEffect(3, flat);
    EXPECT_EQ(PixelBytes(flat), before) << "a uniform picture is unchanged";

    FCObjImage dot = Filled(7, 5, 32, {0, 0, 0, 255});
    // Only the three colour bytes become 255.
    std::memset(dot.GetBits(3, 2), 255, 3);
    view_effect::ApplyEffect(3, dot);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const std::uint8_t* p = dot.GetBits(x, y);
            const int want = (x == 3 && y == 2) ? 255 : 0;  // 18 x 255 / 10 capped; -255 / 10 floored at 0
            EXPECT_EQ(p[0], want) << x << "," << y;
            EXPECT_EQ(p[2], want) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
}

TEST(EnhancementEffects, SharpenRepeatsTheBorderPixels) {
    // one bright column at the left edge: outside the picture it repeats, so the edge column
    // sees three bright columns' worth of itself and the next column sees it only on one side
    FCObjImage image = Filled(4, 3, 32, {100, 100, 100, 255});
    // With three rows, the middle one has real neighbours above and below, while the top one
    // depends on the repeated row.
    for (int y = 0; y < 3; ++y) std::memset(image.GetBits(0, y), 150, 3);
    view_effect::ApplyEffect(3, image);
    // left edge: (18 x 150 - 5 x 150 (repeated border and above/below) - 3 x 100) / 10 = 165
    EXPECT_EQ(image.GetBits(0, 1)[0], (18 * 150 - 5 * 150 - 3 * 100) / 10);
    // column 1: (18 x 100 - 3 x 150 - 5 x 100) / 10 = 85
    EXPECT_EQ(image.GetBits(1, 1)[0], (18 * 100 - 3 * 150 - 5 * 100) / 10);
    // corners see the same as the edge row through the repeated top row
    EXPECT_EQ(image.GetBits(0, 0)[0], image.GetBits(0, 1)[0]);
}

TEST(EnhancementEffects, TwentyFourBitFramesAreEnhancedEightBitFramesAreNot) {
    for (int effect : {1, 2, 3}) {
        FCObjImage rgb = RandomImage(5, 4, 24, 3);
        const std::vector<std::uint8_t> before24 = PixelBytes(rgb);
        view_effect::ApplyEffect(effect, rgb);
        // Guards against an effect that silently skips 24-bit frames.
        EXPECT_NE(PixelBytes(rgb), before24) << effect;

        FCObjImage indexed = RandomImage(5, 4, 8, 3);
        const std::vector<std::uint8_t> before8 = PixelBytes(indexed);
        view_effect::ApplyEffect(effect, indexed);
        EXPECT_EQ(PixelBytes(indexed), before8) << effect;
    }
}

TEST(EnhancementEffects, AClearedRunningFlagStopsTheRunAfterTheFirstRow) {
    const FCObjImage original = Filled(3, 6, 32, {10, 10, 10, 255});
    // The run with the flag set is the control: all six rows must then go from 10 to 30.
    for (int running : {0, 1}) {
        FCObjImage image(original);
        std::atomic<std::int32_t> flag{running};
        view_effect::ApplyEffect(1, image, &flag);
        for (int y = 0; y < 6; ++y) {
            const bool done = running || y == 0;  // a refused start still lets the first row through
            EXPECT_EQ(image.GetBits(2, y)[0], done ? 30 : 10) << "running " << running << " row " << y;
        }
    }
}

// ---- the current enhancement

TEST_F(CurrentEffectTest, NoEnhancementOrAnUnknownOneLeavesTheFrame) {
    for (int effect : {0, 4, -1}) {
        CAppConfig::Instance().current_effect = effect;
        FCObjImage image = RandomImage(6, 6, 32, 5);
        const std::vector<std::uint8_t> before = PixelBytes(image);
        view_effect::ApplyCurrentEffect(image);
        EXPECT_EQ(PixelBytes(image), before) << effect;
    }
}

TEST_F(CurrentEffectTest, TheChosenEnhancementIsTheOneApplied) {
    const FCObjImage original = RandomImage(9, 7, 32, 11);
    for (int effect : {1, 2, 3}) {
        CAppConfig::Instance().current_effect = effect;
        FCObjImage viaChoice(original), direct(original);
        view_effect::ApplyCurrentEffect(viaChoice);
        view_effect::ApplyEffect(effect, direct);
        EXPECT_EQ(PixelBytes(viaChoice), PixelBytes(direct)) << effect;
        // Without this check the test would also pass if both routes did nothing.
        EXPECT_NE(PixelBytes(viaChoice), PixelBytes(original)) << effect;
    }
}

TEST_F(CurrentEffectTest, InPlaceWorksInTheBitmapsOwnMemoryAndOnlyOnPacked32Bit) {
    CAppConfig::Instance().current_effect = 3;
    const FCObjImage original = RandomImage(10, 6, 32, 21);
    auto bitmap = imaging::MemoryBitmap::CreateFromMemory(10, 6, imaging::PixelFormat::BGRA32, original.GetPitch(),
                                                          original.GetMemStart());
    ASSERT_TRUE(bitmap);
    // Taken before the call, so the comparison afterwards shows that the pixel buffer was not
    // replaced.
    const std::uint8_t* memory = bitmap->Data();
    std::atomic<std::int32_t> running{1};
    view_effect::ApplyCurrentEffectInPlace(*bitmap, &running);
    EXPECT_EQ(bitmap->Data(), memory);
    FCObjImage expected(original);
    view_effect::ApplyEffect(3, expected);
    // PixelBytes has no padding, so this also requires ByteSize to be exactly 10 x 6 x 4 = 240.
    EXPECT_EQ(std::vector<std::uint8_t>(memory, memory + bitmap->ByteSize()), PixelBytes(expected));

    // 24-bit rows are not the packed 32-bit layout: left alone
    const FCObjImage rgb = RandomImage(10, 6, 24, 22);
    auto bitmap24 =
        imaging::MemoryBitmap::CreateFromMemory(10, 6, imaging::PixelFormat::BGR24, rgb.GetPitch(), rgb.GetMemStart());
    ASSERT_TRUE(bitmap24);
    // Sharpen is still the chosen enhancement and the flag is still set, so only the pixel format
    // can account for unchanged bytes. The snapshot comes from the bitmap itself and so covers any
    // row padding.
    const std::vector<std::uint8_t> before(bitmap24->Data(), bitmap24->Data() + bitmap24->ByteSize());
    view_effect::ApplyCurrentEffectInPlace(*bitmap24, &running);
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap24->Data(), bitmap24->Data() + bitmap24->ByteSize()), before);

    // and nothing happens without a chosen enhancement
    CAppConfig::Instance().current_effect = 0;
    auto again = imaging::MemoryBitmap::CreateFromMemory(10, 6, imaging::PixelFormat::BGRA32, original.GetPitch(),
                                                         original.GetMemStart());
    view_effect::ApplyCurrentEffectInPlace(*again, &running);
    EXPECT_EQ(std::vector<std::uint8_t>(again->Data(), again->Data() + again->ByteSize()), PixelBytes(original));
}
