/*
 * Writes small TIFF files, opens them through CreateDecoderFromFile and compares the pixels that
 * come back with the ones put in. Pictures are written by libtiff or, where the file has to lie
 * about itself, byte by byte. Expected values come from PatternValue, which gives a sample from
 * its column, row and channel, or from libtiff's own decode of the same file. Pixels are read both
 * as rectangles, through fixtures::Pull, and as rows in order, through RowSequence. The damage
 * tests set apart files that are refused outright, frames that fail on reading and frames that
 * show blank rows.
 */
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include "platform/imaging/scaler_rows.h"

#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <functional>

using namespace imaging;
using fixtures::PatternValue;

namespace {

// One kind of pixel to write, with the frame format the decoder must choose for it. The name also
// becomes the test's name, so it has to be unique and made of letters and digits.
struct TiffCase {
    const char* name;
    int photometric;
    int samples;
    int bits;
    int extra;  // EXTRASAMPLE_* or -1
    PixelFormat expected;
};

// Writes one page of 7 x 5 pixels: sample c of pixel (x, y) is the pattern (scaled to 16 bits by repetition).
bool WritePage(TIFF* tif, const TiffCase& k, int w, int h, const QByteArray& icc) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Five rows at two a strip give three strips of 2, 2 and 1 rows; DamagedStripsFailQuietly
    // counts on that number.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (k.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (k.extra >= 0) {
        const std::uint16_t extra[1] = {std::uint16_t(k.extra)};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!icc.isEmpty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    std::vector<std::uint16_t> map(256);
    if (k.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> r(256), g(256), b(256);
        // Colour maps hold 16-bit values, and i * 257 stretches 0..255 over 0..65535. Red rises
        // while green falls and blue stays at 0x80, so swapped channels or a skipped lookup show
        // up in the pixels.
        for (int i = 0; i < 256; ++i) r[i] = std::uint16_t(i * 257), g[i] = std::uint16_t((255 - i) * 257), b[i] = 0x8080;
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const int bytes = k.bits / 8;
    std::vector<std::uint8_t> row(std::size_t(w) * k.samples * bytes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < k.samples; ++c) {
                std::uint8_t v = PatternValue(x, y, c);
                // Alpha is only ever 0 or 255, so the associated and unassociated cases can share
                // one set of expected colours: at 255 both mean the same, and at 0 the colour is
                // not compared.
                if (k.extra >= 0 && c == k.samples - 1) v = (x % 2) ? 255 : 0;  // alpha: opaque or clear
                if (bytes == 2) {
                    // Repeats the byte, 0xAB becoming 0xABAB, so a decoder that keeps the high
                    // byte and one that divides by 257 both get the 8-bit pattern back. The copy
                    // is in host byte order, which is what libtiff expects of its caller.
                    const std::uint16_t v16 = std::uint16_t(v * 257);
                    std::memcpy(&row[(std::size_t(x) * k.samples + c) * 2], &v16, 2);
                } else {
                    row[std::size_t(x) * k.samples + c] = v;
                }
            }
        if (TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) < 0) return false;
    }
    // Ends the page and leaves the handle ready for the next one, which is how WriteTiff puts
    // several pages in one file.
    return TIFFWriteDirectory(tif) != 0;
}

// Returns an empty path when the file cannot be opened or a page fails, and callers assert on
// that. The handle is closed on both ways out; on success that has to happen before the path is
// given to a decoder.
QString WriteTiff(TempRoot& root, const QString& name, const std::vector<TiffCase>& pages, const QByteArray& icc = {}) {
    const QString path = root.writeFile(name, {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    for (const auto& page : pages)
        if (!WritePage(tif, page, 7, 5, icc)) {
            TIFFClose(tif);
            return {};
        }
    TIFFClose(tif);
    return path;
}

class TiffKinds : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffKinds, DecodesKnownPixels) {
    const TiffCase k = GetParam();
    TempRoot root;
    const QString path = WriteTiff(root, "a.tif", {k});
    ASSERT_FALSE(path.isEmpty());
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetContainerFormat(), ContainerFormat::Tiff);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetSize(), (Size{7, 5}));
    ASSERT_EQ(frame->GetPixelFormat(), k.expected);
    const int n = BitsPerPixel(k.expected) / 8;
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            int r, g, b, a = 255;
            const int s0 = PatternValue(x, y, 0), s1 = PatternValue(x, y, 1), s2 = PatternValue(x, y, 2);
            switch (k.photometric) {
            case PHOTOMETRIC_MINISBLACK: r = g = b = s0; break;
            // In this kind 0 is white, so the decoder must invert the samples to deliver ordinary
            // gray.
            case PHOTOMETRIC_MINISWHITE: r = g = b = 255 - s0; break;
            case PHOTOMETRIC_PALETTE: r = s0, g = 255 - s0, b = 0x80; break;
            case PHOTOMETRIC_SEPARATED: {
                const int kk = PatternValue(x, y, 3);
                // Ink to light: each colour is what its own ink and the black ink both let
                // through. With cyan 100 and black 55, red is 155 * 200 / 255 = 121 after
                // truncation; a decoder that rounds gets 122, which the tolerance of 1 below
                // allows.
                r = (255 - s0) * (255 - kk) / 255, g = (255 - s1) * (255 - kk) / 255, b = (255 - s2) * (255 - kk) / 255;
                break;
            }
            default: r = s0, g = s1, b = s2;
            }
            if (k.extra >= 0) a = (x % 2) ? 255 : 0;
            // Pulled rows are packed with no padding, so pixel (x, y) starts at (y * 7 + x) * n.
            const std::uint8_t* p = &pixels[(std::size_t(y) * 7 + x) * n];
            SCOPED_TRACE(testing::Message() << k.name << " at " << x << "," << y);
            if (n == 1) {
                ASSERT_EQ(p[0], r);
                continue;
            }
            if (n == 4) ASSERT_EQ(p[3], a);
            if (a == 0) continue;  // colour under full transparency is not kept
            // Frames store blue first, while the file holds red first, hence the crossed order of
            // the checks.
            ASSERT_NEAR(p[0], b, 1);
            ASSERT_NEAR(p[1], g, 1);
            ASSERT_NEAR(p[2], r, 1);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffKinds,
    ::testing::Values(TiffCase{"rgb8", PHOTOMETRIC_RGB, 3, 8, -1, PixelFormat::BGR24},
                      TiffCase{"rgb16", PHOTOMETRIC_RGB, 3, 16, -1, PixelFormat::BGR24},
                      TiffCase{"rgba8", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, PixelFormat::BGRA32},
                      TiffCase{"rgba8assoc", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_ASSOCALPHA, PixelFormat::BGRA32},
                      TiffCase{"minisblack", PHOTOMETRIC_MINISBLACK, 1, 8, -1, PixelFormat::Gray8},
                      TiffCase{"miniswhite", PHOTOMETRIC_MINISWHITE, 1, 8, -1, PixelFormat::Gray8},
                      TiffCase{"gray16", PHOTOMETRIC_MINISBLACK, 1, 16, -1, PixelFormat::Gray8},
                      TiffCase{"palette", PHOTOMETRIC_PALETTE, 1, 8, -1, PixelFormat::BGR24},
                      TiffCase{"cmyk", PHOTOMETRIC_SEPARATED, 4, 8, -1, PixelFormat::BGR24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TiffDecoder, PagesAreFramesWithTheirProfile) {
    const QByteArray icc = fixtures::SrgbProfile();
    TempRoot root;
    const QString path = WriteTiff(root, "pages.tif",
                                   {TiffCase{"rgb8", PHOTOMETRIC_RGB, 3, 8, -1, PixelFormat::BGR24},
                                    TiffCase{"minisblack", PHOTOMETRIC_MINISBLACK, 1, 8, -1, PixelFormat::Gray8},
                                    TiffCase{"rgba", PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA, PixelFormat::BGRA32}},
                                   icc);
    ASSERT_FALSE(path.isEmpty());
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->GetFrameCount(), 3);
    const PixelFormat formats[] = {PixelFormat::BGR24, PixelFormat::Gray8, PixelFormat::BGRA32};
    for (int i = 0; i < 3; ++i) {
        auto frame = decoder->GetFrame(i);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetPixelFormat(), formats[i]);
        EXPECT_EQ(frame->GetColorProfile(), icc);
        // The bottom right pixel alone, which needs the last strip of each page. Its column, 6, is
        // even, so WritePage gave it alpha 0 on the third page.
        const Rect last{6, 4, 1, 1};
        const auto p = fixtures::Pull(*frame, &last);
        ASSERT_FALSE(p.empty());
        // Byte 0 is the gray value on the second page and blue, the file's sample 2, on the first.
        if (i == 2) EXPECT_EQ(p[3], 0);  // even columns are clear
        else EXPECT_NEAR(p[0], i == 1 ? PatternValue(6, 4, 0) : PatternValue(6, 4, 2), 1);
    }
    // One past the last page gives a null frame.
    EXPECT_FALSE(decoder->GetFrame(3));
}

TEST(TiffDecoder, DamagedStripsFailQuietly) {
    TempRoot root;
    const QString path = WriteTiff(root, "d.tif", {TiffCase{"rgb8", PHOTOMETRIC_RGB, 3, 8, -1, PixelFormat::BGR24}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Cut the file after its header: the directory (written at the end) is gone.
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("cut.tif", bytes.left(16))));
    // Every strip replaced by garbage: LZW fails, the page fails, nothing is printed or aborted.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_TRUE(tif);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> strips;
    // The strips' places are read from the intact file, because the copies made below are damaged
    // at exactly these byte ranges.
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s)
        strips.emplace_back(TIFFGetStrileOffset(tif, s), TIFFGetStrileByteCount(tif, s));
    TIFFClose(tif);
    ASSERT_EQ(strips.size(), 3u);
    // Overwrites the first `count` strips in a copy of the file. The directory stays whole, so the
    // decoder and the frame still open and the damage only shows when pixels are read.
    auto garbled = [&](std::size_t count) {
        QByteArray b = bytes;
        for (std::size_t s = 0; s < count; ++s)
            for (std::uint64_t i = strips[s].first; i < strips[s].first + strips[s].second; ++i) b[qsizetype(i)] = char(0xFF);
        return b;
    };
    auto decoder = CreateDecoderFromFile(root.writeFile("garbage.tif", garbled(3)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(fixtures::Pull(*frame).empty());
    // So is a pass over all its rows in order, as a fit makes.
    auto reader = dynamic_cast<RowSequence&>(*frame).OpenRows(0, 7, 0);
    ASSERT_TRUE(reader);
    // Room for all five rows. The reader is asked for four and then for the last one.
    std::vector<std::uint8_t> rows(7 * 3 * 5);
    // Rows of a damaged strip pass as blank while later strips may still decode. Only at the last
    // row is it known that none did, so this read succeeds and the next one fails.
    EXPECT_TRUE(reader->ReadRows(4, 7 * 3, rows.data()));
    EXPECT_FALSE(reader->ReadRows(1, 7 * 3, rows.data()));
    // Only the first strip (rows 0 and 1) garbled: it is blank, the rows that decode show.
    decoder = CreateDecoderFromFile(root.writeFile("first.tif", garbled(1)));
    ASSERT_TRUE(decoder);
    frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_EQ(pixels.size(), 7u * 5 * 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(pixels[(std::size_t(y) * 7 + x) * 3 + c], y < 2 ? 0 : PatternValue(x, y, 2 - c)) << x << "," << y;
}

// --- Strip by strip, tile row by tile row ---

struct LayoutCase {
    const char* name;
    int orientation;
    int tile;          // tile side, 0 for strips
    int rowsPerStrip;  // for strips
    int samples;
    int photometric;
    int compression;
    // The default size is a multiple of neither the strip heights nor the tile sides used with it,
    // so the last strip or tile is partly filled: 45 is 2 x 16 + 13 and 37 is 9 x 4 + 1.
    int width = 45;
    int height = 37;
    bool separate = false;  // one plane a sample
};

// GoogleTest finds this by argument type and prints the name in place of the struct's raw bytes.
void PrintTo(const LayoutCase& k, std::ostream* os) { *os << k.name; }

// Sample c of pixel (x, y) is the pattern; a fourth sample is alpha, opaque or clear by column.
std::uint8_t LayoutSample(const LayoutCase& k, int x, int y, int c) {
    if (k.samples == 4 && c == 3) return (x % 2) ? 255 : 0;
    // Flat squares of 64 x 64 pixels: (130, 70) gives (2 + 1) * 16 = 48. The cast wraps, so the
    // values repeat after sixteen squares.
    if (k.width > 1000) return std::uint8_t((x / 64 + y / 64) * 16);  // large pictures compress
    return PatternValue(x, y, c);
}

// Writes one picture by one of four routes: hand-packed YCbCr blocks, tiles, strips of separate
// planes, or strips of interleaved samples. Any failed write stops the loops and makes the result
// an empty path.
QString WriteLayout(TempRoot& root, const QString& name, const LayoutCase& k) {
    const QString path = root.writeFile(name, {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, k.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, k.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, k.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
    // These two tags belong to the JPEG codec and are known to libtiff only once the compression
    // is set. The RGB colour mode lets the rows be passed in as RGB, with the codec converting to
    // and from YCbCr.
    if (k.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (k.samples == 4) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (k.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) r[i] = std::uint16_t(i * 257), g[i] = std::uint16_t((255 - i) * 257), b[i] = 0x8080;
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    bool ok = true;
    // Without JPEG nothing converts or subsamples the samples, so they have to be packed here in
    // the stored layout.
    const bool rawYcbcr = k.photometric == PHOTOMETRIC_YCBCR && k.compression == COMPRESSION_NONE;
    if (rawYcbcr) {
        // Stored subsampled 2 x 2: each block is four luma samples, then Cb and Cr.
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip);
        // Rounds up, so an odd width would still get a block for its last column; the width of 46
        // used here gives 23.
        const int blocksAcross = (k.width + 1) / 2;
        // Rows go in pairs, so rowsPerStrip must be even or a block would straddle two strips. At
        // 38 rows and 6 a strip, the seventh strip holds only rows 36 and 37, one line of blocks.
        for (int top = 0, strip = 0; top < k.height && ok; top += k.rowsPerStrip, ++strip) {
            std::vector<std::uint8_t> data;
            for (int by = top; by < top + k.rowsPerStrip && by < k.height; by += 2)
                for (int bx = 0; bx < blocksAcross; ++bx) {
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) data.push_back(PatternValue(2 * bx + dx, by + dy, 0));
                    // Keeps Cb and Cr between 96 and 159, around the neutral 128, so the colours
                    // stay moderate while still varying from block to block.
                    data.push_back(std::uint8_t(96 + PatternValue(bx, by, 1) / 4));
                    data.push_back(std::uint8_t(96 + PatternValue(bx, by, 2) / 4));
                }
            ok = TIFFWriteEncodedStrip(tif, std::uint32_t(strip), data.data(), tmsize_t(data.size())) >= 0;
        }
    } else if (k.tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, k.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, k.tile);
        // With separate planes a tile holds one sample a pixel, and the whole grid of tiles is
        // written once for each plane.
        const int perTile = k.separate ? 1 : k.samples;
        std::vector<std::uint8_t> tile(std::size_t(k.tile) * k.tile * perTile);
        // Edge tiles are written full size. At width 45 the tile at x = 32 runs to column 47, and
        // columns 45 to 47 carry pattern values that must not appear in the decoded picture.
        for (int plane = 0; plane < (k.separate ? k.samples : 1); ++plane)
            for (int ty = 0; ty < k.height && ok; ty += k.tile)
                for (int tx = 0; tx < k.width && ok; tx += k.tile) {
                    for (int y = 0; y < k.tile; ++y)
                        for (int x = 0; x < k.tile; ++x)
                            for (int c = 0; c < perTile; ++c)
                                tile[(std::size_t(y) * k.tile + x) * perTile + c] =
                                    LayoutSample(k, tx + x, ty + y, k.separate ? plane : c);
                    ok = TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, std::uint16_t(plane)) >= 0;
                }
    } else if (k.separate) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip);
        std::vector<std::uint8_t> row(std::size_t(k.width));
        // A whole plane is written from top to bottom before the next begins, since rows of a
        // compressed strip can only be added in order.
        for (int c = 0; c < k.samples && ok; ++c)
            for (int y = 0; y < k.height && ok; ++y) {
                for (int x = 0; x < k.width; ++x) row[std::size_t(x)] = LayoutSample(k, x, y, c);
                ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), std::uint16_t(c)) >= 0;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip);
        std::vector<std::uint8_t> row(std::size_t(k.width) * k.samples);
        for (int y = 0; y < k.height && ok; ++y) {
            for (int x = 0; x < k.width; ++x)
                for (int c = 0; c < k.samples; ++c) row[std::size_t(x) * k.samples + c] = LayoutSample(k, x, y, c);
            ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
        }
    }
    // The directory is written only after all pixel data went in, but the handle is closed either
    // way.
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok ? path : QString();
}

// libtiff's own whole-picture decode, upright, in the frame's format (alpha is 0 or 255 only,
// so straight and premultiplied colour agree).
std::vector<std::uint8_t> ReferenceDecode(const QString& path, PixelFormat format) {
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) return {};
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    // Asks for the top row first, where libtiff's plain call would put the bottom row first. The
    // final 1 makes it stop at the first error, so a half-decoded picture never serves as the
    // reference.
    const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    if (!ok) return {};
    const int n = BitsPerPixel(format) / 8;
    std::vector<std::uint8_t> out(raster.size() * std::size_t(n));
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        std::uint8_t* o = &out[i * std::size_t(n)];
        if (n == 1) {
            // For gray pictures red, green and blue are equal, so any one of them is the gray
            // value.
            o[0] = std::uint8_t(TIFFGetR(p));
            continue;
        }
        o[0] = std::uint8_t(TIFFGetB(p)), o[1] = std::uint8_t(TIFFGetG(p)), o[2] = std::uint8_t(TIFFGetR(p));
        if (n == 4) o[3] = std::uint8_t(TIFFGetA(p));
    }
    return out;
}

class TiffLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TiffLayouts, RowsInOrderMatchLibtiffsWholePicture) {
    const LayoutCase k = GetParam();
    TempRoot root;
    const QString path = WriteLayout(root, "l.tif", k);
    ASSERT_FALSE(path.isEmpty());
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    // The size is expected as stored for all eight orientations, including 5 to 8, which by
    // definition swap rows and columns. The libtiff reference keeps the stored size as well.
    ASSERT_EQ(frame->GetSize(), (Size{k.width, k.height}));
    const PixelFormat format = frame->GetPixelFormat();
    const int n = BitsPerPixel(format) / 8;
    const auto expected = ReferenceDecode(path, format);
    ASSERT_FALSE(expected.empty());
    const auto whole = fixtures::Pull(*frame);
    ASSERT_EQ(whole.size(), expected.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(whole[i], expected[i]) << "pixel " << i / n % k.width << "," << i / n / k.width;
    // At 45 x 37 this is 28 x 17 pixels from (5, 7), which starts and ends inside tiles of 16 and
    // crosses their edges at columns 16 and 32 and at row 16.
    const Rect part{5, 7, k.width - 17, k.height - 20};
    EXPECT_TRUE(fixtures::Pull(*frame, &part) == fixtures::Crop(expected, k.width, n, part));

    // In sequence: a few rows, a gap, then the rest, of a band of columns.
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    const int x = 3, width = k.width - 10, first = 5;
    auto reader = sequence->OpenRows(x, width, first);
    ASSERT_TRUE(reader);
    // Three spare bytes a row make the stride differ from the row length, so a reader that packs
    // its rows tightly puts them in the wrong place.
    const std::size_t stride = std::size_t(width) * n + 3;
    // What is left after the start row, the four rows read and the seven skipped: 37 - 5 - 4 - 7 =
    // 21.
    const int rest = k.height - first - 4 - 7;
    std::vector<std::uint8_t> got(stride * std::size_t(4 + rest));
    ASSERT_TRUE(reader->ReadRows(4, stride, got.data()));
    ASSERT_TRUE(reader->SkipRows(7));
    ASSERT_TRUE(reader->ReadRows(rest, stride, got.data() + stride * 4));
    // Maps a row of the buffer to its row in the picture. Buffer rows 0 to 3 are rows 5 to 8; row
    // 4 comes after the gap, at 5 + 7 + 4 = 16, and row 24 is the last, 36. The spare bytes
    // between rows are not compared.
    for (int i = 0; i < 4 + rest; ++i) {
        const int y = i < 4 ? first + i : first + 7 + i;
        ASSERT_EQ(0, std::memcmp(&got[std::size_t(i) * stride], &expected[(std::size_t(y) * k.width + x) * n],
                                 std::size_t(width) * n))
            << "row " << y;
    }
    EXPECT_FALSE(reader->ReadRows(1, stride, got.data()));  // past the last row
    // A band wider than the picture and a start just below its last row are both refused when the
    // reader is opened.
    EXPECT_FALSE(sequence->OpenRows(0, k.width + 1, 0));
    EXPECT_FALSE(sequence->OpenRows(0, k.width, k.height));
}

std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    static const char* const kStrips[] = {"strips1", "strips2", "strips3", "strips4",
                                          "strips5", "strips6", "strips7", "strips8"};
    static const char* const kTiles[] = {"tiles1", "tiles2", "tiles3", "tiles4", "tiles5", "tiles6", "tiles7", "tiles8"};
    // Each orientation is tried with strips and with tiles, as either layout needs its own way of
    // turning stored rows into upright ones.
    for (int o = 1; o <= 8; ++o) {
        cases.push_back({kStrips[o - 1], o, 0, 4, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW});
        cases.push_back({kTiles[o - 1], o, 16, 0, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE});
    }
    cases.push_back({"rgbaStrips", 1, 0, 5, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE});
    cases.push_back({"rgbaTilesUpsideDown", 4, 32, 0, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW});
    // (libtiff 4.5.0 refuses uncompressed tiles of a size not a multiple of 1024 bytes unless
    // memory-mapped, whole picture or not.)
    cases.push_back({"grayTiles", 3, 32, 0, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE});
    cases.push_back({"paletteStrips", 6, 0, 1, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS});
    cases.push_back({"oneStrip", 2, 0, 37, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW});
    // The default width and height are spelled out only to reach the last field, which asks for
    // separate planes.
    cases.push_back({"planesUpsideDown", 4, 0, 6, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 45, 37, true});
    cases.push_back({"rgbaPlanesMirrored", 2, 0, 5, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, 45, 37, true});
    cases.push_back({"tiledPlanesTurned", 7, 16, 0, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 45, 37, true});
    // JPEG strips with 2 x 2 subsampled colour must be a multiple of 16 rows high, except the
    // last: 40 rows make strips of 16, 16 and 8.
    cases.push_back({"jpegStrips", 1, 0, 16, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 48, 40});
    // Even sizes, so every 2 x 2 block lies wholly inside the picture.
    cases.push_back({"subsampledYcbcr", 1, 0, 6, 3, PHOTOMETRIC_YCBCR, COMPRESSION_NONE, 46, 38});
    cases.push_back({"subsampledYcbcrUpsideDown", 4, 0, 4, 3, PHOTOMETRIC_YCBCR, COMPRESSION_NONE, 46, 38});
    // One strip too large to hold whole: read scanline by scanline, or (upside down) in one go.
    cases.push_back({"hugeStrip", 1, 0, 4100, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 4100, 4100});
    // The strip is as high as the picture, so all 4100 x 4100 = 16,810,000 bytes are in one strip.
    // The JPEG case below uses 4112 rows, the first multiple of 16 that covers 4100.
    cases.push_back({"hugeStripMirrored", 2, 0, 4100, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 4100, 4100});
    cases.push_back({"hugeStripUpsideDown", 4, 0, 4100, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 4100, 4100});
    cases.push_back({"hugeJpegStrip", 1, 0, 4112, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 4100, 4100});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Files that hold less than they claim ---

void PutLE(QByteArray& b, std::uint64_t v, int bytes) {
    // Lowest byte first whatever the host's order: 0x0102 in two bytes is stored as 02 01.
    for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// An uncompressed RGB TIFF laid out as a download arrives: header, directory, strip arrays,
// then the strips in order. `claimWidth`/`claimHeight` (when set) replace the real size in
// the directory; `countOf` may replace a strip's byte count.
QByteArray StripTiff(int width, int height, int rowsPerStrip, int claimWidth = 0, int claimHeight = 0,
                     std::function<std::uint32_t(int, std::uint32_t)> countOf = {}, bool shareFirst = false) {
    // Everything in the directory follows the claimed size; only the pixels at the end follow the
    // real one.
    const int w = claimWidth ? claimWidth : width, h = claimHeight ? claimHeight : height;
    const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t stripBytes = std::uint32_t(w) * 3 * std::uint32_t(rowsPerStrip);
    const int entries = 9;
    // An entry count of 2 bytes, nine entries of 12 and a 4-byte link to the next directory make
    // 114 bytes. For 40 x 30 with 3 rows a strip, the arrays start at 122, the sample depths at
    // 202 and the pixels at 208.
    const std::uint32_t ifdSize = 2 + entries * 12 + 4;
    const std::uint32_t arrays = 8 + ifdSize, bpsAt = arrays + 8 * std::uint32_t(strips);
    const std::uint32_t dataAt = bpsAt + 6;
    // The length is given because the signature ends in a zero byte, which would otherwise be
    // taken as the string's end.
    QByteArray b("II*\0", 4);
    PutLE(b, 8, 4);
    PutLE(b, entries, 2);
    // The value field is always 4 bytes. A single SHORT (type 3) fills the first two and is padded
    // with zeros; other values are written as a LONG, which may be an offset.
    auto entry = [&](int tag, int type, std::uint32_t count, std::uint32_t value) {
        PutLE(b, std::uint64_t(tag), 2);
        PutLE(b, std::uint64_t(type), 2);
        PutLE(b, count, 4);
        PutLE(b, value, type == 3 && count == 1 ? 2 : 4);
        if (type == 3 && count == 1) PutLE(b, 0, 2);
    };
    // TIFF wants entries in rising order of tag, and their number must match `entries`, on which
    // all later offsets rest.
    entry(TIFFTAG_IMAGEWIDTH, 4, 1, std::uint32_t(w));
    entry(TIFFTAG_IMAGELENGTH, 4, 1, std::uint32_t(h));
    entry(TIFFTAG_BITSPERSAMPLE, 3, 3, bpsAt);
    entry(TIFFTAG_COMPRESSION, 3, 1, COMPRESSION_NONE);
    entry(TIFFTAG_PHOTOMETRIC, 3, 1, PHOTOMETRIC_RGB);
    // Written as the offset of an array, which is right only for two strips or more: a single LONG
    // would have to stand in the field itself.
    entry(TIFFTAG_STRIPOFFSETS, 4, std::uint32_t(strips), arrays);
    entry(TIFFTAG_SAMPLESPERPIXEL, 3, 1, 3);
    entry(TIFFTAG_ROWSPERSTRIP, 4, 1, std::uint32_t(rowsPerStrip));
    entry(TIFFTAG_STRIPBYTECOUNTS, 4, std::uint32_t(strips), arrays + 4 * std::uint32_t(strips));
    PutLE(b, 0, 4);
    // With shareFirst all offsets are the first strip's, so the strips overlap in the file.
    for (int s = 0; s < strips; ++s) PutLE(b, dataAt + (shareFirst ? 0 : std::uint64_t(s) * stripBytes), 4);
    for (int s = 0; s < strips; ++s) PutLE(b, countOf ? countOf(s, stripBytes) : stripBytes, 4);
    for (int i = 0; i < 3; ++i) PutLE(b, 8, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) b.append(char(PatternValue(x, y, c)));
    return b;
}

TEST(TiffDecoder, PictureCutShortShowsTheStripsThatArrived) {
    const int w = 40, h = 30, rows = 3;
    const QByteArray whole = StripTiff(w, h, rows);
    const qsizetype dataAt = whole.size() - qsizetype(w) * h * 3;
    TempRoot root;
    // Four and a half strips arrived.
    const QByteArray cut = whole.left(dataAt + qsizetype(w) * 3 * (4 * rows + 1));
    // The cut keeps 208 + 120 * 13 = 1768 bytes: four full strips and the first of the fifth one's
    // three rows. Pass 0 reads the uncut file as a control.
    for (int pass = 0; pass < 2; ++pass) {
        auto decoder = CreateDecoderFromFile(root.writeFile(pass ? "cut.tif" : "whole.tif", pass ? cut : whole));
        ASSERT_TRUE(decoder);
        auto frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->GetSize(), (Size{w, h}));
        const auto pixels = fixtures::Pull(*frame);
        ASSERT_EQ(pixels.size(), std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Row 12 is in the cut file, but its strip is incomplete, so it is expected
                    // blank along with the rows after it.
                    const bool arrived = pass == 0 || y < 4 * rows;
                    ASSERT_EQ(pixels[(std::size_t(y) * w + x) * 3 + c], arrived ? PatternValue(x, y, 2 - c) : 0)
                        << pass << ": " << x << "," << y;
                }
    }
    // A part of the picture that lies wholly below the cut is blank, not an error.
    auto cutFrame = CreateDecoderFromFile(root.writeFile("cut2.tif", cut))->GetFrame(0);
    // The decoder was a temporary and is gone by now, so the frame has to keep alive whatever it
    // reads from.
    ASSERT_TRUE(cutFrame);
    const Rect below{5, 20, 30, 10};
    const auto blank = fixtures::Pull(*cutFrame, &below);
    ASSERT_EQ(blank.size(), 30u * 10 * 3);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t v) { return v == 0; }));
    // Cut inside the directory's arrays: no picture at all.
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("head.tif", whole.left(40))));
}

TEST(TiffDecoder, ClaimsBeyondTheFileAreRefusedOrBlank) {
    TempRoot root;
    // 30000 x 30000 (a 3.6 GB raster) from a few hundred bytes: no strip is in the file.
    auto decoder = CreateDecoderFromFile(root.writeFile("huge.tif", StripTiff(2, 2, 1, 30000, 30000)));
    // Either step may refuse: 12 bytes of pixels follow a directory that claims 30000 strips of
    // 90000 bytes each.
    EXPECT_TRUE(!decoder || !decoder->GetFrame(0));
    // A byte count that runs far past the end of an uncompressed picture: libtiff reckons the
    // strip's size from the picture's instead, and every row shows.
    const int w = 20, h = 12;
    decoder = CreateDecoderFromFile(root.writeFile(
        "lying.tif", StripTiff(w, h, 4, 0, 0, [](int s, std::uint32_t bytes) { return s == 1 ? 0xFFFFFF00u : bytes; })));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_EQ(pixels.size(), std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(pixels[(std::size_t(y) * w + x) * 3], PatternValue(x, y, 2)) << x << "," << y;
}

// Unlike the overlong count in the test before, this one is not made good by reckoning: the strip
// is expected blank and the other three intact.
TEST(TiffDecoder, StripsSharingTheirBytesShowTheSameRows) {
    // Every strip points at the first strip's bytes; the third one's count runs past the end.
    const int w = 16, h = 12, rows = 3;
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile(
        "shared.tif",
        StripTiff(w, h, rows, 0, 0, [](int s, std::uint32_t bytes) { return s == 2 ? 0xFFFFFF00u : bytes; }, true)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_EQ(pixels.size(), std::size_t(w) * h * 3);
    // Four strips of three rows all show rows 0 to 2, so row 10 must equal row 1, while rows 6 to
    // 8 are zero. Byte 1 is green, which is sample 1 in the file as well.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(pixels[(std::size_t(y) * w + x) * 3 + 1], y / rows == 2 ? 0 : PatternValue(x, y % rows, 1))
                << x << "," << y;
}

}  // namespace
