/*
 * Checks TransformColors, which converts pictures between a colour profile and sRGB, against
 * values worked out separately. The helpers build profiles with lcms2 and turn them into bytes
 * through Save, and ThroughLcms computes a double-precision reference picture from the same bytes.
 * Colours are compared with a small tolerance, because rounding may differ, while alpha is mostly
 * checked exactly. A profile that cannot be used must give back the very pointer that went in, so
 * several tests compare pointers and not pixels.
 */
#include <gtest/gtest.h>

#include "imaging/transform_fixtures.h"
#include "platform/imaging/color_transform.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace imaging;
using namespace imaging::testing;

namespace {

// Takes over the profile: it is closed here whether or not saving worked, and the caller must not
// use it again. A null profile or a failed size query gives an empty array.
QByteArray Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // The first call, with no buffer, only reports the size needed; the second fills the buffer.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(int(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

// sRGB primaries and white, but linear: stored values are light intensities.
QByteArray LinearRgbProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // One curve stands in all three slots, so it is freed once. The profile has its own copy by
    // now and stays usable.
    cmsFreeToneCurve(linear);
    return Save(profile);
}

// Primaries of a common wide-gamut working space, gamma 2.2.
QByteArray WideGamutProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // The same gamma serves all three channels; with the wider green primary, many of its colours
    // lie outside sRGB and have to be clipped.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return Save(profile);
}

// Linear sRGB primaries in the matrix tags, but a lookup-table tag (which colour management
// prefers) with a different tone curve, gamma 0.5: only a transform that honours the table
// gets the colours right.
QByteArray ProfileWithLookupTable() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    // RGB -> XYZ as lcms2 encodes XYZ inside pipelines (1 + 32767/32768 at full scale).
    const double scale = 1.0 / (1.0 + 32767.0 / 32768.0);
    // Stored row by row as X, Y, Z, with one column for each primary.
    double matrix[9];
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        // The colorants are read back from the profile because lcms2 has already adapted them to
        // the D50 white that profiles use. The pointer belongs to the profile and must not be
        // freed.
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
        matrix[0 + c] = xyz->X * scale;
        matrix[3 + c] = xyz->Y * scale;
        matrix[6 + c] = xyz->Z * scale;
    }
    // Curves, matrix, curves: the shape a lookup-table tag can hold.
    cmsToneCurve* root = cmsBuildGamma(nullptr, 0.5);
    cmsToneCurve* same = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* roots[3] = {root, root, root};
    cmsToneCurve* sames[3] = {same, same, same};
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    // The pipeline owns the stages inserted into it, and the stages copy their curves, so just the
    // pipeline and the two curves are freed below.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, roots));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, sames));
    // AToB0 is the device-to-XYZ table for the perceptual intent, the one that ThroughLcms asks
    // for. Writing the tag copies the pipeline, so it can be freed right after.
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    cmsFreeToneCurve(root);
    cmsFreeToneCurve(same);
    return Save(profile);
}

// The same picture through lcms2 in double precision, rounded once at the end: the exact
// colour maths to compare with.
MemoryBitmapPtr ThroughLcms(const MemoryBitmapPtr& picture, const QByteArray& profileBytes, int direction) {
    // Alpha never passes through lcms2 and is copied unchanged. The result is null when no
    // transform can be made from the profile.
    cmsHPROFILE profile = cmsOpenProfileFromMem(profileBytes.constData(), cmsUInt32Number(profileBytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = direction == kProfileToSrgb
                          ? cmsCreateTransform(profile, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0)
                          : cmsCreateTransform(srgb, TYPE_RGB_DBL, profile, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    // A finished transform no longer needs its profiles. Closing them before the null check covers
    // the failing path too.
    cmsCloseProfile(profile);
    cmsCloseProfile(srgb);
    if (!t) return nullptr;
    const Size size = picture->GetSize();
    auto out = MemoryBitmap::Create(size.width, size.height, PixelFormat::BGRA32);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::uint8_t* s = picture->Row(y) + 4 * x;
            // Bitmaps store blue first and lcms2 wants red first in 0..1, so the order is turned
            // round here and back again when storing.
            double rgb[3] = {s[2] / 255.0, s[1] / 255.0, s[0] / 255.0}, result[3];
            cmsDoTransform(t, rgb, result, 1);
            std::uint8_t* d = out->Row(y) + 4 * x;
            // Colours outside the target gamut come out below 0 or above 1. Without the clamp they
            // would wrap around in the byte cast.
            for (int c = 0; c < 3; ++c) d[2 - c] = std::uint8_t(std::lround(std::clamp(result[c], 0.0, 1.0) * 255.0));
            d[3] = s[3];
        }
    cmsDeleteTransform(t);
    return out;
}

// The sRGB tone curve, with a straight piece near black and a power above it. Linear 128 / 255 =
// 0.502 gives 0.737, which is 188 as a byte.
double SrgbEncode(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Grey 128 at alpha 77, a saturated red at alpha 255, black and white.
MemoryBitmapPtr Swatches() {
    // Each entry is blue, green, red, alpha. The column picks the colour and the row is ignored,
    // so all three rows are alike.
    const int px[4][4] = {{128, 128, 128, 77}, {0, 0, 200, 255}, {0, 0, 0, 255}, {255, 255, 255, 10}};
    return MakeBitmap(4, 3, PixelFormat::BGRA32, [&](int x, int, int c) { return px[x][c]; });
}

}  // namespace

TEST(ColorTransform, LinearProfileToSrgbBrightensMidtonesAndKeepsAlpha) {
    const QByteArray profile = LinearRgbProfile();
    ASSERT_FALSE(profile.isEmpty());
    auto picture = Swatches();
    auto managed = TransformColors(picture, profile, kProfileToSrgb);
    // An unusable profile would return the picture itself; this makes sure a transform was really
    // set up.
    ASSERT_NE(managed, picture);
    EXPECT_EQ(managed->GetPixelFormat(), PixelFormat::BGRA32);
    auto out = Pull(managed);
    ASSERT_NE(out, nullptr);
    const int grey = int(std::lround(SrgbEncode(128.0 / 255.0) * 255.0));  // 188
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(PixelByte(*out, 0, 2, c), grey, 2) << c;
    EXPECT_EQ(PixelByte(*out, 0, 2, 3), 77);
    // Red 200 is linear 0.784 and encodes to about 229. Its green must stay near zero, as both
    // sides share the sRGB primaries.
    EXPECT_NEAR(PixelByte(*out, 1, 0, 2), std::lround(SrgbEncode(200.0 / 255.0) * 255.0), 2);
    EXPECT_LE(PixelByte(*out, 1, 0, 1), 2);
    EXPECT_LE(PixelByte(*out, 2, 1, 0), 1);
    // White keeps its full value although its alpha is 10, so colour is not multiplied by alpha on
    // the way.
    EXPECT_GE(PixelByte(*out, 3, 1, 0), 254);
    EXPECT_EQ(PixelByte(*out, 3, 1, 3), 10);

    // And back: sRGB to the linear profile undoes it.
    auto back = Pull(TransformColors(managed, profile, kSrgbToProfile));
    ASSERT_NE(back, nullptr);
    // The way back starts from values already rounded to bytes, hence the tolerance.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(PixelByte(*back, 0, 0, c), 128, 2);
    EXPECT_NEAR(PixelByte(*back, 1, 0, 2), 200, 2);
}

TEST(ColorTransform, AgreesWithExactColourMathsOnEveryKindOfColour) {
    // 64 x 64 colours spread over the cube, with dark ones, saturated ones and half-transparent ones.
    auto picture = MakeBitmap(64, 64, PixelFormat::BGRA32, [](int x, int y, int c) {
        // The pixel number has 12 bits, four for each channel, so all 4096 mixes of 16 levels
        // occur. Multiplying by 17 spreads 0..15 over 0..255, and the XOR changes just the low
        // three bits, so the values stay within a byte and are less regular. Pixel 0x123 starts
        // from 51, 34, 17 before that.
        const int i = y * 64 + x;
        if (c == 3) return i % 5 == 0 ? 128 : 255;
        return int(((i >> (4 * c)) & 15) * 17 ^ ((std::uint32_t(i) * 2654435761u >> (8 + 3 * c)) & 7));
    });
    for (const QByteArray& profile : {LinearRgbProfile(), WideGamutProfile(), ProfileWithLookupTable()}) {
        for (int direction : {kProfileToSrgb, kSrgbToProfile}) {
            if (profile == ProfileWithLookupTable() && direction == kSrgbToProfile) continue;  // no reverse table
            auto ours = Pull(TransformColors(picture, profile, direction));
            auto theirs = ThroughLcms(picture, profile, direction);
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(theirs, nullptr);
            // The largest difference over all pixels and channels, alpha included, so one bad
            // colour among 4096 is enough to fail.
            int worst = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(PixelByte(*ours, x, y, c) - PixelByte(*theirs, x, y, c)));
            EXPECT_LE(worst, 1) << "profile of " << profile.size() << " bytes, direction " << direction;
        }
    }
}

TEST(ColorTransform, ALookupTableInTheProfileIsHonoured) {
    // Grey 64 through the table's gamma 0.5 is linear 0.5, sRGB 188; through the matrix tags'
    // gamma 1.0 it would be linear 0.25, sRGB 137.
    auto grey = MakeBitmap(2, 2, PixelFormat::BGRA32, [](int, int, int c) { return c == 3 ? 255 : 64; });
    // The two possible answers lie 51 apart, far beyond the tolerance of 2, so the result shows
    // clearly which tag was used.
    auto out = Pull(TransformColors(grey, ProfileWithLookupTable(), kProfileToSrgb));
    ASSERT_NE(out, nullptr);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(PixelByte(*out, 1, 1, c), 188, 2) << c;
}

TEST(ColorTransform, SrgbProfileIsAlmostTheIdentity) {
    const QByteArray srgb = Save(cmsCreate_sRGBProfile());
    // Blue takes each of the 256 values once, and green and red are the same ramp shifted by 85
    // and 170, so every level of every channel is tried.
    auto picture = MakeBitmap(16, 16, PixelFormat::BGRA32, [](int x, int y, int c) { return c == 3 ? 255 : (x * 16 + y + c * 85) & 255; });
    for (int direction : {kProfileToSrgb, kSrgbToProfile}) {
        auto out = Pull(TransformColors(picture, srgb, direction));
        ASSERT_NE(out, nullptr);
        int worst = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(PixelByte(*out, x, y, c) - PixelByte(*picture, x, y, c)));
        // One step of rounding is allowed, since the profile's curves and matrix are still
        // applied.
        EXPECT_LE(worst, 1) << direction;
    }
}

TEST(ColorTransform, ProfilesThatDoNotDescribeRgbPixelsGiveTheInputItself) {
    auto picture = Swatches();
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // The curve is freed after Save has written the profile out, so nothing refers to it any more.
    const QByteArray grey = Save(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    const QByteArray lab = Save(cmsCreateLab4Profile(nullptr));
    const QByteArray cmyk = Save(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300));
    QByteArray truncated = LinearRgbProfile();
    // The header still states the full length, but half of the data is gone.
    truncated.truncate(truncated.size() / 2);
    const QByteArray junk("not a colour profile at all, just some bytes that are long enough");
    for (const QByteArray& profile : {grey, lab, cmyk, truncated, junk, QByteArray()})
        EXPECT_EQ(TransformColors(picture, profile, kProfileToSrgb), picture) << profile.size();
    // A direction that is neither of the two constants also returns the input, and a null picture
    // gives null.
    EXPECT_EQ(TransformColors(picture, LinearRgbProfile(), 2), picture);
    EXPECT_EQ(TransformColors(nullptr, LinearRgbProfile(), kProfileToSrgb), nullptr);
}

TEST(ColorTransform, OtherFormatsAreConvertedAndFailuresPassThrough) {
    const QByteArray profile = LinearRgbProfile();
    // BGR24 has no alpha, so the BGRA32 result must be filled with 255, fully opaque.
    auto bgr = MakeBitmap(3, 2, PixelFormat::BGR24, [](int, int, int) { return 128; });
    auto out = Pull(TransformColors(bgr, profile, kProfileToSrgb));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelFormat(), PixelFormat::BGRA32);
    EXPECT_NEAR(PixelByte(*out, 2, 1, 1), 188, 2);
    EXPECT_EQ(PixelByte(*out, 2, 1, 3), 255);

    // A source that cannot deliver its pixels must make the pull fail, not yield a picture of
    // made-up colours.
    auto failing = std::make_shared<ProbeSource>(Swatches());
    failing->fail = true;
    EXPECT_EQ(Pull(TransformColors(failing, profile, kProfileToSrgb)), nullptr);

    // A rectangle is transformed like the whole.
    auto managed = TransformColors(Swatches(), profile, kProfileToSrgb);
    // This rectangle starts away from the origin and reaches the right and bottom edges of the 4 x
    // 3 picture, so a mistake in offsets would show.
    Rect r{1, 1, 3, 2};
    EXPECT_EQ(PullRect(managed, r), RectOf(*Pull(managed), r));
}

TEST(ColorTransform, ThreadsShareOneTransformSafely) {
    const QByteArray profile = LinearRgbProfile();
    auto picture = MakeBitmap(257, 129, PixelFormat::BGRA32, [](int x, int y, int c) { return c == 3 ? 255 : (x * 3 + y * 5 + c * 40) & 255; });
    auto expected = Pull(TransformColors(picture, profile, kProfileToSrgb));
    ASSERT_NE(expected, nullptr);
    // Computed before the threads start and only read by them, so it needs no lock.
    const auto want = RectOf(*expected, {0, 0, 257, 129});
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                // Each round makes its own transformed source from the same picture and profile,
                // so set-up and pixel work both run side by side.
                auto got = Pull(TransformColors(picture, profile, kProfileToSrgb));
                if (!got || RectOf(*got, {0, 0, 257, 129}) != want) ++mismatches;
            }
        });
    // The threads hold references to the locals here, so all must finish before the counter is
    // read and the function returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ColorTransform, OffersTheTransformedStandInOfItsInput) {
    auto probe = std::make_shared<ProbeSource>(MakeBitmap(8, 8, PixelFormat::BGR24, [](int, int, int) { return 128; }));
    // The probe offers this small picture as its reduced form. The size shows that it was used,
    // and 188 in place of 128 shows that the colours were still transformed on top of it.
    probe->reduced = MakeBitmap(2, 2, PixelFormat::BGR24, [](int, int, int) { return 128; });
    auto reduced = TransformColors(probe, LinearRgbProfile(), kProfileToSrgb)->CreateReduced(2, 2);
    ASSERT_NE(reduced, nullptr);
    auto out = Pull(reduced);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetSize(), (Size{2, 2}));
    EXPECT_NEAR(PixelByte(*out, 1, 1, 0), 188, 2);
}
