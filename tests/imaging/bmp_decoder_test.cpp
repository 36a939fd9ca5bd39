/*
 * Writes BMP files byte by byte into a temporary folder and checks that the decoder returns
 * exactly the pixels that went in. MakeBmp lays out headers, masks, palette and rows, and the
 * parameterised test works out the expected pixels from the same PatternValue and PaletteComponent
 * formulas, so writer and check must change together. RleBmp wraps run-length data that the caller
 * has already encoded. Other tests patch or cut a good file at fixed byte offsets, and the last
 * compares scaling straight from the file with scaling a copy held in memory.
 */
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler.h"

#include <gtest/gtest.h>

using namespace imaging;
using fixtures::PatternValue;

namespace {

// BMP fields are little-endian, so the low byte goes first: 24 is stored as 18 00.
void Put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// An empty initialiser for the masks leaves all four zero, and a zero alpha mask makes the test
// expect BGR24 output.
struct BmpCase {
    const char* name;
    int bpp;
    std::uint32_t compression;  // 0 BI_RGB, 3 BI_BITFIELDS
    int headerSize;             // 12, 40 or 124
    bool topDown;
    // The order is red, green, blue, alpha, the reverse of the colour order in decoded pixels.
    std::uint32_t masks[4];  // for BI_BITFIELDS (and the alpha mask of a 124-byte header)
};

// Component 0 is blue, 1 green and 2 red, as a BMP palette stores them. The sum wraps at 256:
// entry 100 has red 100 * 5 + 80 = 580, kept as 68.
std::uint8_t PaletteComponent(int i, int c) { return std::uint8_t(i * (c + 3) + c * 40); }

// The stored 32-bit value (16- or 32-bit pixels) of pixel (x, y).
std::uint32_t PackedValue(int x, int y) {
    // Channel 0 lands in the lowest byte, so writing the low three bytes of this value gives a
    // 24-bit pixel its channels 0, 1, 2 in order.
    return std::uint32_t(PatternValue(x, y, 0)) | (std::uint32_t(PatternValue(x, y, 1)) << 8) |
           (std::uint32_t(PatternValue(x, y, 2)) << 16) | (std::uint32_t(PatternValue(x, y, 3)) << 24);
}

// Moves the field under the mask down to bit 0 and brings it to 0..255. Mask 0x07E0 gives shift 5
// and 6 bits, so a raw 32 becomes (32 * 255 + 31) / 63 = 130. The mask must be one unbroken run of
// bits, since counting stops at the first gap.
std::uint8_t Scale(std::uint32_t v, std::uint32_t mask) {
    // A zero mask has no set bit for the next loop to stop at. The caller passes one as the alpha
    // mask of pictures without alpha.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // The bound of 32 matters for masks that reach the top bit, such as 0xFF000000: shifting a
    // 32-bit value by 32 is undefined.
    int bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    const std::uint32_t raw = (v & mask) >> shift;
    // Wider fields drop their low bits without rounding: ten bits of 1022 become 255.
    if (bits >= 8) return std::uint8_t(raw >> (bits - 8));
    // Fewer than 8 bits remain here, so the shift cannot overflow. Adding half of max rounds to
    // the nearest value.
    const std::uint32_t max = (1u << bits) - 1;
    return std::uint8_t((raw * 255 + max / 2) / max);
}

// The blocks follow each other as file header, info header, extra (masks, then palette) and pixel
// rows. The offset in the file header is summed from the sizes of the earlier blocks, so whatever
// is added to info or extra moves it along.
QByteArray MakeBmp(const BmpCase& k, int w, int h) {
    QByteArray info;
    // Also serves as a bit mask, colors - 1, when palette indices are cut to range below.
    const int colors = k.bpp <= 8 ? (1 << k.bpp) : 0;
    // This short header has 16-bit sizes and no place for compression or a row order, so its cases
    // must stay bottom-up and uncompressed.
    if (k.headerSize == 12) {
        Put32(info, 12);
        Put16(info, w);
        Put16(info, h);
        Put16(info, 1);
        Put16(info, k.bpp);
    } else {
        Put32(info, std::uint32_t(k.headerSize));
        Put32(info, std::uint32_t(w));
        // A negative height marks rows stored from the top down. The cast keeps its two's
        // complement bits: -5 is written as 0xFFFFFFFB.
        Put32(info, std::uint32_t(k.topDown ? -h : h));
        Put16(info, 1);
        Put16(info, k.bpp);
        Put32(info, k.compression);
        Put32(info, 0);
        Put32(info, 2835);
        Put32(info, 2835);
        Put32(info, std::uint32_t(colors));
        Put32(info, 0);
        // The larger header holds all four masks itself, at bytes 40 to 55, and is padded with
        // zeros to its declared size: 68 of them for a 124-byte header.
        if (k.headerSize > 40) {
            for (int i = 0; i < 4; ++i) Put32(info, k.masks[i]);
            info.append(QByteArray(k.headerSize - info.size(), '\0'));
        }
    }
    QByteArray extra;
    // With a 40-byte header the three colour masks follow it instead, which moves the pixels to 14
    // + 40 + 12 = 66.
    if (k.compression == 3 && k.headerSize == 40)
        for (int i = 0; i < 3; ++i) Put32(extra, k.masks[i]);
    for (int i = 0; i < colors; ++i) {
        for (int c = 0; c < 3; ++c) extra.append(char(PaletteComponent(i, c)));
        // Palette entries take four bytes, but three after the 12-byte header.
        if (k.headerSize != 12) extra.append('\0');
    }
    // Rows are padded to a multiple of four bytes. Eleven pixels take 4 bytes at 1 bit each and 36
    // at 24 bits, 3 of those being padding.
    const int rowBytes = ((w * k.bpp + 31) / 32) * 4;
    QByteArray pixels(rowBytes * h, '\0');
    for (int y = 0; y < h; ++y) {
        // In a bottom-up file, picture row 0 is the last one stored.
        char* row = pixels.data() + rowBytes * (k.topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (k.bpp <= 8) {
                const int index = PatternValue(x, y, 0) & (colors - 1);
                const int bit = x * k.bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // so it goes to byte 1 with shift 0, the low nibble. The OR relies on the rows
                // having been filled with zeros.
                row[bit / 8] = char(std::uint8_t(row[bit / 8]) | (index << (8 - k.bpp - bit % 8)));
            } else {
                const std::uint32_t v = PackedValue(x, y);
                for (int b = 0; b < k.bpp / 8; ++b) row[x * (k.bpp / 8) + b] = char((v >> (8 * b)) & 0xFF);
            }
        }
    }
    QByteArray file("BM");
    const int offset = 14 + int(info.size() + extra.size());
    Put32(file, std::uint32_t(offset + pixels.size()));
    Put32(file, 0);
    Put32(file, std::uint32_t(offset));
    return file + info + extra + pixels;
}

class BmpKinds : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpKinds, DecodesEveryPixelExactly) {
    const BmpCase k = GetParam();
    // Eleven pixels end inside a byte at 1 and 4 bits and leave padding in most row formats, so
    // mistakes in either show up.
    const int w = 11, h = 5;
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("a.bin", MakeBmp(k, w, h)));  // content decides, not the name
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetContainerFormat(), ContainerFormat::Bmp);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetSize(), (Size{w, h}));
    // Alpha is expected from the mask alone: 32-bit pixels without an alpha mask come out as three
    // bytes, their fourth byte dropped.
    const bool alpha = k.masks[3] != 0;
    ASSERT_EQ(frame->GetPixelFormat(), alpha ? PixelFormat::BGRA32 : PixelFormat::BGR24);
    const int n = alpha ? 4 : 3;
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    std::uint32_t masks[4] = {k.masks[0], k.masks[1], k.masks[2], k.masks[3]};
    // Without masks in the file the standard layouts apply: five bits per colour with the top bit
    // unused, or one byte per colour, red highest.
    if (k.compression == 0 && k.bpp == 16) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
    if (k.compression == 0 && k.bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t expected[4];
            if (k.bpp <= 8) {
                // Must stay the same expression as in MakeBmp, which stored this index.
                const int index = PatternValue(x, y, 0) & ((1 << k.bpp) - 1);
                for (int c = 0; c < 3; ++c) expected[c] = PaletteComponent(index, c);
            } else if (k.bpp == 24) {
                for (int c = 0; c < 3; ++c) expected[c] = PatternValue(x, y, c);
            } else {
                std::uint32_t v = PackedValue(x, y);
                if (k.bpp == 16) v &= 0xFFFF;
                // Decoded pixels run blue, green, red, alpha, while the masks start with red,
                // hence the swapped indices.
                expected[0] = Scale(v, masks[2]);
                expected[1] = Scale(v, masks[1]);
                expected[2] = Scale(v, masks[0]);
                expected[3] = Scale(v, masks[3]);
            }
            // Pulled rows are packed without padding, so the pixel index alone gives the position.
            const std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * n];
            for (int c = 0; c < n; ++c) ASSERT_EQ(p[c], expected[c]) << k.name << " " << x << "," << y << " c" << c;
        }
    // Rectangles read only their own columns: odd starts inside a byte of packed pixels.
    for (const Rect r : {Rect{w - 1, h - 1, 1, 1}, Rect{3, 1, 5, 3}, Rect{1, 0, w - 1, 1}}) {
        // At 4 bits, column 3 is the low nibble of byte 1, and at 1 bit the last column is bit 2
        // of byte 1, counted from the top.
        const auto part = fixtures::Pull(*frame, &r);
        ASSERT_EQ(part.size(), std::size_t(r.width) * r.height * n);
        for (int y = 0; y < r.height; ++y)
            ASSERT_EQ(0, std::memcmp(&part[std::size_t(y) * r.width * n], &pixels[(std::size_t(r.y + y) * w + r.x) * n],
                                     std::size_t(r.width) * n))
                << k.name << " rect " << r.x << "," << r.y;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits. The 5, 6 and 10-bit masks take both the rounding and the truncating branch of Scale.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, BmpKinds,
    ::testing::Values(BmpCase{"bpp1", 1, 0, 40, false, {}}, BmpCase{"bpp4", 4, 0, 40, false, {}},
                      BmpCase{"bpp8", 8, 0, 40, false, {}}, BmpCase{"bpp8topdown", 8, 0, 40, true, {}},
                      BmpCase{"bpp24", 24, 0, 40, false, {}}, BmpCase{"bpp24topdown", 24, 0, 40, true, {}},
                      BmpCase{"bpp24core", 24, 0, 12, false, {}}, BmpCase{"bpp8core", 8, 0, 12, false, {}},
                      BmpCase{"bpp16rgb555", 16, 0, 40, false, {}},
                      BmpCase{"bpp16bitfields565", 16, 3, 40, false, {0xF800, 0x07E0, 0x001F, 0}},
                      BmpCase{"bpp32rgb", 32, 0, 40, false, {}},
                      BmpCase{"bpp32v5alpha", 32, 3, 124, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}},
                      BmpCase{"bpp32odd", 32, 3, 40, true, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The data must already be encoded, bottom row first. The palette has four entries, so the pixels
// start at 14 + 40 + 16 = 70.
QByteArray RleBmp(int bpp, int w, int h, const QByteArray& data) {
    QByteArray info;
    Put32(info, 40);
    Put32(info, std::uint32_t(w));
    Put32(info, std::uint32_t(h));
    Put16(info, 1);
    Put16(info, bpp);
    // The two compression codes are BI_RLE8 and BI_RLE4.
    Put32(info, bpp == 8 ? 1 : 2);
    Put32(info, std::uint32_t(data.size()));
    Put32(info, 0);
    Put32(info, 0);
    Put32(info, 4);
    Put32(info, 0);
    QByteArray palette;
    for (int i = 0; i < 4; ++i) Put32(palette, std::uint32_t(0x10 * (i + 1)) * 0x010101u);  // grey levels 16, 32, 48, 64
    QByteArray file("BM");
    const int offset = 14 + 40 + int(palette.size());
    Put32(file, std::uint32_t(offset + data.size()));
    Put32(file, 0);
    Put32(file, std::uint32_t(offset));
    return file + info + palette + data;
}

TEST(BmpDecoder, RunLengthEncodedPictures) {
    struct Case {
        const char* name;
        int bpp, w, h;
        QByteArray data;
        std::vector<int> indices;  // top row first
    };
    // The data holds zero bytes, so each length is passed explicitly. In the delta case 01 03 sets
    // the bottom left pixel to 3, 00 02 01 01 moves one right and one up, and 01 02 sets the top
    // right pixel to 2.
    const Case cases[] = {
        // Bottom row: a run of four 2s; top row: four literal pixels 1 2 3 1; then end of bitmap.
        {"rle8", 8, 4, 2, QByteArray("\x04\x02\x00\x00\x00\x04\x01\x02\x03\x01\x00\x01", 12), {1, 2, 3, 1, 2, 2, 2, 2}},
        // A run alternating 1 and 2, then a literal of three nibbles 3 0 1 (padded), end of bitmap.
        {"rle4", 4, 7, 1, QByteArray("\x04\x12\x00\x03\x30\x10\x00\x01", 8), {1, 2, 1, 2, 3, 0, 1}},
        // A delta jumps over pixels, which keep index 0; the data ends without an end marker.
        {"rle8delta", 8, 3, 2, QByteArray("\x01\x03\x00\x02\x01\x01\x01\x02", 8), {0, 0, 2, 3, 0, 0}},
    };
    TempRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = CreateDecoderFromFile(root.writeFile(QString(c.name) + ".bmp", RleBmp(c.bpp, c.w, c.h, c.data)));
        ASSERT_TRUE(decoder);
        auto frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame);
        const auto pixels = fixtures::Pull(*frame);
        ASSERT_EQ(pixels.size(), std::size_t(c.w * c.h * 3));
        // Grey pixels have equal components, so the first is enough. Index 0 is grey 16, which
        // tells a skipped pixel from one left black.
        for (std::size_t i = 0; i < c.indices.size(); ++i) EXPECT_EQ(pixels[i * 3], 0x10 * (c.indices[i] + 1)) << i;
        // Every pixel alone, through the rectangle path.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const Rect one{x, y, 1, 1};
                // Run-length rows have no fixed position in the file, so a lone pixel tests that
                // the decoder finds its row and column in the stream.
                const auto p = fixtures::Pull(*frame, &one);
                ASSERT_EQ(p.size(), 3u);
                EXPECT_EQ(p[0], pixels[(std::size_t(y) * c.w + x) * 3]) << x << "," << y;
            }
    }
}

TEST(BmpDecoder, BareDibAndShortFile) {
    const BmpCase k{"bpp24", 24, 0, 40, false, {}};
    const QByteArray bmp = MakeBmp(k, 5, 4);
    TempRoot root;
    // A DIB without its file header is recognised from the info header.
    auto dib = CreateDecoderFromFile(root.writeFile("a.dib", bmp.mid(14)));
    ASSERT_TRUE(dib);
    auto frame = dib->GetFrame(0);
    ASSERT_TRUE(frame);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0], PatternValue(0, 0, 0));
    // The last byte is the red of the bottom right pixel, which shows that the rows are still put
    // in the right order.
    EXPECT_EQ(pixels.back(), PatternValue(4, 3, 2));

    // A file cut in its pixel rows: the rows that are there (the bottom ones) decode, the rest is black.
    const int rowBytes = 16;
    // Five 24-bit pixels take 15 bytes plus one of padding. The file is bottom-up, so the two rows
    // cut from its end are the top two of the picture.
    auto cut = CreateDecoderFromFile(root.writeFile("cut.bmp", bmp.left(bmp.size() - 2 * rowBytes)));
    ASSERT_TRUE(cut);
    const auto partial = fixtures::Pull(*cut->GetFrame(0));
    ASSERT_EQ(partial.size(), pixels.size());
    EXPECT_EQ(partial[0], 0);                                                    // top row missing
    EXPECT_EQ(0, std::memcmp(&partial[3 * 5 * 2], &pixels[3 * 5 * 2], 3 * 5 * 2));  // bottom two rows present
}

TEST(BmpDecoder, DamagedHeadersAreRefused) {
    const BmpCase k{"bpp8", 8, 0, 40, false, {}};
    const QByteArray good = MakeBmp(k, 4, 4);
    struct Case {
        const char* name;
        int offset;
        QByteArray bytes;
    };
    // Offsets count from the start of the file: the info header begins at 14, width is at 18,
    // height at 22, bit depth at 28 and compression at 30. The last case overwrites depth and
    // compression together.
    const Case cases[] = {
        {"zero width", 18, QByteArray(4, '\0')},
        {"zero height", 22, QByteArray(4, '\0')},
        {"bpp 7", 28, QByteArray("\x07\x00", 2)},
        {"unknown compression", 30, QByteArray("\x09\x00\x00\x00", 4)},
        {"info header size 2000", 14, QByteArray("\xD0\x07\x00\x00", 4)},
        {"rle8 with 24 bpp", 28, QByteArray("\x18\x00\x01\x00\x00\x00", 6)},
    };
    TempRoot root;
    for (const Case& c : cases) {
        QByteArray bad = good;
        // The replacement has the length of what it replaces, so all other fields keep their place
        // and the damaged one alone can cause the refusal.
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("bad.bmp", bad))) << c.name;
    }
}

TEST(BmpDecoder, ClaimsTheFileCannotBackAreRefusedAtOpen) {
    const BmpCase k{"bpp8", 8, 0, 40, false, {}};
    const QByteArray good = MakeBmp(k, 4, 4);
    struct Case {
        const char* name;
        std::uint32_t width, height;
    };
    // The file holds 16 bytes of pixels, while the second case would need 200 million for its one
    // row.
    const Case cases[] = {
        {"more pixels than may be held", 100000, 100000},
        {"not one row in the file", 200000000, 1},
        {"a side past the limit", 1, 2000000},
        {"a top-down side past the limit", 1, std::uint32_t(-2000000)},
    };
    TempRoot root;
    for (const Case& c : cases) {
        QByteArray bad = good;
        QByteArray size;
        Put32(size, c.width);
        Put32(size, c.height);
        // Width and height are neighbours, so one patch of eight bytes sets both.
        bad.replace(18, 8, size);
        EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("huge.bmp", bad))) << c.name;
    }
    // One row is there: a tall picture whose other rows are blank.
    QByteArray tall = good;
    // The bytes are 0x000F4240, low byte first. The four stored rows are now the bottom ones of a
    // million.
    tall.replace(22, 4, QByteArray("\x40\x42\x0F\x00", 4));  // 4 x 1000000
    auto decoder = CreateDecoderFromFile(root.writeFile("tall.bmp", tall));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->GetFrame(0)->GetSize(), (Size{4, 1000000}));
    // Two rows are 4 * 2 * 3 = 24 bytes, where the whole picture would take 12 million.
    const Rect top{0, 0, 4, 2};
    const auto blank = fixtures::Pull(*decoder->GetFrame(0), &top);
    ASSERT_EQ(blank.size(), 24u);
    // Rows that are not there are black, not palette entry 0, which is 0, 40, 80 here.
    for (std::uint8_t v : blank) EXPECT_EQ(v, 0);
}

// The scaler reads a BMP band by band; the bytes are those of scaling the whole picture held in
// memory, for stored rows in either order and for run-length data.
TEST(BmpDecoder, ScaledBandByBandGivesTheBytesOfTheWholePicture) {
    QByteArray rle;
    for (int y = 0; y < 300; ++y) {
        // Each row is a run of five pixels, three literal ones with a padding byte to keep the
        // count even, and an end of line. The other 33 of its 41 pixels are never written.
        rle += QByteArray("\x05", 1) + char(y % 7) + QByteArray("\x00\x03", 2) + char(y % 5) + char(y % 3) + char(1) +
               QByteArray("\x00", 1) + QByteArray("\x00\x00", 2);
    }
    rle += QByteArray("\x00\x01", 2);
    TempRoot root;
    const QByteArray files[] = {MakeBmp(BmpCase{"bu", 24, 0, 40, false, {}}, 301, 299),
                                MakeBmp(BmpCase{"td", 32, 0, 40, true, {}}, 97, 403),
                                RleBmp(8, 41, 300, rle)};
    int n = 0;
    for (const QByteArray& file : files) {
        // The decoder pointer is a temporary that is gone after this statement, so the frame has
        // to work without the caller holding it.
        auto frame = CreateDecoderFromFile(root.writeFile(QStringLiteral("band%1.bmp").arg(n++), file))->GetFrame(0);
        ASSERT_TRUE(frame);
        const auto whole = MemoryBitmap::CreateFromSource(frame);
        ASSERT_TRUE(whole);
        for (InterpolationMode mode : {InterpolationMode::Fant, InterpolationMode::HighQualityCubic}) {
            // The sizes shrink strongly, stretch the two narrow pictures sideways, and squeeze the
            // full height into a single row, which needs every band.
            for (const Size out : {Size{13, 7}, Size{150, 250}, Size{40, 1}}) {
                const auto banded = fixtures::Pull(*ScaleSource(frame, out.width, out.height, mode));
                const auto expected = fixtures::Pull(*ScaleSource(whole, out.width, out.height, mode));
                // Two failed pulls would compare equal, so an empty reference must stop the test.
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(banded, expected) << n << " " << out.width << "x" << out.height << " mode " << int(mode);
            }
        }
    }
}

}  // namespace
