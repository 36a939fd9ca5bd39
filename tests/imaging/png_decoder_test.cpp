#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include <gtest/gtest.h>

using namespace imaging;
using fixtures::PatternValue;

namespace {

struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
    bool trns;
};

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
    return v & ((1 << bitDepth) - 1);
}

std::vector<std::uint8_t> PackRows(const PngCase& k, int w, int h) {
    const int ch = Channels(k.colorType);
    const std::size_t rowBytes = (std::size_t(w) * ch * k.bitDepth + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * h, 0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = &rows[rowBytes * y];
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) {
                const int s = Sample(x, y, c, k.bitDepth);
                const std::size_t i = std::size_t(x) * ch + c;
                if (k.bitDepth == 16) {
                    row[i * 2] = std::uint8_t(s >> 8);
                    row[i * 2 + 1] = std::uint8_t(s);
                } else if (k.bitDepth == 8) {
                    row[i] = std::uint8_t(s);
                } else {
                    const std::size_t bit = i * k.bitDepth;
                    row[bit / 8] |= std::uint8_t(s << (8 - k.bitDepth - bit % 8));
                }
            }
    }
    return rows;
}

png_color PaletteColor(int i) { return png_color{std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i * 7)}; }

class PngFormats : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngFormats, DecodesEveryPixelExactly) {
    const PngCase k = GetParam();
    const int w = 13, h = 11;
    fixtures::PngSpec desc;
    desc.width = w;
    desc.height = h;
    desc.colorType = k.colorType;
    desc.bitDepth = k.bitDepth;
    desc.interlaced = k.interlaced;
    desc.rows = PackRows(k, w, h);
    const int maxSample = k.bitDepth == 16 ? 65535 : (1 << k.bitDepth) - 1;
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i <= maxSample; ++i) desc.palette.push_back(PaletteColor(i));
        if (k.trns)
            for (int i = 0; i <= maxSample; ++i) desc.trnsAlpha.push_back(std::uint8_t(i * 5));
    } else if (k.trns) {
        // Make the colour of pixel (1, 0) transparent.
        desc.hasTrnsColor = true;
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
    const bool alpha = (k.colorType & PNG_COLOR_MASK_ALPHA) || k.trns;
    const PixelFormat expectedFormat =
        alpha ? PixelFormat::BGRA32 : (gray ? PixelFormat::Gray8 : PixelFormat::BGR24);
    ASSERT_EQ(frame->GetPixelFormat(), expectedFormat);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    const int outChannels = BitsPerPixel(expectedFormat) / 8;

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
                if (k.colorType & PNG_COLOR_MASK_ALPHA) a = to8(Sample(x, y, gray ? 1 : 3, k.bitDepth));
                if (k.trns) {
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
                ASSERT_EQ(p[0], b);
                ASSERT_EQ(p[1], g);
                ASSERT_EQ(p[2], r);
                if (outChannels == 4) ASSERT_EQ(p[3], a);
            }
        }

    // Rectangles, including the last row and column alone, match the whole picture.
    for (const Rect r : {Rect{w - 1, h - 1, 1, 1}, Rect{3, 2, 5, 4}, Rect{0, h - 2, w, 2}}) {
        const auto part = fixtures::Pull(*frame, &r);
        ASSERT_FALSE(part.empty());
        for (int y = 0; y < r.height; ++y)
            ASSERT_EQ(0, std::memcmp(&part[std::size_t(y) * r.width * outChannels],
                                     &pixels[(std::size_t(r.y + y) * w + r.x) * outChannels],
                                     std::size_t(r.width) * outChannels))
                << k.name << " rect row " << y;
    }
}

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
    fixtures::PngSpec desc;
    desc.width = 2;
    desc.height = 2;
    desc.rows = fixtures::Pattern(2, 2, 3);
    const QByteArray icc = fixtures::SrgbProfile();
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
    EXPECT_FALSE(decoder->GetFrame(1));
    EXPECT_FALSE(decoder->GetFrame(-1));
}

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
    const Rect r{0, 0, 4, 4};
    EXPECT_FALSE(frame->CopyPixels(&r, 16, small.size(), small.data()));
}

}  // namespace
