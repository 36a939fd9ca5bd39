// The PNG rows inflated beside the caller's thread against libpng's own rows of the same files:
// the same bytes for every kind of picture they take, whole or damaged.
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/png_stream_rows.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace imaging;

namespace {

struct Kind {
    const char* name;
    int colorType;
    int width;
    int height;
    int filters;      // PNG_FILTER_* the writer may choose from
    bool smooth;      // a gradient (the filters predict well) rather than noise
    int idatBytes;    // the writer's chunk size: many small IDAT chunks or a few large
    int bitDepth = 8;
    int colors = 0;  // of a palette
    int alphas = 0;  // palette transparency entries
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

int ChannelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

// Bytes a pixel as decoded: gray and alpha come out as BGRA, a palette as BGR or BGRA.
int DecodedBytes(const Kind& k) {
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) return k.alphas > 0 ? 4 : 3;
    return k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 4 : ChannelsOf(k.colorType);
}

std::vector<std::uint8_t> Samples(const Kind& k) {
    // Stored bytes a pixel, or for packed indices a pixel per byte at most.
    const std::size_t samples = std::max<std::size_t>(1, std::size_t(ChannelsOf(k.colorType)) * std::size_t(k.bitDepth / 8));
    const std::size_t rowBytes = (std::size_t(k.width) * ChannelsOf(k.colorType) * std::size_t(k.bitDepth) + 7) / 8;
    const std::size_t n = rowBytes * std::size_t(k.height);
    std::vector<std::uint8_t> v(n);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < n; ++i) {
        const int x = int((i % rowBytes) / samples), y = int(i / rowBytes);
        v[i] = k.smooth ? std::uint8_t(x * 3 + y * 5 + int(i % 3) * 40 + int(random() % 5)) : std::uint8_t(random());
    }
    return v;
}

QByteArray Encode(const Kind& k, const std::vector<std::uint8_t>& samples) {
    fixtures::PngRecipe recipe;
    recipe.width = k.width;
    recipe.height = k.height;
    recipe.colorType = k.colorType;
    recipe.bitDepth = k.bitDepth;
    recipe.rows = samples;
    recipe.filters = k.filters;
    recipe.idatBytes = k.idatBytes;
    for (int i = 0; i < k.colors; ++i)
        recipe.palette.push_back(png_color{std::uint8_t(i * 37), std::uint8_t(255 - i), std::uint8_t(i * 11)});
    for (int i = 0; i < k.alphas; ++i) recipe.trnsAlpha.push_back(std::uint8_t(i * 23));
    return fixtures::EncodePng(recipe);
}

// The whole picture and a rectangle of it through RowSequence; empty where refused.
struct Decoded {
    std::vector<std::uint8_t> whole;
    std::vector<std::uint8_t> part;
    bool operator==(const Decoded&) const = default;
};

Decoded Decode(const QString& path, bool stream, int threads, const Rect& part) {
    const bool before = UsePngStreamRows(stream);
    SetSplitThreadLimit(threads);
    Decoded d;
    if (auto decoder = CreateDecoderFromFile(path))
        if (auto frame = decoder->GetFrame(0)) {
            d.whole = fixtures::Pull(*frame);
            d.part = fixtures::Pull(*frame, &part);
        }
    SetSplitThreadLimit(0);
    UsePngStreamRows(before);
    return d;
}

// Both readers' results, on one thread and with the helper thread.
void ExpectSameAsLibpng(const QString& path, const Rect& part) {
    const Decoded libpng = Decode(path, false, 1, part);
    EXPECT_EQ(Decode(path, true, 1, part), libpng) << "on the caller's thread";
    EXPECT_EQ(Decode(path, true, 0, part), libpng) << "inflated on a helper thread";
}

class PngStreamKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(PngStreamKinds, SameBytesAsLibpng) {
    const Kind k = GetParam();
    TempRoot root;
    const QString path = root.writeFile("k.png", Encode(k, Samples(k)));
    const Rect part{k.width / 3, k.height / 2, std::max(1, k.width / 2), std::max(1, k.height / 3)};
    const Decoded libpng = Decode(path, false, 1, part);
    ASSERT_EQ(libpng.whole.size(), std::size_t(k.width) * k.height * DecodedBytes(k));
    ExpectSameAsLibpng(path, part);
}

// Large enough pictures (over 2 MB of pixels) take the helper thread when threads are allowed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngStreamKinds,
    ::testing::Values(Kind{"gray", PNG_COLOR_TYPE_GRAY, 37, 29, PNG_ALL_FILTERS, false, 8192},
                      Kind{"rgbOnePixel", PNG_COLOR_TYPE_RGB, 1, 1, PNG_ALL_FILTERS, false, 8192},
                      Kind{"rgbSub", PNG_COLOR_TYPE_RGB, 41, 23, PNG_FILTER_SUB, false, 8192},
                      Kind{"rgbUp", PNG_COLOR_TYPE_RGB, 41, 23, PNG_FILTER_UP, false, 8192},
                      Kind{"rgbAverage", PNG_COLOR_TYPE_RGB, 41, 23, PNG_FILTER_AVG, false, 8192},
                      Kind{"rgbPaeth", PNG_COLOR_TYPE_RGB, 41, 23, PNG_FILTER_PAETH, false, 8192},
                      Kind{"rgbaSub", PNG_COLOR_TYPE_RGB_ALPHA, 41, 23, PNG_FILTER_SUB, false, 8192},
                      Kind{"rgbaAverage", PNG_COLOR_TYPE_RGB_ALPHA, 41, 23, PNG_FILTER_AVG, true, 8192},
                      Kind{"rgbaPaeth", PNG_COLOR_TYPE_RGB_ALPHA, 41, 23, PNG_FILTER_PAETH, true, 8192},
                      Kind{"grayPaeth", PNG_COLOR_TYPE_GRAY, 41, 23, PNG_FILTER_PAETH, true, 8192},
                      Kind{"rgbTinyChunks", PNG_COLOR_TYPE_RGB, 64, 64, PNG_ALL_FILTERS, true, 100},
                      Kind{"rgbLarge", PNG_COLOR_TYPE_RGB, 1500, 600, PNG_ALL_FILTERS, true, 8192},
                      Kind{"rgbaLargeNoise", PNG_COLOR_TYPE_RGB_ALPHA, 1100, 520, PNG_ALL_FILTERS, false, 65536},
                      Kind{"grayLargeOneChunk", PNG_COLOR_TYPE_GRAY, 2500, 1000, PNG_ALL_FILTERS, true, 4 << 20},
                      Kind{"grayAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 41, 23, PNG_ALL_FILTERS, false, 8192},
                      Kind{"grayAlphaPaeth", PNG_COLOR_TYPE_GRAY_ALPHA, 41, 23, PNG_FILTER_PAETH, true, 8192},
                      Kind{"gray16", PNG_COLOR_TYPE_GRAY, 37, 29, PNG_ALL_FILTERS, false, 8192, 16},
                      Kind{"grayAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 37, 29, PNG_ALL_FILTERS, false, 8192, 16},
                      Kind{"rgb16Paeth", PNG_COLOR_TYPE_RGB, 41, 23, PNG_FILTER_PAETH, true, 8192, 16},
                      Kind{"rgb16Noise", PNG_COLOR_TYPE_RGB, 41, 23, PNG_ALL_FILTERS, false, 8192, 16},
                      Kind{"rgba16Large", PNG_COLOR_TYPE_RGB_ALPHA, 700, 400, PNG_ALL_FILTERS, false, 65536, 16},
                      Kind{"palette8", PNG_COLOR_TYPE_PALETTE, 41, 23, PNG_ALL_FILTERS, false, 8192, 8, 256, 0},
                      Kind{"palette8WithAlpha", PNG_COLOR_TYPE_PALETTE, 41, 23, PNG_ALL_FILTERS, false, 8192, 8, 256, 90},
                      Kind{"palette4", PNG_COLOR_TYPE_PALETTE, 43, 21, PNG_ALL_FILTERS, false, 8192, 4, 16, 16},
                      Kind{"palette2Short", PNG_COLOR_TYPE_PALETTE, 45, 19, PNG_FILTER_PAETH, false, 8192, 2, 3, 0},
                      Kind{"palette1", PNG_COLOR_TYPE_PALETTE, 47, 17, PNG_ALL_FILTERS, false, 8192, 1, 2, 1},
                      Kind{"palette8Large", PNG_COLOR_TYPE_PALETTE, 1800, 1300, PNG_ALL_FILTERS, true, 65536, 8, 256, 128},
                      // The last block of rows handed over holds a single row.
                      Kind{"rgbLastBlockOneRow", PNG_COLOR_TYPE_RGB, 1500, 581, PNG_ALL_FILTERS, true, 8192},
                      Kind{"paletteLastBlockOneRow", PNG_COLOR_TYPE_PALETTE, 6000, 525, PNG_ALL_FILTERS, true, 65536, 8, 256, 0}),
    [](const auto& info) { return std::string(info.param.name); });

Kind LargeRgb() { return Kind{"damaged", PNG_COLOR_TYPE_RGB, 1500, 600, PNG_ALL_FILTERS, true, 8192}; }

// Where the picture's bytes are damaged (a chunk's check sum, the compressed data, a filter
// type) libpng stops at the same row.
TEST(PngStreamDamage, StopsWhereLibpngStops) {
    const Kind k = LargeRgb();
    const QByteArray png = Encode(k, Samples(k));
    const qsizetype idat = png.indexOf("IDAT", png.size() / 2);
    ASSERT_GT(idat, 0);
    struct Damage {
        const char* name;
        qsizetype at;
    } damages[] = {
        {"crcOfAChunkInTheMiddle", idat + 4 + 8192},
        {"compressedData", png.size() / 3},
        {"firstChunkData", png.indexOf("IDAT") + 30},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        QByteArray bad = png;
        bad[d.at] = char(bad[d.at] ^ 0x5a);
        TempRoot root;
        const QString path = root.writeFile("bad.png", bad);
        const Rect bottom{0, k.height - 10, k.width, 10};
        ExpectSameAsLibpng(path, bottom);
    }
}

// A file cut short shows at least libpng's rows (libpng drops the last part piece it read, this
// reader inflates what arrived) and blank rows below the rows shown.
TEST(PngStreamDamage, CutShortShowsLibpngsRowsAndBlankBelow) {
    const Kind k = LargeRgb();
    const QByteArray png = Encode(k, Samples(k));
    const std::size_t rowBytes = std::size_t(k.width) * 3;
    const Rect all{0, 0, k.width, k.height};
    for (const double fraction : {0.2, 0.5, 0.99}) {
        SCOPED_TRACE(testing::Message() << "kept " << fraction);
        TempRoot root;
        const QString path = root.writeFile("cut.png", png.left(qsizetype(png.size() * fraction)));
        const Decoded whole = Decode(root.writeFile("whole.png", png), false, 1, all);
        const Decoded libpng = Decode(path, false, 1, all);
        ASSERT_EQ(libpng.whole.size(), whole.whole.size());
        for (const int threads : {1, 0}) {
            const Decoded ours = Decode(path, true, threads, all);
            ASSERT_EQ(ours.whole.size(), whole.whole.size());
            int shown = 0;
            while (shown < k.height &&
                   std::memcmp(&ours.whole[shown * rowBytes], &whole.whole[shown * rowBytes], rowBytes) == 0)
                ++shown;
            int libpngShown = 0;
            while (libpngShown < k.height && std::memcmp(&libpng.whole[libpngShown * rowBytes],
                                                         &whole.whole[libpngShown * rowBytes], rowBytes) == 0)
                ++libpngShown;
            EXPECT_GE(shown, libpngShown);
            EXPECT_LT(shown, k.height);
            for (std::size_t i = std::size_t(shown) * rowBytes; i < ours.whole.size(); ++i)
                ASSERT_EQ(ours.whole[i], 0) << "byte " << i << " below the rows shown";
        }
    }
    // Cut before the first row's data is whole: refused by both.
    TempRoot root;
    const QString early = root.writeFile("early.png", png.left(png.indexOf("IDAT") + 40));
    EXPECT_TRUE(Decode(early, true, 0, all).whole.empty());
    EXPECT_TRUE(Decode(early, false, 1, all).whole.empty());
}

// An unknown filter type ends the rows at that row, as in libpng.
TEST(PngStreamDamage, UnknownFilterTypeEndsTheRows) {
    Kind k{"filter", PNG_COLOR_TYPE_RGB, 40, 30, PNG_FILTER_NONE, false, 1 << 20};
    const QByteArray png = Encode(k, Samples(k));
    // The rows filtered by hand, row 17 with a filter type of 9, compressed here.
    const std::size_t rowBytes = std::size_t(k.width) * 3 + 1;
    std::vector<std::uint8_t> raw(rowBytes * std::size_t(k.height));
    const auto samples = Samples(k);
    for (int y = 0; y < k.height; ++y) {
        raw[std::size_t(y) * rowBytes] = y == 17 ? 9 : 0;
        std::memcpy(&raw[std::size_t(y) * rowBytes + 1], &samples[std::size_t(y) * (rowBytes - 1)], rowBytes - 1);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())), Z_OK);
    // Signature and IHDR of the encoded file, then one IDAT of our own, then IEND.
    QByteArray file = png.left(8 + 25);
    file.append(fixtures::PngChunk("IDAT", packed.data(), packedSize));
    file.append(fixtures::PngChunk("IEND", nullptr, 0));
    TempRoot root;
    const QString path = root.writeFile("filter.png", file);
    const Rect all{0, 0, k.width, k.height};
    const Decoded libpng = Decode(path, false, 1, all);
    ASSERT_EQ(libpng.whole.size(), std::size_t(k.width) * k.height * 3);
    const std::size_t outRow = std::size_t(k.width) * 3;
    const auto row16 = libpng.whole.begin() + std::ptrdiff_t(16 * outRow);
    EXPECT_TRUE(std::any_of(row16, row16 + std::ptrdiff_t(outRow), [](std::uint8_t v) { return v != 0; }))
        << "the row above the bad one shows";
    EXPECT_TRUE(std::all_of(row16 + std::ptrdiff_t(outRow), libpng.whole.end(), [](std::uint8_t v) { return v == 0; }))
        << "the rows from the bad one on are blank";
    ExpectSameAsLibpng(path, all);
}

// Reading stops when the reader is dropped halfway: the helper thread ends with it.
TEST(PngStreamRows, DroppedHalfwayWithTheHelperRunning) {
    const Kind k = LargeRgb();
    TempRoot root;
    const QString path = root.writeFile("k.png", Encode(k, Samples(k)));
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    std::vector<std::uint8_t> row(std::size_t(k.width) * 3);
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<RowReader> reader = sequence->OpenRows(0, k.width, i * 7);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->ReadRows(1, row.size(), row.data()));
    }
}

}  // namespace
