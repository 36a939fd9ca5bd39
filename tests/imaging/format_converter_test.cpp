/*
 * Pins the pixel format conversions at three levels: the helpers for one pixel, the row function,
 * and whole sources read through a converter. The helpers are checked first against literal
 * numbers, and the later tests then use them as the reference for converted pictures. Most
 * pictures come from small formulas of x, y and channel, so an expected byte can be recomputed at
 * the point of comparison. Channels are stored blue, green, red, then alpha, while the grey helper
 * takes red first.
 */
#include <gtest/gtest.h>

#include "imaging/transform_fixtures.h"
#include "platform/imaging/format_converter.h"

#include <cmath>
#include <cstring>

using namespace imaging;
using namespace imaging::testing;

TEST(FormatConverter, PremultiplyAndUnpremultiplyRoundToNearest) {
    struct Case {
        // The second table reuses these fields the other way round: c is then the premultiplied
        // input and the last number the straight colour expected.
        int c, a, premultiplied;
    };
    // The pair 127 and 128 over colour 1 brackets the rounding point: 127/255 goes down to 0 and
    // 128/255 goes up to 1, so truncating would fail the second.
    const Case premultiply[] = {
        {255, 128, 128}, {200, 128, 100} /* 100.39 */, {1, 127, 0} /* 0.498 */, {1, 128, 1} /* 0.502 */,
        {255, 0, 0},     {17, 255, 17},  {254, 254, 253} /* 253.004 */,
    };
    for (const Case& c : premultiply)
        EXPECT_EQ(Premultiply(std::uint8_t(c.c), std::uint8_t(c.a)), c.premultiplied) << c.c << " " << c.a;
    // The reverse is c * 255 / a. Alpha 0 has no quotient and must give 0, and 200 over 100 would
    // be 510, which has to stop at 255 instead of wrapping.
    const Case unpremultiply[] = {
        {100, 128, 199} /* 199.2 */, {64, 128, 128} /* 127.5 rounds up */, {1, 3, 85}, {0, 0, 0},
        {9, 0, 0} /* no alpha, no colour */, {200, 100, 255} /* invalid input clamps */,
    };
    for (const Case& c : unpremultiply)
        EXPECT_EQ(Unpremultiply(std::uint8_t(c.c), std::uint8_t(c.a)), c.premultiplied) << c.c << " " << c.a;
}

// The trip is exact because the straight value is off by at most a half, and multiplying by a/255
// shrinks that error before the second rounding. For example 64 over 128 becomes 128, then 128 *
// 128 / 255 = 64.25, which is 64 again.
TEST(FormatConverter, EveryPremultipliedPixelSurvivesTheRoundTripThroughStraightAlpha) {
    // Every valid premultiplied pair: colour x (never above alpha) over alpha y.
    auto premultiplied = MakeBitmap(256, 256, PixelFormat::PBGRA32, [](int x, int y, int c) {
        return c == 3 ? y : std::min(x, y);
    });
    auto straight = ConvertSource(premultiplied, PixelFormat::BGRA32);
    auto back = Pull(ConvertSource(straight, PixelFormat::PBGRA32));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RectOf(*back, {0, 0, 256, 256}), RectOf(*premultiplied, {0, 0, 256, 256}));

    // Opaque straight colours come back unchanged, whatever their value.
    auto opaque = MakeBitmap(256, 3, PixelFormat::BGRA32, [](int x, int y, int c) { return c == 3 ? 255 : (x + 85 * c + y) & 255; });
    auto opaqueBack = Pull(ConvertSource(ConvertSource(opaque, PixelFormat::PBGRA32), PixelFormat::BGRA32));
    EXPECT_EQ(RectOf(*opaqueBack, {0, 0, 256, 3}), RectOf(*opaque, {0, 0, 256, 3}));
}

// Expected values are derived from the straight colours below, not from another conversion, so an
// error shared by two directions can't cancel out.
TEST(FormatConverter, EveryPairOfFormatsKeepsColourAndAlphaMeaning) {
    // One opaque orange, one half-transparent blue, one fully transparent pixel with stale colour.
    struct Px {
        int b, g, r, a;
    };
    // The stale 90s tell two cases apart: they survive from BGRA32, but a PBGRA32 input has
    // already multiplied them to 0.
    const Px straight[] = {{0, 128, 255, 255}, {200, 0, 0, 128}, {90, 90, 90, 0}};
    auto makeIn = [&](PixelFormat format) {
        return MakeBitmap(3, 1, format, [&, format](int x, int, int c) {
            const Px& p = straight[x];
            const int v[4] = {p.b, p.g, p.r, p.a};
            switch (format) {
            case PixelFormat::Gray8: return int(GrayOf(std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b)));
            case PixelFormat::PBGRA32: return c == 3 ? p.a : int(Premultiply(std::uint8_t(v[c]), std::uint8_t(p.a)));
            // A value other than 255 exposes a conversion that copies this byte into the alpha of
            // its output.
            case PixelFormat::BGR32: return c == 3 ? 17 /* undefined byte */ : v[c];
            default: return v[c];
            }
        });
    };
    const PixelFormat formats[] = {PixelFormat::Gray8, PixelFormat::BGR24, PixelFormat::BGR32, PixelFormat::BGRA32,
                                   PixelFormat::PBGRA32};
    for (PixelFormat from : formats) {
        for (PixelFormat to : formats) {
            // With equal formats the same pointer must come back, not a converted copy.
            if (from == to) {
                auto in = makeIn(from);
                EXPECT_EQ(ConvertSource(in, to), in);
                continue;
            }
            auto out = Pull(ConvertSource(makeIn(from), to));
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out->GetPixelFormat(), to);
            for (int x = 0; x < 3; ++x) {
                const Px& p = straight[x];
                const bool fromAlpha = from == PixelFormat::BGRA32 || from == PixelFormat::PBGRA32;
                const int a = fromAlpha ? p.a : 255;
                const bool colourLost = from == PixelFormat::PBGRA32 && p.a == 0;  // premultiplied by 0
                // The straight colour the output should carry.
                int b = p.b, g = p.g, r = p.r;
                // A grey input has already lost its hue, so its luma is expected in all three
                // channels.
                if (from == PixelFormat::Gray8) b = g = r = GrayOf(std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b));
                if (colourLost) b = g = r = 0;
                // Blue 200 over alpha 128 is stored as 100, and 100 * 255 / 128 gives 199, one
                // less than the start.
                const int tolerance = from == PixelFormat::PBGRA32 ? 1 : 0;  // straight colour through premultiplied
                SCOPED_TRACE(::testing::Message() << int(from) << "->" << int(to) << " pixel " << x);
                switch (to) {
                case PixelFormat::Gray8:
                    EXPECT_NEAR(PixelByte(*out, x, 0, 0), GrayOf(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)), tolerance);
                    break;
                case PixelFormat::PBGRA32:
                    EXPECT_EQ(PixelByte(*out, x, 0, 3), a);
                    EXPECT_NEAR(PixelByte(*out, x, 0, 0), Premultiply(std::uint8_t(b), std::uint8_t(a)), tolerance);
                    EXPECT_NEAR(PixelByte(*out, x, 0, 2), Premultiply(std::uint8_t(r), std::uint8_t(a)), tolerance);
                    break;
                default:
                    EXPECT_NEAR(PixelByte(*out, x, 0, 0), b, tolerance);
                    EXPECT_NEAR(PixelByte(*out, x, 0, 1), g, tolerance);
                    EXPECT_NEAR(PixelByte(*out, x, 0, 2), r, tolerance);
                    // BGR32 must be filled with 255 even when the input pixel was transparent.
                    // BGR24 has no fourth byte and matches neither branch.
                    if (to == PixelFormat::BGR32) {
                        EXPECT_EQ(PixelByte(*out, x, 0, 3), 255);
                    } else if (to == PixelFormat::BGRA32) {
                        EXPECT_EQ(PixelByte(*out, x, 0, 3), a);
                    }
                    break;
                }
            }
        }
    }
}

TEST(FormatConverter, GreyFollowsLumaWeightsAndGreyStaysGrey) {
    for (int v = 0; v < 256; ++v) EXPECT_EQ(GrayOf(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)), v);
    const int colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 200, 99}};
    for (const auto& rgb : colours) {
        const double luma = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        // Within 1.0 leaves room for integer weights: pure red has luma 76.245, so 76 and 77 both
        // pass.
        EXPECT_NEAR(GrayOf(std::uint8_t(rgb[0]), std::uint8_t(rgb[1]), std::uint8_t(rgb[2])), luma, 1.0);
    }
}

TEST(FormatConverter, RectanglesOfWideningAndNarrowingConversionsMatchTheWhole) {
    // Odd widths make rows whose bytes are not a multiple of four: the in-place widening must
    // never spill into the next row.
    auto bgr = MakeBitmap(7, 5, PixelFormat::BGR24, [](int x, int y, int c) { return x * 31 + y * 7 + c * 3; });
    for (PixelFormat to : {PixelFormat::BGRA32, PixelFormat::Gray8}) {
        auto converter = ConvertSource(bgr, to);
        auto whole = Pull(converter);
        ASSERT_NE(whole, nullptr);
        // The whole picture, its last pixel alone, and a part that starts inside and touches the
        // right edge.
        for (Rect r : {Rect{0, 0, 7, 5}, Rect{6, 4, 1, 1}, Rect{2, 1, 5, 3}}) {
            EXPECT_EQ(PullRect(converter, r), RectOf(*whole, r)) << int(to) << " " << r.x << "," << r.y;
        }
        // Columns 5 to 7 reach one past the last column, 6. Such a rectangle is refused, not
        // clipped.
        Rect outside{5, 0, 3, 1};
        EXPECT_TRUE(PullRect(converter, outside).empty());
    }
    // A tight caller buffer (stride = width * 4, no padding) is enough.
    auto converter = ConvertSource(bgr, PixelFormat::BGRA32);
    std::vector<std::uint8_t> tight(7 * 4 * 5);
    ASSERT_TRUE(converter->CopyPixels(nullptr, 28, tight.size(), tight.data()));
    // Byte 138 of 140 is the red of the last pixel: 186 + 28 + 6 = 220.
    EXPECT_EQ(tight[(4 * 7 + 6) * 4 + 2], (6 * 31 + 4 * 7 + 6) & 255);
    EXPECT_EQ(tight[(4 * 7 + 6) * 4 + 3], 255);
    // One byte less than 5 rows of 28 must be refused.
    EXPECT_FALSE(converter->CopyPixels(nullptr, 28, tight.size() - 1, tight.data()));
}

TEST(FormatConverter, SameOrUnknownFormatGivesTheInputAndFailuresPassThrough) {
    auto bgra = MakeBitmap(2, 2, PixelFormat::BGRA32, [](int, int, int) { return 1; });
    EXPECT_EQ(ConvertSource(bgra, PixelFormat::BGRA32), bgra);
    EXPECT_EQ(ConvertSource(bgra, PixelFormat::Unknown), bgra);
    EXPECT_EQ(ConvertSource(nullptr, PixelFormat::BGRA32), nullptr);

    auto probe = std::make_shared<ProbeSource>(bgra);
    probe->fail = true;
    // The input's failure has to show up as a null picture when pulled.
    auto converter = ConvertSource(probe, PixelFormat::BGR24);
    EXPECT_EQ(Pull(converter), nullptr);
}

TEST(FormatConverter, OffersTheConvertedStandInOfItsInput) {
    auto probe = std::make_shared<ProbeSource>(MakeBitmap(8, 8, PixelFormat::BGR24, [](int, int, int) { return 9; }));
    probe->reduced = MakeBitmap(2, 2, PixelFormat::BGR24, [](int, int, int) { return 9; });
    auto reduced = ConvertSource(probe, PixelFormat::BGRA32)->CreateReduced(2, 2);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->GetSize(), (Size{2, 2}));
    EXPECT_EQ(reduced->GetPixelFormat(), PixelFormat::BGRA32);
    // The requested width must reach the input unchanged.
    EXPECT_EQ(probe->reducedMinWidth, 2);
}

TEST(FormatConverter, LongRowsGiveTheSameBytesAsPixelByPixel) {
    // Rows long enough for the four-pixel steps, with widths that leave every possible remainder;
    // alpha opaque in some steps and not in others.
    for (int width : {1, 3, 4, 5, 7, 8, 37, 64}) {
        auto bgr = MakeBitmap(width, 3, PixelFormat::BGR24, [](int x, int y, int c) { return (x * 11 + y * 57 + c * 83) & 255; });
        auto widened = Pull(ConvertSource(bgr, PixelFormat::BGRA32));
        ASSERT_NE(widened, nullptr);
        int wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) wrong += PixelByte(*widened, x, y, c) != PixelByte(*bgr, x, y, c);
                wrong += PixelByte(*widened, x, y, 3) != 255;
            }
        EXPECT_EQ(wrong, 0) << "BGR24 width " << width;

        // The row function on separate buffers of exactly the row's size.
        std::vector<std::uint8_t> in(std::size_t(width) * 3), out(std::size_t(width) * 4);
        std::memcpy(in.data(), bgr->Row(1), in.size());
        // BGR32 output can be compared with the BGRA32 picture because both carry 255 in the
        // fourth byte.
        ASSERT_TRUE(ConvertRow(in.data(), PixelFormat::BGR24, out.data(), PixelFormat::BGR32, width));
        EXPECT_EQ(out, RectOf(*widened, {0, 1, width, 1}));

        auto straight = MakeBitmap(width, 3, PixelFormat::BGRA32, [](int x, int y, int c) {
            // Alpha changes by blocks of four pixels: in row 0, pixels 0 to 3 get 0, 29, 58 and
            // 87, and pixels 4 to 11 are opaque. The row number shifts the pattern.
            if (c == 3) return (x / 4 + y) % 3 == 0 ? (x * 29) & 255 : 255;
            return (x * 13 + y * 7 + c * 71) & 255;
        });
        auto premultiplied = Pull(ConvertSource(straight, PixelFormat::PBGRA32));
        auto back = Pull(ConvertSource(premultiplied, PixelFormat::BGRA32));
        ASSERT_NE(back, nullptr);
        int wrongPremultiplied = 0, wrongBack = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const auto a = std::uint8_t(PixelByte(*straight, x, y, 3));
                for (int c = 0; c < 3; ++c) {
                    const auto p = Premultiply(std::uint8_t(PixelByte(*straight, x, y, c)), a);
                    wrongPremultiplied += PixelByte(*premultiplied, x, y, c) != p;
                    // Compared with the helper's result, not the original colour, since low alpha
                    // loses precision on the way.
                    wrongBack += PixelByte(*back, x, y, c) != Unpremultiply(p, a);
                }
                wrongPremultiplied += PixelByte(*premultiplied, x, y, 3) != a;
                wrongBack += PixelByte(*back, x, y, 3) != a;
            }
        EXPECT_EQ(wrongPremultiplied, 0) << "width " << width;
        EXPECT_EQ(wrongBack, 0) << "width " << width;
    }
}
