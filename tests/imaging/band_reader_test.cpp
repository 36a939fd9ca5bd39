// Reading a picture band by band for a writer: a source decoded in sequence is opened once (a
// writer walking down a JPEG must not decode it again for every band), other sources are asked
// once a band, and the pixels come out as the source has them, in the format asked for.
#include <gtest/gtest.h>

#include "imaging/transform_fixtures.h"
#include "platform/imaging/band_reader.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"

#include <vector>

using namespace imaging;
using namespace imaging::testing;

namespace {

MemoryBitmapPtr Pattern(int w, int h, PixelFormat format) {
    return MakeBitmap(w, h, format, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 61) & 0xFF; });
}

// Every row of `source` read by a band reader in bands of `rows`, tightly packed in `format`.
std::vector<std::uint8_t> ReadAll(BitmapSource& source, PixelFormat format, int rows) {
    BandReader reader(source, format);
    const Size size = reader.GetSize();
    const std::size_t stride = std::size_t(size.width) * (BitsPerPixel(format) / 8);
    std::vector<std::uint8_t> all(stride * std::size_t(size.height));
    for (int y = 0; y < size.height; y += rows)
        if (!reader.Read(std::min(rows, size.height - y), all.data() + std::size_t(y) * stride, stride)) return {};
    return all;
}

std::vector<std::uint8_t> Converted(const MemoryBitmap& bitmap, PixelFormat format) {
    const Size size = bitmap.GetSize();
    const std::size_t stride = std::size_t(size.width) * (BitsPerPixel(format) / 8);
    std::vector<std::uint8_t> out(stride * std::size_t(size.height));
    for (int y = 0; y < size.height; ++y)
        ConvertRow(bitmap.Row(y), bitmap.GetPixelFormat(), out.data() + std::size_t(y) * stride, format, size.width);
    return out;
}

}  // namespace

TEST(BandReader, ASourceReadInSequenceIsOpenedOnceForAllItsBands) {
    MemoryBitmapPtr pixels = Pattern(31, 100, PixelFormat::BGR24);
    RowProbe source(pixels);
    EXPECT_EQ(ReadAll(source, PixelFormat::BGR24, 7), Converted(*pixels, PixelFormat::BGR24));
    EXPECT_EQ(source.opened, 1);
    EXPECT_EQ(source.copies, 0);
}

TEST(BandReader, AnyOtherSourceIsAskedOnceABandInTheFormatWanted) {
    MemoryBitmapPtr pixels = Pattern(31, 100, PixelFormat::BGRA32);
    ProbeSource source(pixels);
    for (PixelFormat format : {PixelFormat::BGRA32, PixelFormat::BGR24, PixelFormat::Gray8, PixelFormat::PBGRA32}) {
        source.copies = 0;
        EXPECT_EQ(ReadAll(source, format, 16), Converted(*pixels, format));
        EXPECT_EQ(source.copies, 7);  // 100 rows in bands of 16
    }
}

TEST(BandReader, RefusesToReadPastTheLastRowAndStaysDone) {
    ProbeSource source(Pattern(4, 10, PixelFormat::BGR24));
    BandReader reader(source, PixelFormat::BGR24);
    std::vector<std::uint8_t> band(12 * 11);
    EXPECT_FALSE(reader.Read(11, band.data(), 12));
    EXPECT_FALSE(reader.Read(10, band.data(), 12));
}

TEST(BandReader, AColourFunctionKeepsTheRowsInSequence) {
    MemoryBitmapPtr pixels = Pattern(20, 50, PixelFormat::BGR24);
    auto source = std::make_shared<RowProbe>(pixels);
    const RowColorFunction invert = [](const std::uint8_t* in, std::uint8_t* out, int n) {
        for (int i = 0; i < n * 4; ++i) out[i] = (i % 4 == 3) ? in[i] : std::uint8_t(255 - in[i]);
    };
    const BitmapSourcePtr colored = WithRowColor(source, invert);
    std::vector<std::uint8_t> expected = Converted(*pixels, PixelFormat::BGRA32);
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (i % 4 != 3) expected[i] = std::uint8_t(255 - expected[i]);
    EXPECT_EQ(ReadAll(*colored, PixelFormat::BGRA32, 9), expected);
    EXPECT_EQ(source->opened, 1);
    EXPECT_EQ(source->copies, 0);
    // Asked for a rectangle, it gives the same colours.
    EXPECT_EQ(PullRect(colored, Rect{0, 10, 20, 5}),
              std::vector<std::uint8_t>(expected.begin() + 10 * 80, expected.begin() + 15 * 80));
}

TEST(BandPrefetcher, HandsOutEveryBandInOrderAndMayBeLeftEarly) {
    MemoryBitmapPtr pixels = Pattern(13, 95, PixelFormat::BGR24);
    const std::vector<std::uint8_t> expected = Converted(*pixels, PixelFormat::BGR24);
    {
        ProbeSource source(pixels);
        BandReader reader(source, PixelFormat::BGR24);
        BandPrefetcher bands(reader, 10, 39);
        std::vector<std::uint8_t> all;
        int rows = 0;
        for (int y = 0; y < 95; y += rows) {
            std::uint8_t* band = bands.Next(&rows);
            ASSERT_TRUE(band);
            EXPECT_EQ(rows, std::min(10, 95 - y));
            all.insert(all.end(), band, band + 39 * rows);
        }
        EXPECT_EQ(all, expected);
        EXPECT_FALSE(bands.Next(&rows));  // past the end: nothing, and no wait
    }
    {
        ProbeSource source(pixels);
        BandReader reader(source, PixelFormat::BGR24);
        BandPrefetcher bands(reader, 10, 39);
        int rows = 0;
        ASSERT_TRUE(bands.Next(&rows));
    }  // a writer that gives up after one band
    {
        ProbeSource source(pixels);
        source.fail = true;
        BandReader reader(source, PixelFormat::BGR24);
        BandPrefetcher bands(reader, 10, 39);
        int rows = 0;
        EXPECT_FALSE(bands.Next(&rows));
    }
}

TEST(TurnedView, EveryRectangleOfEveryTransformMatchesTheTurnedBitmap) {
    MemoryBitmapPtr pixels = Pattern(37, 23, PixelFormat::BGR24);
    for (int t : {1, 2, 3, 8, 16, 9, 17, 8 | 2}) {
        SCOPED_TRACE(t);
        const BitmapSourcePtr view = TurnedView(pixels, t);
        const MemoryBitmapPtr turned = FlipRotateBitmap(*pixels, t);
        ASSERT_TRUE(view && turned);
        ASSERT_EQ(view->GetSize(), turned->GetSize());
        const Size s = turned->GetSize();
        for (const Rect r : {Rect{0, 0, s.width, s.height}, Rect{3, 5, 11, 7}, Rect{s.width - 1, 0, 1, s.height}})
            EXPECT_EQ(PullRect(view, r), RectOf(*turned, r));
    }
    EXPECT_EQ(TurnedView(pixels, 0), BitmapSourcePtr(pixels));  // nothing to turn: the source itself
}
