// The TIFF decoder's faster paths against its plain ones: tiles decoded side by side against one
// tile after another, strips read as stored against libtiff's RGBA rows.
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"
#include "platform/imaging/tiff_row_packing.h"

#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>

using namespace imaging;
using fixtures::PatternValue;

namespace {

// Sets the tags that tiled and stripped pages have in common. It must run before the first tile or
// scanline is written, because libtiff sizes the data from these tags.
void SetPage(TIFF* tif, int width, int height, int samples, int bits, int photometric, bool separate, int compression) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Choosing the scheme registers that codec's own tags, so the predictor, JPEG quality and JPEG
    // colour mode can only be set by the callers after this.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
}

// --- Tiles decoded side by side against one after another ---

struct TiledCase {
    const char* name;
    // Only the tag changes with this value; WriteTiled lays the samples out the same way for each
    // orientation.
    int orientation;
    int samples;
    int bits;
    int photometric;
    int compression;
    bool separate = false;
    int tile = 64;
    // The default size is no multiple of the tile: 600 x 410 takes 10 x 7 tiles of 64, and only 24
    // columns of the last column and 26 rows of the last row lie inside the picture.
    int width = 600;
    int height = 410;
    bool gaps = false;    // some tiles never written: blank
    bool shared = false;  // some tiles point at another tile's bytes
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of
// dumping the struct's bytes.
void PrintTo(const TiledCase& k, std::ostream* os) { *os << k.name; }

// A tiled page whose sample c of pixel (x, y) follows a smooth pattern (a tile's bytes differ
// from its neighbours'); subsampled YCbCr is stored as 2 x 2 blocks of luma, then Cb and Cr.
QString WriteTiled(TempRoot& root, const TiledCase& k) {
    const QString path = root.writeFile(QString("%1.tif").arg(k.name), {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    // True only when the 2 x 2 blocks are packed by hand below. A JPEG case is handed plain RGB,
    // which libtiff converts to YCbCr itself because of JPEGCOLORMODE_RGB.
    const bool ycbcr = k.photometric == PHOTOMETRIC_YCBCR && k.compression != COMPRESSION_JPEG;
    SetPage(tif, k.width, k.height, k.samples, k.bits, k.photometric, k.separate, k.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, k.orientation);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, k.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, k.tile);
    if (k.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (k.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (ycbcr) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    if (k.samples == 4 && k.photometric == PHOTOMETRIC_RGB) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // The multiplier spreads the sum over 16 bits, and 8-bit pages keep the high byte. For x = 10,
    // y = 7, c = 0 the sum is 30 + 35 + 10 = 75, times 97 is 7275, stored as 28. With c at most 3
    // the factor of y stays positive, so the value is never negative.
    auto sample = [&](int x, int y, int c) { return std::uint16_t((x * (3 + c) + y * (5 - c) + (x * y) / 7) * 97 % 65536); };
    // Interleaved pages have one plane with all samples in each pixel; separate ones go round once
    // per sample with a single sample per pixel, so RGB writes three times as many tiles.
    const int planes = k.separate ? k.samples : 1, perPixel = k.separate ? 1 : k.samples;
    const int bytes = k.bits / 8;
    bool ok = true;
    std::vector<std::uint8_t> tile;
    for (int plane = 0; plane < planes && ok; ++plane)
        for (int ty = 0, row = 0; ty < k.height && ok; ty += k.tile, ++row)
            for (int tx = 0, column = 0; tx < k.width && ok; tx += k.tile, ++column) {
                // In the first row this skips columns 2 and 7, so the second tile has data and the
                // third is blank, which the test's check on gaps relies on.
                if (k.gaps && (row + column) % 5 == 2) continue;  // left out of the file
                tile.clear();
                if (ycbcr) {
                    // Each block of four pixels becomes six bytes, four luma and two chroma, so a
                    // 64 x 64 tile holds 6144 bytes. The tile size has to be even.
                    for (int by = 0; by < k.tile; by += 2)
                        for (int bx = 0; bx < k.tile; bx += 2) {
                            for (int dy = 0; dy < 2; ++dy)
                                for (int dx = 0; dx < 2; ++dx) tile.push_back(std::uint8_t(sample(tx + bx + dx, ty + by + dy, 0) >> 8));
                            // The shift leaves 0 to 63, so chroma stays within 96 to 159, around
                            // the neutral 128.
                            tile.push_back(std::uint8_t(96 + (sample(tx + bx, ty + by, 1) >> 10)));
                            tile.push_back(std::uint8_t(96 + (sample(tx + bx, ty + by, 2) >> 10)));
                        }
                } else {
                    for (int y = 0; y < k.tile; ++y)
                        for (int x = 0; x < k.tile; ++x)
                            for (int c = 0; c < perPixel; ++c) {
                                std::uint16_t v = sample(tx + x, ty + y, k.separate ? plane : c);
                                // With separate planes c is always 0 here, and the plane number
                                // says which sample this is.
                                if (k.samples == 4 && k.photometric == PHOTOMETRIC_RGB && (k.separate ? plane : c) == 3)
                                    v = 0xFFFF;  // opaque: associated colour stays what it is
                                // Low byte first, which is how libtiff expects 16-bit samples in
                                // memory on a little-endian machine.
                                if (bytes == 2) tile.insert(tile.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
                                else tile.push_back(std::uint8_t(v >> 8));
                            }
                }
                // The tile is found from pixel coordinates and plane. Edge tiles are passed at
                // full size too; their samples beyond the picture are padding.
                ok = TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, std::uint32_t(tx), std::uint32_t(ty), 0, std::uint16_t(plane)),
                                          tile.data(), tmsize_t(tile.size())) >= 0;
            }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    if (!ok || !k.shared) return ok ? path : QString();
    // Two tiles in three of the first plane take the bytes of the tile before them (runs of
    // them share one), as writers do for repeated tiles.
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) return {};
    // libtiff counts the tiles of all planes and numbers those of the first plane first, so the
    // division leaves just that plane's.
    const std::uint32_t tiles = TIFFNumberOfTiles(tif) / std::uint32_t(planes);
    std::vector<std::uint32_t> offsets(tiles), counts(tiles);
    for (std::uint32_t t = 0; t < tiles; ++t)
        offsets[t] = std::uint32_t(TIFFGetStrileOffset(tif, t)), counts[t] = std::uint32_t(TIFFGetStrileByteCount(tif, t));
    TIFFClose(tif);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return {};
    QByteArray b = file.readAll();
    const QByteArray offsetArray(reinterpret_cast<const char*>(offsets.data()), qsizetype(tiles * 4));
    const QByteArray countArray(reinterpret_cast<const char*>(counts.data()), qsizetype(tiles * 4));
    // The arrays are found by their content, so they must be in the file as 32-bit values in this
    // machine's byte order. If either is not found, the empty path fails the test.
    const qsizetype at = b.indexOf(offsetArray), countAt = b.indexOf(countArray);
    if (at < 0 || countAt < 0) return {};
    // Going upwards lets a copied entry be copied again: tile 1 takes tile 0's entry and tile 2
    // takes it from tile 1, then tile 3 keeps its own and starts the next run.
    for (std::uint32_t t = 1; t < tiles; ++t)
        if (t % 3 != 0) offsets[t] = offsets[t - 1], counts[t] = counts[t - 1];
    // Replacing with the same number of bytes keeps countAt and the offsets stored in the file
    // valid.
    b.replace(at, offsetArray.size(), QByteArray(reinterpret_cast<const char*>(offsets.data()), offsetArray.size()));
    b.replace(countAt, countArray.size(), QByteArray(reinterpret_cast<const char*>(counts.data()), countArray.size()));
    // Reading everything left the position at the end; without the rewind the copy would be
    // appended.
    file.seek(0);
    return file.write(b) == b.size() ? path : QString();
}

// Another program cuts the file after a pass has begun: the rest of the pass fails, unless it
// already holds every unit it needs (then its rows are right), and the next pass fails. Returns
// whether the rest failed, for every thread limit.
bool PassesFailOnceCut(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    file.close();
    bool failedMidPass = true;
    // One thread first, then 0, the default limit.
    for (int threads : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        SetSplitThreadLimit(threads);
        // The previous round left the file cut to 8 bytes, so each round writes the full contents
        // back before opening a decoder.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
        file.close();
        auto decoder = CreateDecoderFromFile(path);
        auto frame = decoder ? decoder->GetFrame(0) : nullptr;
        auto* sequence = dynamic_cast<RowSequence*>(frame.get());
        if (!sequence) return false;
        // The reference has to be pulled while the file is still complete.
        const auto whole = fixtures::Pull(*frame);
        const Size size = frame->GetSize();
        auto reader = sequence->OpenRows(0, size.width, 0);
        const std::size_t stride = whole.size() / std::size_t(size.height);
        std::vector<std::uint8_t> rows(whole.size());
        // Two rows get the pass going before the cut; the remaining rows are asked of the same
        // reader afterwards.
        if (whole.empty() || !reader || !reader->ReadRows(2, stride, rows.data())) return false;
        if (!QFile::resize(path, 8)) return false;  // the header's first bytes only
        const bool rest = reader->ReadRows(size.height - 2, stride, rows.data() + 2 * stride);
        // Finishing is acceptable only with the right pixels: the two rows from before the cut and
        // the rest together must equal the reference.
        if (rest) EXPECT_TRUE(rows == whole);
        failedMidPass = failedMidPass && !rest;
        // A new pass has to go back to the file, so it must fail even when the open reader could
        // finish.
        EXPECT_TRUE(fixtures::Pull(*frame).empty());
    }
    return failedMidPass;
}

// Each case sets the split's thread limit; the next one starts from the default.
template <class Case>
class SplitLimitCases : public ::testing::TestWithParam<Case> {
protected:
    // Runs even when an ASSERT has left the test early, so the limit does not carry over.
    void TearDown() override { SetSplitThreadLimit(0); }
};

using TiledSideBySide = SplitLimitCases<TiledCase>;

TEST_P(TiledSideBySide, MatchesOneTileAfterAnother) {
    const TiledCase k = GetParam();
    TempRoot root;
    const QString path = WriteTiled(root, k);
    ASSERT_FALSE(path.isEmpty());
    // Whole, a band of columns that cuts tiles, and rows from the middle on.
    const Rect parts[] = {{0, 0, k.width, k.height}, {70, 0, 200, k.height}, {k.width - 90, 150, 90, k.height - 150}};
    // Each pass opens its own decoder, so nothing decoded under another thread limit is reused.
    // Failure comes back as an empty vector.
    auto pass = [&](int threads, const Rect& part) {
        SetSplitThreadLimit(threads);
        auto decoder = CreateDecoderFromFile(path);
        auto frame = decoder ? decoder->GetFrame(0) : nullptr;
        auto* sequence = dynamic_cast<RowSequence*>(frame.get());
        if (!sequence) return std::vector<std::uint8_t>{};
        auto reader = sequence->OpenRows(part.x, part.width, part.y);
        const std::size_t stride = std::size_t(part.width) * std::size_t(BitsPerPixel(frame->GetPixelFormat()) / 8);
        std::vector<std::uint8_t> rows(stride * std::size_t(part.height));
        if (!reader || !reader->ReadRows(part.height, stride, rows.data())) return std::vector<std::uint8_t>{};
        return rows;
    };
    // With 64-pixel tiles the second part starts 6 columns into the second tile and ends 14
    // columns into the fifth; the third starts 22 rows into the third row of tiles.
    for (const Rect& part : parts) {
        SCOPED_TRACE(testing::Message() << "part at " << part.x << "," << part.y);
        // The single-threaded rows are the reference. They must not be empty, or two failed passes
        // would compare as equal.
        const auto one = pass(1, part);
        ASSERT_FALSE(one.empty());
        const auto four = pass(4, part);
        ASSERT_EQ(four.size(), one.size());
        EXPECT_TRUE(four == one);
        EXPECT_TRUE(pass(0, part) == one);
    }
    // Only in orientation 1 do the rectangles below fall on the tiles at their stored places.
    if (k.orientation == 1 && (k.gaps || k.shared)) {
        // The blank and the repeated tiles really are there to be got wrong.
        SetSplitThreadLimit(1);
        auto frame = CreateDecoderFromFile(path)->GetFrame(0);
        const Rect second{k.tile, 0, k.tile, k.tile}, third{2 * k.tile, 0, k.tile, k.tile};
        // With shared bytes tiles 1 and 2 both show tile 0's picture and must be equal; with gaps
        // tile 1 has data and tile 2 is blank, so they must differ.
        EXPECT_EQ(fixtures::Pull(*frame, &second) == fixtures::Pull(*frame, &third), k.shared);
    }
    // The result is not checked, since a small picture may already be held in full by the reader;
    // the expectations inside still count. This comes last because it leaves the file cut.
    PassesFailOnceCut(path);
}

// The values after the compression are, in order, separate, tile, width, height, gaps and shared.
// Names serve as file names and test name suffixes, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiledSideBySide,
    ::testing::Values(TiledCase{"rgb", 1, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW},
                      TiledCase{"rgbMirrored", 2, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE},
                      TiledCase{"rgbUpsideDown", 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW},
                      TiledCase{"rgbTurned", 7, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW},
                      TiledCase{"rgba16", 1, 4, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW},
                      TiledCase{"gray16", 3, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE},
                      TiledCase{"cmyk", 1, 4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_LZW},
                      TiledCase{"planes", 1, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, true},
                      TiledCase{"planesUpsideDown", 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, true},
                      TiledCase{"ycbcrSubsampled", 1, 3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_LZW},
                      TiledCase{"jpeg", 1, 3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, false, 64, 600, 410},
                      TiledCase{"narrowTiles", 6, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, 16, 300, 260},
                      TiledCase{"gaps", 1, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, 64, 600, 410, true},
                      TiledCase{"sharedBytes", 1, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, 64, 600, 410, false, true},
                      TiledCase{"sharedBytesMirrored", 3, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, 64, 600, 410,
                                false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Strips read as stored against libtiff's RGBA rows ---

struct StoredCase {
    const char* name;
    int samples;  // 1 gray, 3 RGB, 4 premultiplied RGBA
    int compression;
    // 0 leaves the tag unset, as needed for schemes without a predictor.
    int predictor;
    int width;
    int height;
    // The last strip may be shorter: 37 rows in strips of 5 make 8 strips, the last with 2 rows.
    int rowsPerStrip;
};

void PrintTo(const StoredCase& k, std::ostream* os) { *os << k.name; }

// Writes scanlines strictly from top to bottom, since libtiff can only append rows to a compressed
// strip in order. An empty path means that some step failed.
QString WriteStored(TempRoot& root, const StoredCase& k) {
    const QString path = root.writeFile(QString("%1.tif").arg(k.name), {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    SetPage(tif, k.width, k.height, k.samples, 8, k.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB, false,
            k.compression);
    if (k.predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, k.predictor);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip);
    if (k.samples == 4) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<std::uint8_t> row(std::size_t(k.width) * k.samples);
    bool ok = true;
    for (int y = 0; y < k.height && ok; ++y) {
        for (int x = 0; x < k.width; ++x) {
            std::uint8_t* p = &row[std::size_t(x) * k.samples];
            const int a = k.samples == 4 ? (x * 7 + y * 3) % 256 : 255;  // every alpha, clear to opaque
            // Colour is scaled by alpha as premultiplied storage requires: 200 at alpha 85 is
            // stored as 66. Without an alpha sample a is 255 and the value is unchanged; gray
            // takes only the first channel.
            for (int c = 0; c < std::min(k.samples, 3); ++c) p[c] = std::uint8_t(PatternValue(x, y, c) * a / 255);
            if (k.samples == 4) p[3] = std::uint8_t(a);
        }
        ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok ? path : QString();
}

using StoredStrips = SplitLimitCases<StoredCase>;

TEST_P(StoredStrips, MatchTheRgbaRows) {
    const StoredCase k = GetParam();
    TempRoot root;
    const QString path = WriteStored(root, k);
    ASSERT_FALSE(path.isEmpty());
    // libtiff's whole picture in RGBA, packed the way RGBA rows are.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    ASSERT_TRUE(tif);
    std::vector<std::uint32_t> raster(std::size_t(k.width) * k.height);
    // Top-left orientation is requested because libtiff's plain call puts the bottom row first.
    // The final 1 stops at the first error, so a partly filled raster cannot become the reference.
    const bool read = TIFFReadRGBAImageOriented(tif, std::uint32_t(k.width), std::uint32_t(k.height), raster.data(),
                                                ORIENTATION_TOPLEFT, 1);
    TIFFClose(tif);
    ASSERT_TRUE(read);
    const PixelFormat format = k.samples == 1 ? PixelFormat::Gray8 : k.samples == 3 ? PixelFormat::BGR24 : PixelFormat::BGRA32;
    const int n = BitsPerPixel(format) / 8;
    std::vector<std::uint8_t> expected(raster.size() * std::size_t(n));
    for (int y = 0; y < k.height; ++y)
        PackRow(&raster[std::size_t(y) * k.width], k.width, format, k.samples == 4,
                &expected[std::size_t(y) * k.width * n]);
    // Cuts both sides and starts inside a strip: at 45 x 37 it covers columns 1 to 42 from row 12,
    // the third row of a 5-row strip.
    const Rect band{1, k.height / 3, k.width - 3, k.height - k.height / 3};
    for (int threads : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        SetSplitThreadLimit(threads);
        auto decoder = CreateDecoderFromFile(path);
        ASSERT_TRUE(decoder);
        auto frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->GetPixelFormat(), format);
        const auto whole = fixtures::Pull(*frame);
        ASSERT_EQ(whole.size(), expected.size());
        // Compared byte by byte so that a failure names its pixel: with 3 bytes and width 45, byte
        // 140 is in pixel 46, reported as 1,1.
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(whole[i], expected[i]) << "pixel " << i / n % k.width << "," << i / n / k.width;
        EXPECT_TRUE(fixtures::Pull(*frame, &band) == fixtures::Crop(expected, k.width, n, band));
    }
    // Unchecked for the same reason as in the tiled test, and last because the file ends up cut.
    PassesFailOnceCut(path);
}

// The strip heights range from one strip for the whole picture to many, and the smallest case ends
// in a strip of a single row.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StoredStrips,
    ::testing::Values(StoredCase{"rgbUncompressed", 3, COMPRESSION_NONE, 0, 45, 37, 5},
                      StoredCase{"rgbLzwPredicted", 3, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 301, 203, 7},
                      StoredCase{"rgbDeflateOneStrip", 3, COMPRESSION_ADOBE_DEFLATE, 0, 97, 61, 61},
                      StoredCase{"rgbWideManyStrips", 3, COMPRESSION_LZW, 0, 1203, 700, 16},
                      StoredCase{"gray", 1, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, 1001, 500, 9},
                      StoredCase{"rgbaPremultiplied", 4, COMPRESSION_LZW, 0, 999, 400, 13},
                      StoredCase{"rgbaPremultipliedSmall", 4, COMPRESSION_PACKBITS, 0, 7, 5, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A tall picture: a pass holds a few rows of units at a time, so a cut stops it.
TEST(TiffFastPaths, CutInTheMiddleOfAPassFailsIt) {
    TempRoot root;
    // 47 rows of 5 tiles each, so much is still unread after the first two rows.
    const TiledCase tiles{"tallTiles", 1, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, 64, 300, 3000};
    // Here the result is checked: the rest must fail for both thread limits. An empty path from a
    // failed write also gives false.
    EXPECT_TRUE(PassesFailOnceCut(WriteTiled(root, tiles)));
    // 188 strips of 16 rows, the stripped counterpart of the tall tiled page.
    const StoredCase strips{"tallStrips", 3, COMPRESSION_LZW, 0, 1203, 3000, 16};
    EXPECT_TRUE(PassesFailOnceCut(WriteStored(root, strips)));
}

}  // namespace
