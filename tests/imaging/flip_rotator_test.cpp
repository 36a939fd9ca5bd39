#include <gtest/gtest.h>

#include "imaging/transform_fixtures.h"
#include "platform/imaging/flip_rotator.h"

#include <string>

using namespace imaging;
using namespace imaging::testing;

namespace {

// The 3 x 2 picture
//   a b c
//   d e f
// as Gray8 letters.
MemoryBitmapPtr Letters() {
    const char* rows[] = {"abc", "def"};
    return MakeBitmap(3, 2, PixelFormat::Gray8, [&](int x, int y, int) { return rows[y][x]; });
}

std::string RowsOf(const BitmapSourcePtr& source) {
    auto bitmap = Pull(source);
    std::string text;
    if (!bitmap) return text;
    for (int y = 0; y < bitmap->GetSize().height; ++y) {
        if (y) text += '/';
        for (int x = 0; x < bitmap->GetSize().width; ++x) text += char(PixelByte(*bitmap, x, y, 0));
    }
    return text;
}

}  // namespace

TEST(FlipRotator, EveryOrientationOfAnOddSizedPictureIsExact) {
    struct Case {
        int transform;
        const char* expected;
    };
    const Case cases[] = {
        {1, "da/eb/fc"},        // a quarter turn clockwise
        {2, "fed/cba"},         // half a turn
        {3, "cf/be/ad"},        // a quarter turn counter-clockwise
        {8, "cba/fed"},         // mirrored left to right
        {16, "def/abc"},        // mirrored top to bottom
        {9, "fc/eb/da"},        // mirrored left to right, then turned: the anti-diagonal mirror
        {17, "ad/be/cf"},       // mirrored top to bottom, then turned: the main-diagonal mirror
        {10, "def/abc"},        // both of these equal a single mirror
        {11, "ad/be/cf"},
        {18, "cba/fed"},
        {19, "fc/eb/da"},
        {24, "fed/cba"},        // both mirrors are half a turn
        {26, "abc/def"},        // ... and half a turn more is the picture itself
    };
    for (const Case& c : cases) EXPECT_EQ(RowsOf(FlipRotateSource(Letters(), c.transform)), c.expected) << c.transform;
}

TEST(FlipRotator, MultiByteFormatsMoveWholePixelsAcrossTileEdges) {
    // Larger than one 64 x 64 tile in both directions and of odd size, so partial tiles are used.
    const int w = 131, h = 67;
    for (PixelFormat format : {PixelFormat::BGR24, PixelFormat::BGRA32}) {
        auto picture = MakeBitmap(w, h, format, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 61) & 255; });
        auto turned = Pull(FlipRotateSource(picture, kTransformRotate90));
        ASSERT_NE(turned, nullptr);
        ASSERT_EQ(turned->GetSize(), (Size{h, w}));
        ASSERT_EQ(turned->GetPixelFormat(), format);
        const int bytes = BitsPerPixel(format) / 8;
        int wrong = 0;
        // Turned clockwise, the left column read from the bottom becomes the top row.
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < h; ++x)
                for (int c = 0; c < bytes; ++c) wrong += PixelByte(*turned, x, y, c) != PixelByte(*picture, y, h - 1 - x, c);
        EXPECT_EQ(wrong, 0);

        // Four quarter turns, and any transform followed by its inverse, give the picture back.
        BitmapSourcePtr back = picture;
        for (int i = 0; i < 4; ++i) back = FlipRotateSource(back, kTransformRotate90);
        EXPECT_EQ(RectOf(*Pull(back), {0, 0, w, h}), RectOf(*picture, {0, 0, w, h}));
        auto undone = Pull(FlipRotateSource(FlipRotateSource(picture, 9), 9));
        EXPECT_EQ(RectOf(*undone, {0, 0, w, h}), RectOf(*picture, {0, 0, w, h}));
    }
}

TEST(FlipRotator, NothingToDoOrCannotDoGivesTheInputItself) {
    auto picture = Letters();
    EXPECT_EQ(FlipRotateSource(picture, 0), picture);
    for (int invalid : {-1, 4, 32, 7})
        EXPECT_EQ(FlipRotateSource(picture, invalid), picture) << invalid;
    auto failing = std::make_shared<ProbeSource>(picture);
    failing->fail = true;
    EXPECT_EQ(FlipRotateSource(failing, kTransformRotate90), failing);
    EXPECT_EQ(FlipRotateSource(nullptr, kTransformRotate90), nullptr);
}

TEST(FlipRotator, TurnedResultIsInMemoryAndPullsItsInputOnce) {
    auto probe = std::make_shared<ProbeSource>(Letters());
    auto turned = FlipRotateSource(probe, kTransformRotate270);
    EXPECT_NE(std::dynamic_pointer_cast<MemoryBitmap>(turned), nullptr);
    EXPECT_EQ(RowsOf(turned), "cf/be/ad");
    EXPECT_EQ(RowsOf(turned), "cf/be/ad");
    EXPECT_EQ(probe->copies.load(), 1);
    EXPECT_EQ(TransformedSize({3, 2}, 17), (Size{2, 3}));
    EXPECT_EQ(TransformedSize({3, 2}, 18), (Size{3, 2}));
}
