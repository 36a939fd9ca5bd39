/*
 * Checks the PNG decoder by building pictures in memory, writing them to a temporary directory,
 * opening them with CreateDecoderFromFile and comparing what comes back with values computed again
 * from the same generators. Ordinary pictures go through fixtures::EncodePng; those too big to
 * encode, or with odd contents, are put together chunk by chunk over zlib streams written by hand.
 * Pixels are read whole, by rectangle, as rows in sequence through RowSequence, and from the
 * smaller grids that CreateReduced makes of interlaced files. Because the generators depend on
 * nothing but coordinates, a test can work out the expected bytes of any pixel without keeping a
 * reference picture.
 */
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/scaler_rows.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

using namespace imaging;
using fixtures::PatternValue;

namespace {

// One PNG variant to encode and decode. For palette pictures trns adds a table with one alpha per
// palette entry; for gray and RGB it names a single colour that must come out transparent.
struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
    bool trns;
};

// Samples per pixel as stored in the file, not as decoded: a palette pixel is one index here but
// comes out as three or four bytes.
int Channels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette index
    }
}

// The logical sample of a pixel before packing: below the bit depth's maximum.
int Sample(int x, int y, int c, int bitDepth) {
    const int v = PatternValue(x, y, c);
    if (bitDepth == 16) return v * 257;  // high byte == low byte: scaling to 8 bits is exact
    // Keeps the low bits, so depth 2 gives 0 to 3. For palette pictures this also keeps the index
    // inside a palette of 1 << bitDepth entries.
    return v & ((1 << bitDepth) - 1);
}

// Lays the samples out as PNG stores them, without the filter byte in front of a row. The test
// recomputes the same samples through Sample when it checks the decoded pixels.
std::vector<std::uint8_t> PackRows(const PngCase& k, int w, int h) {
    const int ch = Channels(k.colorType);
    // Rounded up, since a row starts on a whole byte: 13 pixels of 1 bit take (13 + 7) / 8 = 2
    // bytes, and 13 of 2 bits take 4.
    const std::size_t rowBytes = (std::size_t(w) * ch * k.bitDepth + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = &rows[rowBytes * y];
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                const int s = Sample(x, y, c, k.bitDepth);
                const std::size_t i = std::size_t(x) * ch + c;
                if (k.bitDepth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    row[i * 2] = std::uint8_t(s >> 8);
                    row[i * 2 + 1] = std::uint8_t(s);
                } else if (k.bitDepth == 8) {
                    row[i] = std::uint8_t(s);
                } else {
                    const std::size_t bit = i * k.bitDepth;
                    // The leftmost pixel takes the highest bits of a byte. At depth 2 pixel 1
                    // starts at bit 2, so it is shifted left by 8 - 2 - 2 = 4. The OR relies on
                    // the buffer having started out as zeros.
                    row[bit / 8] |= std::uint8_t(s << (8 - k.bitDepth - bit % 8));
                }
            }
    }
    return rows;
}

// The products wrap to eight bits: index 100 gives red 300 - 256 = 44, green 155 and blue 700 -
// 512 = 188. Green alone differs for every index up to 255, so a wrong lookup can't go unnoticed.
png_color PaletteColor(int i) { return png_color{std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 7)}; }

class PngFormats : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngFormats, DecodesEveryPixelExactly) {
    const PngCase k = GetParam();
    // 13 samples of 1, 2 or 4 bits do not fill whole bytes, so packed rows end in padding bits,
    // and neither side is a multiple of the 8 by 8 Adam7 block.
    const int w = 13, h = 11;
    fixtures::PngRecipe desc;
    desc.width = w;
    desc.height = h;
    desc.colorType = k.colorType;
    desc.bitDepth = k.bitDepth;
    desc.interlaced = k.interlaced;
    desc.rows = PackRows(k, w, h);
    // The largest sample of the depth. For palette pictures it is also the last index, which is
    // why the loops below run up to and including it.
    const int maxSample = k.bitDepth == 16 ? 65535 : (1 << k.bitDepth) - 1;
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i <= maxSample; ++i) desc.palette.push_back(PaletteColor(i));
        if (k.trns)
            for (int i = 0; i <= maxSample; ++i) desc.trnsAlpha.push_back(std::uint8_t(i * 5));
    } else if (k.trns) {
        // Make the colour of pixel (1, 0) transparent.
        desc.hasTrnsColor = true;
        // The key is given at the file's own bit depth, before any scaling to 8 bits. Gray
        // pictures use the gray field and RGB ones the other three, so filling in all four serves
        // both.
        desc.trnsColor.gray = png_uint_16(Sample(1, 0, 0, k.bitDepth));
        desc.trnsColor.red = png_uint_16(Sample(1, 0, 0, k.bitDepth));
        desc.trnsColor.green = png_uint_16(Sample(1, 0, 1, k.bitDepth));
        desc.trnsColor.blue = png_uint_16(Sample(1, 0, 2, k.bitDepth));
    }
    TempRoot root;
    const QString path = root.writeFile("p.png", fixtures::EncodePng(desc));
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetContainerFormat(), ContainerFormat::Png);
    EXPECT_EQ(decoder->GetFrameCount(), 1);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{w, h}));

    const bool gray = (k.colorType & PNG_COLOR_MASK_COLOR) == 0 && k.colorType != PNG_COLOR_TYPE_PALETTE;
    // Transparency of either kind turns the output into BGRA32, for gray pictures as well:
    // gray8trns and graya8 do not stay Gray8.
    const bool alpha = (k.colorType & PNG_COLOR_MASK_ALPHA) || k.trns;
    const PixelFormat expectedFormat =
        alpha ? PixelFormat::BGRA32 : (gray ? PixelFormat::Gray8 : PixelFormat::BGR24);
    ASSERT_EQ(frame->GetPixelFormat(), expectedFormat);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    const int outChannels = BitsPerPixel(expectedFormat) / 8;

    // Both branches are exact. A 16-bit sample is v * 257, whose high byte is v, and 255 divides
    // evenly by 1, 3, 15 and 255: at depth 2 the sample 2 becomes 2 * 255 / 3 = 170.
    auto to8 = [&](int s) {
        if (k.bitDepth == 16) return s >> 8;
        return s * 255 / maxSample;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r, g, b, a = 255;
            if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
                const int i = Sample(x, y, 0, k.bitDepth);
                const png_color c = PaletteColor(i);
                r = c.red, g = c.green, b = c.blue;
                if (k.trns) a = std::uint8_t(i * 5);
            } else {
                const int s0 = Sample(x, y, 0, k.bitDepth);
                r = g = b = to8(s0);
                if (!gray) {
                    g = to8(Sample(x, y, 1, k.bitDepth));
                    b = to8(Sample(x, y, 2, k.bitDepth));
                }
                // The alpha sample follows the colour samples: number 1 after gray, number 3 after
                // red, green and blue.
                if (k.colorType & PNG_COLOR_MASK_ALPHA) a = to8(Sample(x, y, gray ? 1 : 3, k.bitDepth));
                if (k.trns) {
                    // The key matches on the full colour at full depth, so any other pixel that
                    // happens to have the colour of pixel (1, 0) is expected to be transparent
                    // too.
                    bool same = s0 == Sample(1, 0, 0, k.bitDepth);
                    if (!gray)
                        same = same && Sample(x, y, 1, k.bitDepth) == Sample(1, 0, 1, k.bitDepth) &&
                               Sample(x, y, 2, k.bitDepth) == Sample(1, 0, 2, k.bitDepth);
                    a = same ? 0 : 255;
                }
            }
            const std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * outChannels];
            SCOPED_TRACE(testing::Message() << k.name << " at " << x << "," << y);
            if (expectedFormat == PixelFormat::Gray8) {
                ASSERT_EQ(p[0], r);
            } else {
                // Decoded colour pixels are in blue, green, red order, the reverse of the order in
                // the file.
                ASSERT_EQ(p[0], b);
                ASSERT_EQ(p[1], g);
                ASSERT_EQ(p[2], r);
                if (outChannels == 4) ASSERT_EQ(p[3], a);
            }
        }

    // Rectangles, including the last row and column alone, match the whole picture.
    for (const Rect r : {Rect{w - 1, h - 1, 1, 1}, Rect{3, 2, 5, 4}, Rect{0, h - 2, w, 2}}) {
        // Pull returns the rectangle's rows packed without gaps, so row y of the part starts at y
        // * r.width * outChannels, while the whole picture is stepped through by its full width w.
        const auto part = fixtures::Pull(*frame, &r);
        ASSERT_FALSE(part.empty());
        for (int y = 0; y < r.height; ++y)
            ASSERT_EQ(0, std::memcmp(&part[std::size_t(y) * r.width * outChannels],
                                     &pixels[(std::size_t(r.y + y) * w + r.x) * outChannels],
                                     std::size_t(r.width) * outChannels))
                << k.name << " rect row " << y;
    }
}

// The lambda makes the case name part of the test name, so names have to be unique and made of
// letters and digits. Between them the cases cover packed, 8-bit and 16-bit samples, and several
// are interlaced.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, PngFormats,
    ::testing::Values(PngCase{"gray1", PNG_COLOR_TYPE_GRAY, 1, false, false},
                      PngCase{"gray2", PNG_COLOR_TYPE_GRAY, 2, false, false},
                      PngCase{"gray4", PNG_COLOR_TYPE_GRAY, 4, true, false},
                      PngCase{"gray8", PNG_COLOR_TYPE_GRAY, 8, false, false},
                      PngCase{"gray16", PNG_COLOR_TYPE_GRAY, 16, false, false},
                      PngCase{"gray8trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
                      PngCase{"graya8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
                      PngCase{"graya16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
                      PngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
                      PngCase{"rgb8interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
                      PngCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
                      PngCase{"rgb8trns", PNG_COLOR_TYPE_RGB, 8, false, true},
                      PngCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
                      PngCase{"rgba16interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
                      PngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
                      PngCase{"palette2trns", PNG_COLOR_TYPE_PALETTE, 2, false, true},
                      PngCase{"palette4", PNG_COLOR_TYPE_PALETTE, 4, true, false},
                      PngCase{"palette8trns", PNG_COLOR_TYPE_PALETTE, 8, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngDecoder, ExposesEmbeddedProfile) {
    fixtures::PngRecipe desc;
    desc.width = 2;
    desc.height = 2;
    // Three channels per pixel, 8 bits each; the recipe's colour type and bit depth are left at
    // their defaults and have to agree with these rows.
    desc.rows = fixtures::Pattern(2, 2, 3);
    const QByteArray icc = fixtures::SrgbProfile();
    // Without this check an empty profile would equal the profile of a frame that has none, and
    // the comparison below would prove nothing.
    ASSERT_FALSE(icc.isEmpty());
    desc.icc = icc;
    const QByteArray png = fixtures::EncodePng(desc);
    ASSERT_FALSE(png.isEmpty());
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("icc.png", png));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetColorProfile(), icc);
    // A PNG holds one picture, so an index past it or below zero yields a null frame instead of
    // another handle to frame 0.
    EXPECT_FALSE(decoder->GetFrame(1));
    EXPECT_FALSE(decoder->GetFrame(-1));
}

// Builds a PNG chunk: big-endian length, four-letter type, data, big-endian checksum. The length
// counts the data alone, whereas the CRC covers type and data, which is why the two are joined in
// body first.
QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray c;
    const quint32 n = quint32(data.size());
    c.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    QByteArray body = QByteArray(type, 4) + data;
    c.append(body);
    const quint32 crc = fixtures::Crc32(body);
    c.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return c;
}

TEST(PngDecoder, HugeHeaderGivesFailureNotAllocation) {
    QByteArray ihdr;
    const quint32 side = 100000;
    for (int i = 0; i < 2; ++i) ihdr.append(char(side >> 24)).append(char(side >> 16)).append(char(side >> 8)).append(char(side));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0. At
    // 100000 by 100000 the pixels would need 40 GB.
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", QByteArray(16, 'x')) +
                           Chunk("IEND", {});
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("huge.png", png));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{100000, 100000}));  // the size is known, the pixels are refused
    std::vector<std::uint8_t> small(64);
    // Four pixels of four bytes make the stride of 16, and four rows fill the 64 bytes exactly, so
    // the destination is large enough and is no reason for the refusal.
    const Rect r{0, 0, 4, 4};
    EXPECT_FALSE(frame->CopyPixels(&r, 16, small.size(), small.data()));
}

// --- Rows in sequence and pictures cut short ---

// Noise that deflate cannot shrink much, so a cut lands in the middle of the rows.
std::uint8_t Noise(int x, int y, int c) {
    // A hash of the coordinates in unsigned arithmetic, where overflow wraps by definition. The
    // same x, y and c give the same byte again, so tests recompute expected pixels instead of
    // storing them.
    std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return std::uint8_t(v);
}

std::vector<std::uint8_t> NoiseRows(int w, int h, int channels) {
    std::vector<std::uint8_t> v(std::size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) v[(std::size_t(y) * w + x) * channels + c] = Noise(x, y, c);
    return v;
}

QByteArray RgbPng(int w, int h, bool interlaced, const std::vector<std::uint8_t>& rgb) {
    fixtures::PngRecipe desc;
    desc.width = w;
    desc.height = h;
    desc.colorType = PNG_COLOR_TYPE_RGB;
    desc.bitDepth = 8;
    desc.interlaced = interlaced;
    desc.rows = rgb;
    return fixtures::EncodePng(desc);
}

// Rect `r` of packed RGB samples as BGR24 rows.
std::vector<std::uint8_t> BgrRect(const std::vector<std::uint8_t>& rgb, int w, const Rect& r) {
    // Working from the original samples keeps the expected bytes independent of the decoder. The
    // rows are packed at r.width * 3 bytes, the layout the tests compare with Pull.
    std::vector<std::uint8_t> out;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

// Gives null both when no decoder accepts the file and when there is no first frame, so callers
// check one pointer. The local decoder handle is gone by the time the frame is used; a frame has
// to work without its caller holding the decoder.
BitmapFramePtr OpenFrame(const TempRoot& root, const char* name, const QByteArray& bytes) {
    auto decoder = CreateDecoderFromFile(root.writeFile(name, bytes));
    return decoder ? decoder->GetFrame(0) : nullptr;
}

// A rectangle of the 57 by 43 picture and the way its rows are asked for. The rows that skipAt and
// skip count are relative to the top of the rectangle; skipAt of -1 with skip 0 means that nothing
// is skipped.
struct RowCase {
    const char* name;
    Rect rect;
    int chunk;     // rows a ReadRows call asks for
    int skipAt;    // after this many rows read, `skip` rows are passed over (then read on)
    int skip;
};

class PngRowSequence : public ::testing::TestWithParam<RowCase> {};

TEST_P(PngRowSequence, HandsOutTheRowsOfTheWholeDecode) {
    const RowCase k = GetParam();
    const int w = 57, h = 43;
    const auto rgb = NoiseRows(w, h, 3);
    TempRoot root;
    auto frame = OpenFrame(root, "rows.png", RgbPng(w, h, false, rgb));
    ASSERT_TRUE(frame);
    // Row access is a separate interface that a frame may offer. The pointer owns nothing and is
    // good for as long as frame lives.
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    // The arguments are the first column, the number of columns and the first row. No last row is
    // given, so the reader can go on below the rectangle, which the end of this test makes use of.
    std::unique_ptr<RowReader> reader = sequence->OpenRows(k.rect.x, k.rect.width, k.rect.y);
    ASSERT_TRUE(reader);
    const std::size_t rowBytes = std::size_t(k.rect.width) * 3;
    const std::size_t stride = rowBytes + 5;  // rows apart by more than their width
    // The 0xAB filling marks bytes that nobody wrote. The five spare bytes after a row must still
    // hold it afterwards.
    std::vector<std::uint8_t> got(stride * std::size_t(k.rect.height), 0xAB);
    // Notes which rows were really read, so that skipped ones, still filled with 0xAB, are left
    // out of the comparison.
    std::vector<bool> read(std::size_t(k.rect.height), false);
    for (int y = 0; y < k.rect.height;) {
        if (y == k.skipAt && k.skip > 0) {
            ASSERT_TRUE(reader->SkipRows(k.skip));
            y += k.skip;
            continue;
        }
        // The third term stops a read at skipAt; a chunk running over it would mean that y never
        // equals skipAt and the skip never happens. In skipInTheMiddle, reads of 4 and 4 rows
        // reach 8, the skip of 13 leads to 21, and reads of 4, 4 and 1 finish the 30 rows.
        const int n = std::min({k.chunk, k.rect.height - y, y < k.skipAt ? k.skipAt - y : k.rect.height});
        ASSERT_TRUE(reader->ReadRows(n, stride, got.data() + std::size_t(y) * stride));
        for (int i = 0; i < n; ++i) read[std::size_t(y + i)] = true;
        y += n;
    }
    const auto expected = BgrRect(rgb, w, k.rect);
    for (int y = 0; y < k.rect.height; ++y) {
        if (!read[std::size_t(y)]) continue;
        ASSERT_EQ(0, std::memcmp(got.data() + std::size_t(y) * stride, &expected[std::size_t(y) * rowBytes], rowBytes))
            << "row " << y;
        EXPECT_EQ(got[std::size_t(y) * stride + rowBytes], 0xAB) << "wrote past the columns asked for";
    }
    // Rows go on to the bottom of the picture, and no further.
    std::vector<std::uint8_t> more(stride * std::size_t(h));
    // Rows between the rectangle and the bottom edge: 43 - (30 + 9) = 4 for the case "inside",
    // none for "whole". Once they are read the reader stands at the end, and one more row has to
    // fail.
    const int below = h - (k.rect.y + k.rect.height);
    if (below > 0) EXPECT_TRUE(reader->ReadRows(below, stride, more.data()));
    EXPECT_FALSE(reader->ReadRows(1, stride, more.data())) << "no row after the last";
    // CopyPixels of the rectangle gives the same bytes.
    EXPECT_EQ(fixtures::Pull(*frame, &k.rect), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, PngRowSequence,
    ::testing::Values(RowCase{"whole", Rect{0, 0, 57, 43}, 7, -1, 0},
                      RowCase{"columns", Rect{5, 0, 20, 43}, 43, -1, 0},
                      RowCase{"firstRowsSkipped", Rect{0, 17, 57, 10}, 3, -1, 0},
                      RowCase{"inside", Rect{3, 30, 11, 9}, 1, -1, 0},
                      RowCase{"lastColumnAndRow", Rect{56, 42, 1, 1}, 1, -1, 0},
                      RowCase{"skipInTheMiddle", Rect{2, 4, 50, 30}, 4, 8, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture is 9 by 7. The calls ask in turn for one column too many, a negative first column, a
// first row just past the last one (rows end at 6) and no columns at all.
TEST(PngRowSequence, RefusesRectanglesOutsideThePicture) {
    TempRoot root;
    auto frame = OpenFrame(root, "r.png", RgbPng(9, 7, false, NoiseRows(9, 7, 3)));
    ASSERT_TRUE(frame);
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    EXPECT_FALSE(sequence->OpenRows(0, 10, 0));
    EXPECT_FALSE(sequence->OpenRows(-1, 3, 0));
    EXPECT_FALSE(sequence->OpenRows(0, 9, 7));
    EXPECT_FALSE(sequence->OpenRows(0, 0, 0));
}

TEST(PngRowSequence, InterlacedPicturesOfOrdinarySizeAreDeinterlacedWhole) {
    const int w = 30, h = 21;
    const auto rgb = NoiseRows(w, h, 3);
    TempRoot root;
    auto frame = OpenFrame(root, "i.png", RgbPng(w, h, true, rgb));
    ASSERT_TRUE(frame);
    // An interlaced frame offers the interface like any other, and it is OpenRows that declines
    // with null. Code that finds a RowSequence therefore still has to check the reader it gets.
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    EXPECT_FALSE(sequence->OpenRows(0, w, 0)) << "Adam7 rows do not come top to bottom";
    EXPECT_FALSE(frame->CreateReduced(2, 2)) << "the first pass stands in only for pictures too big to deinterlace";
    const Rect r{4, 3, 17, 11};
    EXPECT_EQ(fixtures::Pull(*frame, &r), BgrRect(rgb, w, r));
}

// A decode of `png` cut to `kept` bytes, whole: empty when refused.
std::vector<std::uint8_t> PullCut(const QByteArray& png, qsizetype kept) {
    TempRoot root;
    auto frame = OpenFrame(root, "cut.png", png.left(kept));
    return frame ? fixtures::Pull(*frame) : std::vector<std::uint8_t>{};
}

// Blank means every byte zero, which is what rows that never arrived are expected to hold; in
// BGR24 that is black.
bool BlankRow(const std::uint8_t* row, std::size_t bytes) {
    return std::all_of(row, row + bytes, [](std::uint8_t v) { return v == 0; });
}

// Noise keeps the file close to the size of its pixels, so the share of bytes kept is roughly the
// share of rows that can be decoded.
TEST(PngCutShort, ShowsTheRowsThatDecodedAndBlankBelow) {
    const int w = 200, h = 150;
    const auto rgb = NoiseRows(w, h, 3);
    const QByteArray png = RgbPng(w, h, false, rgb);
    const auto expected = BgrRect(rgb, w, Rect{0, 0, w, h});
    const std::size_t rowBytes = std::size_t(w) * 3;
    for (const double fraction : {0.3, 0.6, 0.97}) {
        SCOPED_TRACE(testing::Message() << "kept " << fraction);
        const auto got = PullCut(png, qsizetype(png.size() * fraction));
        ASSERT_EQ(got.size(), expected.size());
        // Counts the leading rows that are fully right. From there down each row must be entirely
        // blank, so a row decoded in part may not show.
        int shown = 0;
        while (shown < h && std::memcmp(&got[shown * rowBytes], &expected[shown * rowBytes], rowBytes) == 0) ++shown;
        // The allowance of 30 rows is for data that had arrived but did not yet complete a row:
        // with 0.97 of the file kept, at least 145 - 30 = 115 rows are expected.
        EXPECT_GT(shown, int(h * fraction) - 30) << "rows that arrived are shown";
        EXPECT_LT(shown, h);
        for (int y = shown; y < h; ++y) ASSERT_TRUE(BlankRow(&got[y * rowBytes], rowBytes)) << "row " << y;
    }
    // Rows asked for below the cut come out blank, the reader still succeeding.
    TempRoot root;
    auto frame = OpenFrame(root, "cut.png", png.left(png.size() / 2));
    ASSERT_TRUE(frame);
    // Rows 145 to 149, far below the middle of the picture, where half the file runs out.
    const Rect bottom{10, h - 5, 30, 5};
    const auto part = fixtures::Pull(*frame, &bottom);
    ASSERT_EQ(part.size(), std::size_t(30 * 5 * 3));
    EXPECT_TRUE(BlankRow(part.data(), part.size()));
}

TEST(PngCutShort, NothingDecodedIsAFailure) {
    const int w = 200, h = 150;
    const QByteArray png = RgbPng(w, h, false, NoiseRows(w, h, 3));
    // Past the header chunks but before a whole piece of the pixel data.
    const qsizetype idat = png.indexOf("IDAT");
    // indexOf gives -1 when the chunk is not found, and the cut positions worked out from it would
    // then be meaningless.
    ASSERT_GT(idat, 0);
    // The position is that of the type letters, so 96 bytes of compressed data remain, less than
    // the 600 bytes of one row of noise.
    EXPECT_TRUE(PullCut(png, idat + 100).empty());
    const QByteArray interlaced = RgbPng(w, h, true, NoiseRows(w, h, 3));
    EXPECT_TRUE(PullCut(interlaced, interlaced.indexOf("IDAT") + 100).empty());
}

// In Adam7 the first six passes together cover the even rows and the seventh brings the odd ones.
// With three quarters of the file kept, the first six are complete and about half of the seventh
// has come.
TEST(PngCutShort, InterlacedCutInTheLastPassKeepsEveryEvenRowAndTheTopRows) {
    const int w = 200, h = 150;
    const auto rgb = NoiseRows(w, h, 3);
    const QByteArray png = RgbPng(w, h, true, rgb);
    const auto expected = BgrRect(rgb, w, Rect{0, 0, w, h});
    const std::size_t rowBytes = std::size_t(w) * 3;
    // The seventh pass, the odd rows, is the second half of the data.
    const auto got = PullCut(png, png.size() * 3 / 4);
    ASSERT_EQ(got.size(), expected.size());
    for (int y = 0; y < h; y += 2)
        ASSERT_EQ(0, std::memcmp(&got[y * rowBytes], &expected[y * rowBytes], rowBytes)) << "even row " << y;
    // Counting stops at the first odd row that is missing. About 37 of the 75 odd rows arrive, so
    // around 75 leading rows are right; the test asks for more than h / 4 = 37.
    int shown = 0;
    while (shown < h && std::memcmp(&got[shown * rowBytes], &expected[shown * rowBytes], rowBytes) == 0) ++shown;
    EXPECT_GT(shown, h / 4);
    EXPECT_LT(shown, h);
    // An odd row that did not arrive repeats the even row above it rather than staying blank.
    EXPECT_EQ(0, std::memcmp(&got[(h - 1) * rowBytes], &got[(h - 2) * rowBytes], rowBytes));
}

TEST(PngCutShort, InterlacedCutInTheFirstPassShowsItsBlocksDownToTheCut) {
    // The first pass holds 150 by 120 pixels, about 54 KB. A hundredth of the file is some 34 KB,
    // so the cut falls inside that pass and after several reads.
    const int w = 1200, h = 960;  // a first pass larger than libpng's 8 KiB reads
    const QByteArray png = RgbPng(w, h, true, NoiseRows(w, h, 3));
    const auto got = PullCut(png, png.size() / 100);
    ASSERT_FALSE(got.empty());
    const std::size_t rowBytes = std::size_t(w) * 3;
    // Counts the rows from the top that hold anything at all. Noise makes a row of pure zeros
    // practically impossible, so the first blank one marks the cut.
    int filled = 0;
    while (filled < h && !BlankRow(&got[filled * rowBytes], rowBytes)) ++filled;
    EXPECT_GT(filled, 0);
    EXPECT_LT(filled, h);
    EXPECT_EQ(filled % 8, 0) << "each first-pass row stands for eight";
    for (int y = filled; y < h; ++y) ASSERT_TRUE(BlankRow(&got[y * rowBytes], rowBytes)) << "row " << y;
    // Within a block the first-pass pixel fills eight by eight.
    EXPECT_EQ(0, std::memcmp(&got[0], &got[7 * rowBytes], rowBytes));
    // Across as well as down: the blue bytes of pixels 0 and 7 in the top row come from the same
    // first-pass pixel.
    EXPECT_EQ(got[0], got[7 * 3]);
}

// --- Interlaced pictures too big to deinterlace ---

// Deflate bits, least significant first.
struct Bits {
    QByteArray bytes;
    // Bits collected for the next byte, the lowest filled first. Between calls used is 0 to 7; a
    // full byte moves to bytes at once.
    std::uint32_t current = 0;
    int used = 0;
    // Writes the lowest bit of value first, as deflate does for flags and lengths. Put(1, 1)
    // followed by Put(1, 2) sends the bits 1, 1, 0, so the byte starts out as 3.
    void Put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            current |= ((value >> i) & 1) << used;
            if (++used == 8) bytes.append(char(current)), current = 0, used = 0;
        }
    }
    // Huffman codes go the other way round, highest bit first: 0x30 in 8 bits is sent as 0, 0, 1,
    // 1, 0, 0, 0, 0. Writing one with Put would reverse it into a different code.
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
    }
    // Fills the rest of the byte with zero bits; does nothing on a byte boundary. Stored blocks
    // need it before their length, and the stream needs it before its checksum.
    void Align() {
        if (used) bytes.append(char(current)), current = 0, used = 0;
    }
};

// A zlib stream of `data` stored as it is, followed by `zeros` zero bytes at about 20 to 1
// (fixed codes: "258 at distance 1" is 13 bits).
QByteArray StoredThenZeros(const QByteArray& data, std::uint64_t zeros) {
    // Expects zeros to be at least 1: the first zero is written as a literal for the copies to
    // repeat, and zeros - 1 would wrap round for 0.
    Bits b;
    // A stored block gives its length in 16 bits, so 65535 bytes is the most one can hold and
    // longer data is split.
    for (qsizetype at = 0; at < data.size(); at += 65535) {
        const int n = int(std::min<qsizetype>(65535, data.size() - at));
        b.Put(0, 1);  // not the last block
        b.Put(0, 2);  // stored
        b.Align();
        b.Put(std::uint32_t(n), 16);
        // The length again with its bits inverted, which an inflater checks against the first.
        b.Put(std::uint32_t(~n & 0xffff), 16);
        // Appending straight to bytes is right here because Align and the two 16-bit values leave
        // no bits waiting; otherwise those would end up after the data.
        b.bytes += data.mid(at, n);
    }
    b.Put(1, 1);
    b.Put(1, 2);  // fixed codes
    b.Code(0x30, 8);  // literal 0
    // For 1000 zeros, 999 remain after the literal: 3 copies of 258 make 774, and the loop after
    // them writes the other 225 as literals.
    const std::uint64_t rest = zeros - 1;
    for (std::uint64_t i = 0; i < rest / 258; ++i) {
        b.Code(0xC5, 8);  // length 258
        b.Code(0, 5);     // distance 1
    }
    for (std::uint64_t i = 0; i < rest % 258; ++i) b.Code(0x30, 8);
    b.Code(0, 7);  // end of block
    b.Align();
    // The checksum covers the uncompressed bytes, here first those of data and then the zeros.
    std::uint32_t s1 = 1, s2 = 0;
    for (char c : data) {
        s1 = (s1 + std::uint8_t(c)) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    // A zero leaves s1 as it is and adds it once more to s2, so all the zeros come down to one
    // product. Taking the remainder of zeros first keeps that product well inside 64 bits.
    s2 = std::uint32_t((s2 + (zeros % 65521) * s1) % 65521);
    QByteArray z("\x78\x01", 2);
    z += b.bytes;
    const std::uint32_t adler = s2 << 16 | s1;
    z.append(char(adler >> 24)).append(char(adler >> 16)).append(char(adler >> 8)).append(char(adler));
    return z;
}

TEST(PngHugeInterlaced, FittedFromItsFirstPasses) {
    // 280 MB of RGBA once deinterlaced: more than a whole-picture buffer may take.
    const int w = 70000, h = 1000;
    const int pw = w / 8, ph = h / 8;
    QByteArray firstPass;  // filter byte 0, then the pixels
    for (int y = 0; y < ph; ++y) {
        firstPass.append('\0');
        // Setting the top bit of alpha keeps it at 128 or more, so a first-pass pixel can't be
        // mistaken for the zeros that fill the later passes.
        for (int x = 0; x < pw; ++x)
            for (int c = 0; c < 4; ++c) firstPass.append(char(Noise(x, y, c) | (c == 3 ? 0x80 : 0)));
    }
    std::uint64_t rest = 0;  // the other passes: zeros
    // First column, first row and steps of the seven Adam7 passes: pass p holds the pixels at x0 +
    // i * dx, y0 + j * dy.
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1}, dx[7] = {8, 8, 4, 4, 2, 2, 1},
              dy[7] = {8, 8, 8, 4, 4, 2, 2};
    // Rows times one filter byte plus four bytes per pixel, with both counts rounded up. The
    // second pass has 125 rows of 8750 pixels, so it adds 125 * 35001 = 4375125 bytes. The sum
    // must be exact, as it decides where the stream ends.
    for (int p = 1; p < 7; ++p)
        rest += std::uint64_t((h - y0[p] + dy[p] - 1) / dy[p]) * (1 + std::uint64_t((w - x0[p] + dx[p] - 1) / dx[p]) * 4);
    QByteArray ihdr;
    for (int v : {w, h}) ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(1));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) +
                           Chunk("IDAT", StoredThenZeros(firstPass, rest)) + Chunk("IEND", {});
    TempRoot root;
    auto frame = OpenFrame(root, "huge.png", png);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{w, h}));
    const Rect corner{0, 0, 8, 8};
    std::vector<std::uint8_t> small(8 * 8 * 4);
    EXPECT_FALSE(frame->CopyPixels(&corner, 32, small.size(), small.data())) << "no whole-picture buffer for a corner";
    // The finest grid on offer takes every second pixel and is 35000 wide, so 35001 can't be met
    // and null is returned.
    EXPECT_FALSE(frame->CreateReduced(w / 2 + 1, 10)) << "no grid of the first passes is that large";
    // The size asked for is a lower limit, not the result: 800 by 100 is covered by the first
    // pass, which comes back at its own 8750 by 125.
    auto first = frame->CreateReduced(800, 100);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetSize(), (Size{pw, ph}));
    ASSERT_EQ(first->GetPixelFormat(), PixelFormat::BGRA32);
    // Placed near the right edge, so the pixels sit at the far end of rows of 35000 bytes and a
    // fault in the column offset would show.
    const Rect r{pw - 300, 40, 300, 20};
    const auto got = fixtures::Pull(*first, &r);
    ASSERT_EQ(got.size(), std::size_t(300 * 20 * 4));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const std::uint8_t* p = &got[(std::size_t(y) * r.width + x) * 4];
            const int sx = r.x + x, sy = r.y + y;
            ASSERT_EQ(p[0], Noise(sx, sy, 2)) << sx << "," << sy;
            ASSERT_EQ(p[1], Noise(sx, sy, 1));
            ASSERT_EQ(p[2], Noise(sx, sy, 0));
            ASSERT_EQ(p[3], Noise(sx, sy, 3) | 0x80);
        }
    // Its rows also come in sequence, for the scaler to read band by band.
    auto* sequence = dynamic_cast<RowSequence*>(first.get());
    ASSERT_TRUE(sequence);
    EXPECT_TRUE(sequence->OpenRows(0, pw, ph - 1));

    // Larger than the first pass: every fourth pixel (three passes) or every second (five),
    // each pixel where the grid has it. Here the later passes are zeros.
    for (const int step : {4, 2}) {
        SCOPED_TRACE(testing::Message() << "grid step " << step);
        // Asks for one row less than the grid has and still gets the full grid. At step 4 that is
        // 17500 by 249 wanted and 17500 by 250 given, since the first pass with its 125 rows is
        // too small.
        auto grid = frame->CreateReduced(w / step, h / step - 1);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->GetSize(), (Size{w / step, h / step}));
        const Rect g{w / step - 40, 6, 40, 12};
        const auto px = fixtures::Pull(*grid, &g);
        ASSERT_EQ(px.size(), std::size_t(40 * 12 * 4));
        const int perPass = 8 / step;  // grid pixels a first-pass pixel is apart
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int gx = g.x + x, gy = g.y + y;
                const std::uint8_t* p = &px[(std::size_t(y) * g.width + x) * 4];
                // Only where both coordinates are multiples of perPass does the grid hold a
                // first-pass pixel. At step 2 perPass is 4, so grid pixel (8, 12) is first-pass
                // pixel (2, 3); the ones between belong to later passes.
                if (gx % perPass == 0 && gy % perPass == 0) {
                    ASSERT_EQ(p[0], Noise(gx / perPass, gy / perPass, 2)) << gx << "," << gy;
                    ASSERT_EQ(p[3], Noise(gx / perPass, gy / perPass, 3) | 0x80);
                } else {
                    ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << gx << "," << gy;
                }
            }
        auto* rows = dynamic_cast<RowSequence*>(grid.get());
        // Either answer will do: a grid without the interface, or one whose OpenRows gives null.
        // What it may not do is promise rows in sequence.
        EXPECT_TRUE(!rows || !rows->OpenRows(0, 4, 0)) << "the passes of one row come at different places in the file";
        EXPECT_EQ(fixtures::Pull(*grid).size(), std::size_t(w / step) * (h / step) * 4);
    }
}

// The picture needs 30 * 41 = 1230 bytes of decompressed data, and the stream goes on with 16 MiB
// of zeros.
TEST(PngDecoder, DataBeyondTheLastRowIsNotReadAndTheLastRowIsKept) {
    const int w = 40, h = 30;
    QByteArray raw;  // filter byte 0, then the row
    for (int y = 0; y < h; ++y) {
        raw.append('\0');
        for (int x = 0; x < w; ++x) raw.append(char(Noise(x, y, 0)));
    }
    QByteArray ihdr;
    for (int v : {w, h}) ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    // Bit depth 8, colour type 0 (gray) and no interlacing, so a pixel is one byte in the file and
    // one in the output.
    ihdr.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    // Sixteen megabytes more than the picture holds: reading stops once the last row is
    // decoded, and that row is still handed out.
    const QByteArray z = StoredThenZeros(raw, std::uint64_t(16) << 20);
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", z) + Chunk("IEND", {});
    TempRoot root;
    auto frame = OpenFrame(root, "long.png", png);
    ASSERT_TRUE(frame);
    const auto got = fixtures::Pull(*frame);
    ASSERT_EQ(got.size(), std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(got[std::size_t(y) * w + x], Noise(x, y, 0)) << x << "," << y;
}

// Palette pictures handed out in sequence are looked up by the decoder, the interlaced ones
// expanded by libpng: both give the same colours, for indices past the palette and past the
// transparency entries too.
TEST(PngDecoder, PaletteLookupMatchesLibpngExpansion) {
    const int w = 37, h = 19;
    for (const bool transparency : {false, true}) {
        SCOPED_TRACE(transparency ? "with tRNS" : "opaque");
        std::vector<QByteArray> files;
        for (const bool interlaced : {false, true}) {
            fixtures::PngRecipe desc;
            desc.width = w;
            desc.height = h;
            desc.colorType = PNG_COLOR_TYPE_PALETTE;
            desc.bitDepth = 8;
            desc.interlaced = interlaced;
            // Indices run from 0 to 47, the palette is later cut to 40 colours and the
            // transparency table has 25 entries. Pixel (5, 0) has index 35, with a colour but no
            // alpha entry; pixel (6, 0) has index 42, beyond both.
            for (int i = 0; i < 48; ++i) desc.palette.push_back(PaletteColor(i));
            if (transparency)
                for (int i = 0; i < 25; ++i) desc.trnsAlpha.push_back(std::uint8_t(i * 9));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) desc.rows.push_back(std::uint8_t((x * 7 + y * 3) % 48));
            QByteArray png = fixtures::EncodePng(desc);
            // The palette cut to 40 colours afterwards (libpng writes no index past it).
            const qsizetype at = png.indexOf("PLTE") - 4;
            ASSERT_GT(at, 0);
            QByteArray shorter;
            for (int i = 0; i < 40; ++i) {
                const png_color c = PaletteColor(i);
                shorter.append(char(c.red)).append(char(c.green)).append(char(c.blue));
            }
            // The old chunk takes 12 bytes of length, type and checksum plus 48 * 3 of colours,
            // and the rest of the file follows it unchanged. Chunk computes a new length and CRC
            // for the shorter palette.
            png = png.left(at) + Chunk("PLTE", shorter) + png.mid(at + 12 + 48 * 3);
            files.push_back(png);
        }
        TempRoot root;
        auto looked = OpenFrame(root, "seq.png", files[0]);
        auto expanded = OpenFrame(root, "adam7.png", files[1]);
        ASSERT_TRUE(looked);
        ASSERT_TRUE(expanded);
        ASSERT_EQ(looked->GetPixelFormat(), expanded->GetPixelFormat());
        // Makes sure the first file really takes the sequential path; otherwise both frames might
        // be decoded the same way and agree trivially.
        ASSERT_TRUE(dynamic_cast<RowSequence*>(looked.get()));
        const auto a = fixtures::Pull(*looked);
        ASSERT_FALSE(a.empty());
        // Compares the two paths with each other and not with fixed colours, so it leaves open
        // what an index past the palette looks like, as long as both agree.
        EXPECT_EQ(a, fixtures::Pull(*expanded));
        const Rect r{5, 2, 20, 9};
        EXPECT_EQ(fixtures::Pull(*looked, &r), fixtures::Pull(*expanded, &r));
    }
}

// A zlib stream of runs of equal bytes (value, count), about 20 to 1 (fixed codes: a literal,
// then "258 at distance 1" in 13 bits).
QByteArray RunsZlib(const std::vector<std::pair<std::uint8_t, std::uint64_t>>& runs) {
    // The whole stream is one final block with fixed codes. A run must have a count of at least 1,
    // because n - 1 is unsigned and would wrap for 0.
    Bits b;
    b.Put(1, 1);
    b.Put(1, 2);
    // Fixed codes give values below 144 eight bits starting from 0x30 and the rest nine bits
    // starting from 0x190: 200 becomes 0x190 + 56 = 0x1C8.
    auto literal = [&b](std::uint8_t v) {
        if (v < 144) b.Code(0x30u + v, 8);
        else b.Code(0x190u + (v - 144u), 9);
    };
    std::uint64_t s1 = 1, s2 = 0;
    for (const auto& [v, n] : runs) {
        // A run opens with a literal of its own, so that the copies at distance 1 repeat this
        // value and not the last byte of the run before.
        literal(v);
        for (std::uint64_t i = 0; i < (n - 1) / 258; ++i) {
            b.Code(0xC5, 8);
            b.Code(0, 5);
        }
        for (std::uint64_t i = 0; i < (n - 1) % 258; ++i) literal(v);
        // Adler-32 over n bytes of v at once.
        s2 = (s2 + (n % 65521) * s1 + (std::uint64_t(v) * ((n * (n + 1) / 2) % 65521))) % 65521;
        // Has to come after s2, which needs s1 as it was before the run. From s1 = 1 and s2 = 0,
        // three bytes of 2 give s2 = 3 * 1 + 2 * 6 = 15 and then s1 = 1 + 6 = 7, the same as
        // adding them one by one.
        s1 = (s1 + (n % 65521) * v) % 65521;
    }
    b.Code(0, 7);
    b.Align();
    QByteArray z("\x78\x01", 2);
    z += b.bytes;
    const std::uint32_t adler = std::uint32_t(s2 << 16 | s1);
    z.append(char(adler >> 24)).append(char(adler >> 16)).append(char(adler >> 8)).append(char(adler));
    return z;
}

TEST(PngHugeInterlaced, GridsOfTheFirstPassesPutEveryPassWhereItBelongs) {
    // Too big to deinterlace whole (280 MB of RGBA); every row of every pass one value of its own.
    const int w = 70000, h = 1000;
    const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1}, dx[7] = {8, 8, 4, 4, 2, 2, 1},
              dy[7] = {8, 8, 8, 4, 4, 2, 2};
    // Stays within 1 to 250, so it is never the zero of a blank pixel. Pass 2, row 3 (both counted
    // from 0) gives 1 + (74 + 33) % 250 = 108. Neighbouring rows of a pass differ, so a row put in
    // the wrong place shows.
    auto value = [](int pass, int row) { return std::uint8_t(1 + (pass * 37 + row * 11) % 250); };
    std::vector<std::pair<std::uint8_t, std::uint64_t>> runs;
    // The runs follow the order of the file, pass after pass and row after row. One value fills
    // all four channels, so a row is a single run of pw * 4 bytes.
    for (int p = 0; p < 7; ++p) {
        const int pw = (w - x0[p] + dx[p] - 1) / dx[p], ph = (h - y0[p] + dy[p] - 1) / dy[p];
        for (int i = 0; i < ph; ++i) {
            runs.push_back({0, 1});  // filter byte
            runs.push_back({value(p, i), std::uint64_t(pw) * 4});
        }
    }
    QByteArray ihdr;
    for (int v : {w, h}) ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(1));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", RunsZlib(runs)) +
                           Chunk("IEND", {});
    TempRoot root;
    auto frame = OpenFrame(root, "passes.png", png);
    ASSERT_TRUE(frame);
    for (const int step : {8, 4, 2}) {
        SCOPED_TRACE(testing::Message() << "grid step " << step);
        auto grid = frame->CreateReduced(w / step, h / step);
        ASSERT_TRUE(grid);
        ASSERT_EQ(grid->GetSize(), (Size{w / step, h / step}));
        // The bottom right corner of the grid, where errors in the row or column counts of a pass
        // would show.
        const Rect g{w / step - 24, h / step - 20, 24, 20};
        const auto px = fixtures::Pull(*grid, &g);
        ASSERT_EQ(px.size(), std::size_t(24 * 20 * 4));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int fx = (g.x + x) * step, fy = (g.y + y) * step;  // where the pixel is in the picture
                // Finds the one pass that holds the pixel; the seven passes share out all pixels,
                // so the search ends before the tables do. Pixel (10, 12) fails the first three
                // and fits owner 3, as 10 % 4 = 2 and 12 % 4 = 0; its row there is 12 / 4 = 3, so
                // the value is 1 + (111 + 33) % 250 = 145.
                int owner = 0;
                while (fx % dx[owner] != x0[owner] || fy % dy[owner] != y0[owner]) ++owner;
                const std::uint8_t v = value(owner, (fy - y0[owner]) / dy[owner]);
                const std::uint8_t* p = &px[(std::size_t(y) * g.width + x) * 4];
                ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v && p[3] == v)
                    << "pixel " << fx << "," << fy << " of pass " << owner + 1 << ": " << int(p[0]) << " not " << int(v);
            }
    }
}

// An ancillary chunk we never use that claims nearly 2 GB in a small file: libpng would
// allocate (and touch) a buffer that size before finding the file short. Skipped unread.
TEST(PngDecoder, AnUnusedChunkClaimingGigabytesCostsNoMemory) {
    const int w = 16, h = 9;
    const auto rgb = NoiseRows(w, h, 3);
    const QByteArray plain = RgbPng(w, h, false, rgb);
    for (const char* type : {"sPLT", "pCAL", "sCAL", "eXIf"}) {
        SCOPED_TRACE(type);
        // The 8 signature bytes and the header chunk of 4 + 4 + 13 + 4 = 25 bytes; the chunk under
        // test follows straight after.
        QByteArray huge = plain.left(8 + 25);
        const char header[] = {0x74, 0, 0, 0};  // 1.9 GB
        // Just 64 bytes follow the claimed length and there is no pixel data, so a null frame and
        // a failed read are both accepted below. What counts is the memory used.
        huge.append(header, 4).append(type, 4).append(QByteArray(64, 'x'));
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        TempRoot root;
        auto frame = OpenFrame(root, "huge.png", huge);
        if (frame) fixtures::Pull(*frame);
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is the peak of the whole process and never falls, so the difference is how far
        // this file pushed it up. It is in KiB on Linux, which makes the limit 256 MiB, far below
        // the size claimed.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "peak KiB grew by that much";
    }
    // The same chunks of ordinary size before the pixels leave the picture as it is.
    QByteArray withChunks = plain.left(8 + 25);
    const std::uint8_t data[] = {'p', '0', 0, 8, 1, 2, 3, 4, 5, 6};
    for (const char* type : {"sPLT", "pCAL", "sCAL", "eXIf"}) withChunks.append(fixtures::PngChunk(type, data, sizeof data));
    // Everything after the header chunk, so the four extra chunks stand between it and the rest of
    // the original file.
    withChunks.append(plain.mid(8 + 25));
    TempRoot root;
    auto frame = OpenFrame(root, "chunks.png", withChunks);
    ASSERT_TRUE(frame);
    EXPECT_EQ(fixtures::Pull(*frame), BgrRect(rgb, w, Rect{0, 0, w, h}));
}

}  // namespace
