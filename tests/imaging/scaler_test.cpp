#include <gtest/gtest.h>

#include "imaging/transform_fixtures.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/scaler.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"

#include <cstdlib>
#include <cstring>

using namespace imaging;
using namespace imaging::testing;

namespace {

const InterpolationMode kModes[] = {InterpolationMode::NearestNeighbor, InterpolationMode::Linear,
                                    InterpolationMode::Cubic, InterpolationMode::Fant,
                                    InterpolationMode::HighQualityCubic};
const PixelFormat kFormats[] = {PixelFormat::Gray8, PixelFormat::BGR24, PixelFormat::BGR32, PixelFormat::BGRA32,
                                PixelFormat::PBGRA32};

// A picture with detail everywhere, edges included.
int Busy(int x, int y, int c) { return (x * 37 + y * 91 + c * 53 + ((x * y) % 7) * 19) & 255; }

MemoryBitmapPtr Scale(const BitmapSourcePtr& source, int w, int h, InterpolationMode mode) {
    return Pull(ScaleSource(source, w, h, mode));
}

}  // namespace

TEST(Scaler, ConstantPicturesStayConstantToTheLastRowAndColumn) {
    struct Target {
        int w, h;
    };
    // Down and up, whole and fractional ratios, and a picture turned into one pixel.
    const Target targets[] = {{10, 7}, {18, 11}, {81, 50}, {37, 46}, {1, 1}, {5, 23}};
    for (PixelFormat format : kFormats) {
        const int bytes = BitsPerPixel(format) / 8;
        // Half-transparent for the alpha formats, to check the premultiplied round trip.
        const int value[4] = {201, 77, 13, format == PixelFormat::BGR32 ? 255 : 128};
        auto picture = MakeBitmap(37, 23, format, [&](int, int, int c) {
            return format == PixelFormat::PBGRA32 && c < 3 ? value[c] * 128 / 255 : value[c];
        });
        for (InterpolationMode mode : kModes) {
            for (const Target& t : targets) {
                auto out = Scale(picture, t.w, t.h, mode);
                ASSERT_NE(out, nullptr);
                int wrong = 0;
                for (int y = 0; y < t.h; ++y)
                    for (int x = 0; x < t.w; ++x)
                        for (int c = 0; c < bytes; ++c) wrong += PixelByte(*out, x, y, c) != PixelByte(*picture, 0, 0, c);
                EXPECT_EQ(wrong, 0) << "format " << int(format) << " mode " << int(mode) << " to " << t.w << "x" << t.h;
            }
        }
    }
}

TEST(Scaler, FantAveragesExactlyTheAreaEachPixelCovers) {
    // 2:1 of a one-pixel checker of 0 and 200: every output pixel is the mean of four inputs.
    auto checker = MakeBitmap(8, 6, PixelFormat::Gray8, [](int x, int y, int) { return (x + y) % 2 ? 200 : 0; });
    auto half = Scale(checker, 4, 3, InterpolationMode::Fant);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelByte(*half, x, y, 0), 100) << x << "," << y;

    // 3:2: the middle input pixel is split between both outputs.
    //   out0 = (0 * 1 + 90 * 0.5) / 1.5 = 30, out1 = (90 * 0.5 + 180 * 1) / 1.5 = 150
    auto three = MakeBitmap(3, 1, PixelFormat::Gray8, [](int x, int, int) { return x * 90; });
    auto two = Scale(three, 2, 1, InterpolationMode::Fant);
    EXPECT_EQ(PixelByte(*two, 0, 0, 0), 30);
    EXPECT_EQ(PixelByte(*two, 1, 0, 0), 150);

    // 7:3: the last output covers a third of pixel 4 and all of pixels 5 and 6:
    //   (120 / 3 + 150 + 180) / (7 / 3) = 158.57,
    auto seven = MakeBitmap(1, 7, PixelFormat::Gray8, [](int, int y, int) { return y * 30; });
    auto threeOut = Scale(seven, 1, 3, InterpolationMode::Fant);
    // and the first covers pixels 0 and 1 and a third of pixel 2: (0 + 30 + 60 / 3) * 3 / 7 = 21.43
    EXPECT_EQ(PixelByte(*threeOut, 0, 0, 0), 21);
    EXPECT_EQ(PixelByte(*threeOut, 0, 2, 0), 159);
}

TEST(Scaler, TheLastRowAndColumnAreNeitherDroppedNorRepeated) {
    // 9 x 9, black except a white last column and last row, shrunk 3:1: only the last output
    // row and column see them, each at exactly a third (the corner at a third plus two ninths).
    auto picture = MakeBitmap(9, 9, PixelFormat::Gray8, [](int x, int y, int) { return x == 8 || y == 8 ? 255 : 0; });
    auto out = Scale(picture, 3, 3, InterpolationMode::Fant);
    const int expected[3][3] = {{0, 0, 85}, {0, 0, 85}, {85, 85, 142}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelByte(*out, x, y, 0), expected[y][x]) << x << "," << y;
    // The widened cubic also covers the whole area, so it sees the white edge in the last row
    // and column, and nothing of it in the middle.
    for (InterpolationMode mode : {InterpolationMode::Fant, InterpolationMode::HighQualityCubic}) {
        auto o = Scale(picture, 3, 3, mode);
        EXPECT_GT(PixelByte(*o, 2, 0, 0), 0) << int(mode);
        EXPECT_GT(PixelByte(*o, 0, 2, 0), 0) << int(mode);
        EXPECT_EQ(PixelByte(*o, 0, 0, 0), 0) << int(mode);
        EXPECT_EQ(PixelByte(*o, 1, 1, 0), 0) << int(mode);
    }
}

TEST(Scaler, MirroredInputGivesMirroredOutputSoNoEdgeIsFavoured) {
    // A sampling grid shifted by half a pixel, or a dropped or repeated edge row, breaks the
    // symmetry between scaling a picture and scaling its mirror image.
    auto picture = MakeBitmap(29, 17, PixelFormat::BGR24, Busy);
    auto mirrored = FlipRotateSource(picture, kTransformFlipHorizontal | kTransformFlipVertical);
    for (InterpolationMode mode : kModes) {
        if (mode == InterpolationMode::NearestNeighbor) continue;  // picks one side on exact ties
        for (auto [w, h] : {std::pair{11, 6}, std::pair{64, 41}, std::pair{20, 17}}) {
            auto a = Scale(picture, w, h, mode);
            auto b = Pull(FlipRotateSource(Scale(mirrored, w, h, mode), kTransformRotate180));
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(PixelByte(*a, x, y, c) - PixelByte(*b, x, y, c)));
            EXPECT_LE(worst, 1) << "mode " << int(mode) << " to " << w << "x" << h;
        }
    }
}

TEST(Scaler, EnlargingKeepsTheEdgePixelsOfThePicture) {
    // A ramp of steps of 50 enlarged 4 times: the filters without negative lobes give the first
    // and last input rows back exactly; the cubic ones may overshoot a ramp near the edge by a
    // fraction of one step, never more.
    auto ramp = MakeBitmap(3, 5, PixelFormat::Gray8, [](int, int y, int) { return 10 + y * 50; });
    for (InterpolationMode mode : kModes) {
        const bool cubic = mode == InterpolationMode::Cubic || mode == InterpolationMode::HighQualityCubic;
        const int tolerance = cubic ? 50 / 6 : 0;
        auto big = Scale(ramp, 12, 20, mode);
        for (int x = 0; x < 12; ++x) {
            EXPECT_NEAR(PixelByte(*big, x, 0, 0), 10, tolerance) << int(mode);
            EXPECT_NEAR(PixelByte(*big, x, 19, 0), 210, tolerance) << int(mode);
        }
        if (!cubic) {
            for (int y = 1; y < 20; ++y) EXPECT_GE(PixelByte(*big, 5, y, 0), PixelByte(*big, 5, y - 1, 0)) << int(mode);
        }
    }
}

TEST(Scaler, ExtremeReductionsStillWeighEveryPixelAlike) {
    // 6000 -> 3 columns: each output averages 2000 pixels, every weight is a few fixed-point
    // units, and the rounding must not pile onto one of them. One bright pixel at the start of
    // each span, and a half-bright span, give exact expectations.
    auto picture = MakeBitmap(6000, 1, PixelFormat::Gray8, [](int x, int, int) {
        if (x >= 4000) return 128;
        return x % 2000 == 0 ? 255 : 0;
    });
    auto out = Scale(picture, 3, 1, InterpolationMode::Fant);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(PixelByte(*out, 0, 0, 0), 0);  // 255 / 2000 = 0.13
    EXPECT_EQ(PixelByte(*out, 1, 0, 0), 0);
    EXPECT_EQ(PixelByte(*out, 2, 0, 0), 128);
    auto hq = Scale(picture, 3, 1, InterpolationMode::HighQualityCubic);
    EXPECT_LE(PixelByte(*hq, 0, 0, 0), 1);
    // And flat stays exactly flat with thousands of taps.
    auto flat = MakeBitmap(6000, 2, PixelFormat::Gray8, [](int, int, int) { return 77; });
    for (InterpolationMode mode : kModes) {
        auto small = Scale(flat, 3, 1, mode);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelByte(*small, x, 0, 0), 77) << int(mode);
    }
}

TEST(Scaler, ARectangleOfTheOutputEqualsTheSameRectangleOfTheWhole) {
    auto picture = MakeBitmap(53, 41, PixelFormat::BGRA32, [](int x, int y, int c) { return c == 3 ? (x * 5 + y) & 255 : Busy(x, y, c); });
    for (InterpolationMode mode : kModes) {
        for (auto [w, h] : {std::pair{20, 17}, std::pair{97, 80}}) {
            auto scaler = ScaleSource(picture, w, h, mode);
            auto whole = Pull(scaler);
            ASSERT_NE(whole, nullptr);
            for (Rect r : {Rect{0, 0, 1, 1}, Rect{w - 1, h - 1, 1, 1}, Rect{3, 5, w - 6, 4}, Rect{w / 2, 0, w - w / 2, h},
                           Rect{0, h - 2, w, 2}})
                EXPECT_EQ(PullRect(scaler, r), RectOf(*whole, r)) << int(mode) << " rect " << r.x << "," << r.y << " " << r.width << "x" << r.height;
            Rect outside{w - 1, 0, 2, 1};
            EXPECT_TRUE(PullRect(scaler, outside).empty());
        }
    }
}

TEST(Scaler, TransparentPixelsGiveNoColourToTheirNeighbours) {
    // Quadrants: fully transparent with red colour bytes, and opaque green; rows and columns of
    // the filter windows both mix the two.
    auto picture = MakeBitmap(16, 10, PixelFormat::BGRA32, [](int x, int y, int c) {
        if ((x < 8) != (y < 5)) return c == 2 ? 255 : 0;
        return c == 1 || c == 3 ? 255 : 0;
    });
    for (InterpolationMode mode : kModes) {
        for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 4}, std::pair{40, 20}, std::pair{3, 30}}) {
            auto out = Scale(picture, w, h, mode);
            ASSERT_NE(out, nullptr);
            int bleeding = 0, greenLost = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (PixelByte(*out, x, y, 3) == 0) continue;
                    bleeding += PixelByte(*out, x, y, 2) != 0;
                    // Straight colour of a partly covered pixel is still the full green.
                    greenLost += PixelByte(*out, x, y, 1) < 254;
                }
            EXPECT_EQ(bleeding, 0) << int(mode) << " " << w << "x" << h;
            EXPECT_EQ(greenLost, 0) << int(mode) << " " << w << "x" << h;
        }
    }
}

TEST(Scaler, AreaAverageOfSemiTransparentPixelsMatchesTheExactWeightedMean) {
    // Against a direct evaluation of the definition: the alpha-weighted mean of the colour over
    // the exact area each output pixel covers. Random-looking colour and alpha, some rows opaque.
    const int inW = 23, inH = 19;
    auto picture = MakeBitmap(inW, inH, PixelFormat::BGRA32, [](int x, int y, int c) {
        if (c == 3) return y % 4 == 1 ? 255 : (x * 53 + y * 29) % 256;
        return Busy(x, y, c);
    });
    auto cover = [](int i, int j, int inLen, int outLen) {
        const double s = double(inLen) / outLen;
        return std::max(0.0, std::min((i + 1) * s, j + 1.0) - std::max(i * s, double(j)));
    };
    for (auto [w, h] : {std::pair{7, 5}, std::pair{10, 19}, std::pair{31, 40}}) {
        auto out = Scale(picture, w, h, InterpolationMode::Fant);
        ASSERT_NE(out, nullptr);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum[4] = {}, area = 0;
                for (int sy = 0; sy < inH; ++sy)
                    for (int sx = 0; sx < inW; ++sx) {
                        const double a = cover(x, sx, inW, w) * cover(y, sy, inH, h);
                        if (a == 0) continue;
                        const double alpha = PixelByte(*picture, sx, sy, 3);
                        for (int c = 0; c < 3; ++c) sum[c] += a * alpha * PixelByte(*picture, sx, sy, c);
                        sum[3] += a * alpha;
                        area += a;
                    }
                const double alpha = sum[3] / area;
                worst = std::max(worst, std::abs(PixelByte(*out, x, y, 3) - int(std::lround(alpha))));
                if (alpha < 16) continue;  // colour of nearly invisible pixels is coarse by nature
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(PixelByte(*out, x, y, c) - int(std::lround(sum[c] / sum[3]))));
            }
        EXPECT_LE(worst, 1) << w << "x" << h;
    }
}

TEST(Scaler, SameSizeOrNothingToDoGivesTheInputItself) {
    auto picture = MakeBitmap(6, 4, PixelFormat::BGR24, Busy);
    EXPECT_EQ(ScaleSource(picture, 6, 4, InterpolationMode::Fant), picture);
    EXPECT_EQ(ScaleSource(picture, 0, 4, InterpolationMode::Fant), picture);
    EXPECT_EQ(ScaleSource(picture, 3, -1, InterpolationMode::Fant), picture);
    EXPECT_EQ(ScaleSource(nullptr, 3, 2, InterpolationMode::Fant), nullptr);
    auto scaler = ScaleSource(picture, 3, 2, InterpolationMode::Cubic);
    EXPECT_EQ(scaler->GetSize(), (Size{3, 2}));
    EXPECT_EQ(scaler->GetPixelFormat(), PixelFormat::BGR24);
}

TEST(Scaler, ScalesFromTheInputsReducedStandInAndPullsOncePerRequest) {
    auto full = std::make_shared<ProbeSource>(MakeBitmap(64, 48, PixelFormat::BGR24, [](int, int, int) { return 50; }));
    auto reduced = std::make_shared<ProbeSource>(MakeBitmap(16, 12, PixelFormat::BGR24, [](int, int, int) { return 80; }));
    full->reduced = reduced;
    auto scaler = ScaleSource(full, 10, 7, InterpolationMode::HighQualityCubic);
    auto out = Pull(scaler);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(full->reducedMinWidth, 10);
    EXPECT_EQ(full->reducedMinHeight, 7);
    EXPECT_EQ(PixelByte(*out, 9, 6, 0), 80) << "scaled from the stand-in";
    EXPECT_EQ(full->copies.load(), 0);
    EXPECT_EQ(reduced->copies.load(), 1);
    Rect corner{5, 3, 5, 4};
    EXPECT_EQ(PullRect(scaler, corner), RectOf(*out, corner));
    EXPECT_EQ(reduced->copies.load(), 2);

    // A stand-in smaller than asked for is not used.
    auto plain = std::make_shared<ProbeSource>(MakeBitmap(64, 48, PixelFormat::BGR24, [](int, int, int) { return 50; }));
    plain->reduced = MakeBitmap(8, 6, PixelFormat::BGR24, [](int, int, int) { return 80; });
    EXPECT_EQ(PixelByte(*Scale(plain, 10, 7, InterpolationMode::Fant), 0, 0, 0), 50);

    // A stand-in that fails hands over to the picture itself; when both fail, so does the scaler.
    auto backed = std::make_shared<ProbeSource>(MakeBitmap(64, 48, PixelFormat::BGR24, [](int, int, int) { return 50; }));
    auto broken = std::make_shared<ProbeSource>(MakeBitmap(16, 12, PixelFormat::BGR24, [](int, int, int) { return 80; }));
    broken->fail = true;
    backed->reduced = broken;
    auto fallback = Scale(backed, 10, 7, InterpolationMode::Fant);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(PixelByte(*fallback, 0, 0, 0), 50);
    EXPECT_EQ(broken->copies.load(), 1);
    EXPECT_EQ(backed->copies.load(), 1);
    backed->fail = true;
    EXPECT_EQ(Scale(backed, 10, 7, InterpolationMode::Fant), nullptr);

    auto failing = std::make_shared<ProbeSource>(MakeBitmap(8, 8, PixelFormat::Gray8, Busy));
    failing->fail = true;
    EXPECT_EQ(Scale(failing, 3, 3, InterpolationMode::Fant), nullptr);
}

TEST(Scaler, EveryInstructionSetGivesTheSameBytes) {
    // Odd widths leave tails for the scalar loops; transparency takes the premultiplied paths.
    auto picture = MakeBitmap(301, 207, PixelFormat::BGRA32, [](int x, int y, int c) {
        return c == 3 ? (y % 3 ? 255 : (x * 7) & 255) : Busy(x, y, c);
    });
    const int best = LimitScalerSimd(-1);
    for (InterpolationMode mode : kModes) {
        for (auto [w, h] : {std::pair{97, 61}, std::pair{613, 450}}) {
            std::vector<std::uint8_t> reference;
            for (int level = best; level >= 0; --level) {
                ASSERT_EQ(LimitScalerSimd(level), level);
                auto out = Scale(picture, w, h, mode);
                ASSERT_NE(out, nullptr);
                auto bytes = RectOf(*out, {0, 0, w, h});
                if (reference.empty()) reference = bytes;
                EXPECT_TRUE(bytes == reference) << "level " << level << " mode " << int(mode) << " " << w;
            }
        }
    }
    LimitScalerSimd(-1);
}

TEST(Scaler, SplittingRowsOverThreadsGivesTheSameBytesAsOneThread) {
    // Large enough that the work is split into bands.
    auto picture = MakeBitmap(1300, 900, PixelFormat::BGRA32, Busy);
    for (InterpolationMode mode : {InterpolationMode::Fant, InterpolationMode::HighQualityCubic}) {
        for (auto [w, h] : {std::pair{500, 333}, std::pair{1500, 1000}}) {
            SetSplitThreadLimit(1);
            auto single = Scale(picture, w, h, mode);
            SetSplitThreadLimit(0);
            auto split = Scale(picture, w, h, mode);
            ASSERT_NE(single, nullptr);
            ASSERT_NE(split, nullptr);
            EXPECT_TRUE(RectOf(*single, {0, 0, w, h}) == RectOf(*split, {0, 0, w, h})) << int(mode) << " " << w;
        }
    }
}

TEST(Scaler, HighQualityCubicWidensWhenShrinkingSoFineDetailAveragesOut) {
    // Stripes one bright column in three, shrunk 3:1: the mean is 85. A filter that is not
    // widened samples the stripes (aliasing) and is far off; the widened one is close to the mean.
    auto stripes = MakeBitmap(60, 6, PixelFormat::Gray8, [](int x, int, int) { return x % 3 == 1 ? 255 : 0; });
    auto fant = Scale(stripes, 20, 2, InterpolationMode::Fant);
    auto hq = Scale(stripes, 20, 2, InterpolationMode::HighQualityCubic);
    auto cubic = Scale(stripes, 20, 2, InterpolationMode::Cubic);
    int worstHq = 0, worstCubic = 0;
    for (int x = 1; x < 19; ++x) {
        EXPECT_EQ(PixelByte(*fant, x, 0, 0), 85);
        worstHq = std::max(worstHq, std::abs(PixelByte(*hq, x, 0, 0) - 85));
        worstCubic = std::max(worstCubic, std::abs(PixelByte(*cubic, x, 0, 0) - 85));
    }
    EXPECT_LE(worstHq, 8);
    EXPECT_GE(worstCubic, 40);
}

TEST(Scaler, RowsInSequenceAreScaledBandByBandToTheSameBytes) {
    struct Case {
        int inW, inH, outW, outH;
        PixelFormat format;
        InterpolationMode mode;
        Rect rect;  // width 0: the whole output
    };
    const Case cases[] = {
        {600, 900, 211, 317, PixelFormat::BGR24, InterpolationMode::Fant, {}},
        {600, 900, 211, 317, PixelFormat::BGR24, InterpolationMode::Fant, {17, 100, 150, 217}},
        {640, 480, 64, 48, PixelFormat::Gray8, InterpolationMode::HighQualityCubic, {}},
        {300, 700, 40, 23, PixelFormat::BGRA32, InterpolationMode::NearestNeighbor, {}},  // rows skipped between bands
        {120, 90, 250, 200, PixelFormat::BGR24, InterpolationMode::Cubic, {0, 150, 250, 50}},
        {97, 501, 96, 500, PixelFormat::BGR32, InterpolationMode::Linear, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.inW << "x" << c.inH << " -> " << c.outW << "x" << c.outH << " mode "
                                        << int(c.mode) << " at row " << c.rect.y);
        auto picture = MakeBitmap(c.inW, c.inH, c.format, [](int x, int y, int ch) {
            return ch == 3 ? (y % 5 ? 255 : (x * 11) & 255) : Busy(x, y, ch);
        });
        auto probe = std::make_shared<RowProbe>(picture);
        const Rect r = c.rect.width ? c.rect : Rect{0, 0, c.outW, c.outH};
        const auto expected = PullRect(ScaleSource(picture, c.outW, c.outH, c.mode), r);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(PullRect(ScaleSource(probe, c.outW, c.outH, c.mode), r), expected);
        EXPECT_EQ(probe->copies, 0) << "the input region is never pulled at once";
        EXPECT_EQ(probe->opened, 1);
        EXPECT_LE(probe->largestRead, 80) << "only a band of rows at a time";
        EXPECT_LE(probe->rowsRead, c.inH) << "no row is read twice";
    }
}

TEST(Scaler, ARowThatCannotBeReadFailsTheWholeRequest) {
    auto picture = MakeBitmap(200, 400, PixelFormat::BGR24, Busy);
    auto probe = std::make_shared<RowProbe>(picture);
    probe->failAtRow = 300;
    auto scaled = ScaleSource(probe, 50, 100, InterpolationMode::Fant);
    std::vector<std::uint8_t> out(50 * 3 * 100);
    EXPECT_FALSE(scaled->CopyPixels(nullptr, 150, out.size(), out.data()));
    // Rows above the damage still scale.
    const Rect top{0, 0, 50, 70};
    EXPECT_EQ(PullRect(scaled, top), RectOf(*Scale(picture, 50, 100, InterpolationMode::Fant), top));
}

// A reduction whose filter window would pass the tap limit goes through an area average to an
// intermediate size: flat stays flat, and a picture of two halves still comes out as its two
// halves exactly.
TEST(Scaler, ReductionsPastTheTapLimitStillAverageEveryPixel) {
    auto halves = MakeBitmap(1000000, 1, PixelFormat::Gray8, [](int x, int, int) { return x < 500000 ? 0 : 200; });
    auto out = Scale(halves, 2, 1, InterpolationMode::Fant);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(PixelByte(*out, 0, 0, 0), 0);
    EXPECT_EQ(PixelByte(*out, 1, 0, 0), 200);
    auto flat = MakeBitmap(1000000, 1, PixelFormat::Gray8, [](int, int, int) { return 91; });
    for (InterpolationMode mode : kModes) {
        auto small = Scale(flat, 3, 1, mode);
        ASSERT_NE(small, nullptr) << int(mode);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelByte(*small, x, 0, 0), 91) << int(mode);
    }
}

// An output whose weight table would be too large is made in parts; each pixel comes out as
// when its own small rectangle is asked for.
TEST(Scaler, AnOutputMadeInPartsEqualsItsRectanglesMadeAlone) {
    auto picture = MakeBitmap(3000000, 1, PixelFormat::Gray8, [](int x, int, int) { return Busy(x / 97, 0, 0); });
    for (InterpolationMode mode : {InterpolationMode::Fant, InterpolationMode::HighQualityCubic}) {
        auto scaler = ScaleSource(picture, 12000, 1, mode);
        const auto whole = Pull(scaler);
        ASSERT_NE(whole, nullptr);
        for (int x0 = 0; x0 < 12000; x0 += 2999) {
            const Rect r{x0, 0, std::min(2999, 12000 - x0), 1};
            std::vector<std::uint8_t> part(std::size_t(r.width));
            ASSERT_TRUE(scaler->CopyPixels(&r, part.size(), part.size(), part.data()));
            EXPECT_EQ(0, std::memcmp(part.data(), whole->Row(0) + x0, part.size())) << int(mode) << " at " << x0;
        }
    }
}


// Claims a picture far larger than anything in memory, with a stand-in that fails: the
// damaged file of a huge picture. Counts the pulls of the picture itself.
class HugeClaim final : public BitmapSource {
public:
    Size GetSize() const override { return {20000, 20000}; }
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGRA32; }
    bool CopyPixels(const Rect*, std::size_t, std::size_t, std::uint8_t*) override {
        ++pulls;
        return false;
    }
    BitmapSourcePtr CreateReduced(int, int) override { return reduced; }
    std::shared_ptr<ProbeSource> reduced;
    std::atomic<int> pulls{0};
};

TEST(Scaler, AFailedStandInOfAHugePictureIsNotFollowedByPullingThePictureWhole) {
    auto huge = std::make_shared<HugeClaim>();
    huge->reduced = std::make_shared<ProbeSource>(MakeBitmap(800, 800, PixelFormat::BGRA32, Busy));
    huge->reduced->fail = true;
    EXPECT_EQ(Scale(huge, 800, 800, InterpolationMode::Fant), nullptr);
    EXPECT_EQ(huge->reduced->copies.load(), 1);
    EXPECT_EQ(huge->pulls.load(), 0) << "1.6 GB pulled to find out the file is damaged";
}
