/*
 * Checks the limits MemoryBitmap puts on its inputs and the exact layout of its rows. Bitmaps come
 * from Create, CreateForOverwrite or CreateFromSource, are reached row by row through Row, and are
 * copied out by CopyPixels with a rectangle, a stride and a buffer size. A null pointer or a false
 * return stands for refusal, so the tests assert a non-null bitmap before they touch its rows.
 */
#include <gtest/gtest.h>

#include "platform/imaging/memory_bitmap.h"

#include <limits>
#include <vector>

using namespace imaging;

TEST(MemoryBitmap, RefusesEmptyAndOversizedPicturesBeforeAllocating) {
    EXPECT_EQ(MemoryBitmap::Create(0, 10, PixelFormat::BGRA32), nullptr);
    EXPECT_EQ(MemoryBitmap::Create(10, -1, PixelFormat::BGRA32), nullptr);
    EXPECT_EQ(MemoryBitmap::Create(10, 10, PixelFormat::Unknown), nullptr);
    // 100 000 x 100 000 x 4 bytes = 40 GB: the product overflows 32 bits and must be refused.
    EXPECT_EQ(MemoryBitmap::Create(100000, 100000, PixelFormat::BGRA32), nullptr);
}

TEST(MemoryBitmap, StrideIsFourByteAlignedAndRectanglesAreBoundsChecked) {
    // Three BGR24 pixels take 9 bytes, which round up to a stride of 12.
    auto bmp = MemoryBitmap::Create(3, 2, PixelFormat::BGR24);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Stride(), 12u);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 9; ++i) bmp->Row(y)[i] = std::uint8_t(y * 10 + i);

    std::uint8_t out[6] = {};
    // Column 2 starts at byte 2 * 3 = 6 and the fill is y * 10 + i, so the two copied pixels begin
    // with 6 and 16.
    Rect lastPixelOfEachRow{2, 0, 1, 2};
    ASSERT_TRUE(bmp->CopyPixels(&lastPixelOfEachRow, 3, sizeof out, out));
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[3], 16);

    Rect pastRight{2, 0, 2, 1};
    EXPECT_FALSE(bmp->CopyPixels(&pastRight, 6, sizeof out, out));
    // Two packed rows of 9 bytes need 18, hence the refusal at 17.
    Rect whole{0, 0, 3, 2};
    EXPECT_FALSE(bmp->CopyPixels(&whole, 9, 17, out)) << "buffer one byte short";
}

TEST(MemoryBitmap, FromSourceOfAMemoryBitmapSharesItInsteadOfCopying) {
    auto bmp = MemoryBitmap::Create(4, 4, PixelFormat::BGRA32);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(MemoryBitmap::CreateFromSource(bmp), bmp);
}

TEST(MemoryBitmap, AStrideThatWouldWrapAroundIsRefused) {
    auto bmp = MemoryBitmap::Create(4, 3, PixelFormat::Gray8);
    ASSERT_NE(bmp, nullptr);
    std::uint8_t out[16] = {};
    // With a 64-bit size_t this is 2^63: two strides wrap to 0, and an unchecked end of 2 * stride
    // + 4 would seem to fit in 16 bytes.
    const std::size_t hugeStride = (std::numeric_limits<std::size_t>::max() / 2) + 1;
    EXPECT_FALSE(bmp->CopyPixels(nullptr, hugeStride, sizeof out, out));
    EXPECT_TRUE(bmp->CopyPixels(nullptr, 4, 12, out));
    EXPECT_FALSE(bmp->CopyPixels(nullptr, 4, 11, out));
}

TEST(MemoryBitmap, OverwriteBitmapsAreCheckedLikeOthersAndTheirRowPaddingIsZero) {
    EXPECT_EQ(MemoryBitmap::CreateForOverwrite(0, 10, PixelFormat::BGR24), nullptr);
    EXPECT_EQ(MemoryBitmap::CreateForOverwrite(100000, 100000, PixelFormat::BGRA32), nullptr);
    for (PixelFormat format : {PixelFormat::Gray8, PixelFormat::BGR24}) {
        for (int round = 0; round < 3; ++round) {
            // Freed memory full of other bytes is what the allocator hands out next.
            { std::vector<std::uint8_t> dirty(5 * 12, 0xAB); }
            auto bmp = MemoryBitmap::CreateForOverwrite(3, 5, format);
            ASSERT_NE(bmp, nullptr);
            // Gray8 leaves 1 padding byte per row (3 of 4 used), BGR24 leaves 3 (9 of 12 used).
            const std::size_t rowBytes = std::size_t(3 * BitsPerPixel(format) / 8);
            EXPECT_EQ(bmp->Stride(), 4u * ((rowBytes + 3) / 4));
            for (int y = 0; y < 5; ++y)
                for (std::size_t i = rowBytes; i < bmp->Stride(); ++i) ASSERT_EQ(bmp->Row(y)[i], 0) << y << " " << i;
        }
    }
}

namespace {
// A source that writes each pixel byte as a function of its place, and nothing else.
class PlaceSource final : public BitmapSource {
public:
    Size GetSize() const override { return {5, 3}; }
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGR24; }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t size, std::uint8_t* buffer) override {
        // The last row needs its 15 pixel bytes but no padding after them: at stride 16 that is 2
        // * 16 + 15 = 47 bytes.
        if (rect || size < stride * 2 + 15) return false;
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 15; ++i) buffer[std::size_t(y) * stride + i] = std::uint8_t(y * 16 + i + 1);
        return true;
    }
};
}  // namespace

TEST(MemoryBitmap, FromSourceHoldsExactlyTheSourcesBytes) {
    { std::vector<std::uint8_t> dirty(16 * 3, 0xCD); }
    auto bmp = MemoryBitmap::CreateFromSource(std::make_shared<PlaceSource>());
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->Stride(), 16u);
    // The source's values run from 1 to 47, so a zero padding byte cannot be mistaken for a pixel
    // byte.
    for (int y = 0; y < 3; ++y) {
        for (int i = 0; i < 15; ++i) EXPECT_EQ(bmp->Row(y)[i], y * 16 + i + 1);
        EXPECT_EQ(bmp->Row(y)[15], 0) << "row padding";
    }
}
