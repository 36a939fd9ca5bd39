#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace imaging;
using fixtures::PatternValue;

namespace {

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
        for (int i = 0; i < 256; ++i) r[i] = std::uint16_t(i * 257), g[i] = std::uint16_t((255 - i) * 257), b[i] = 0x8080;
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const int bytes = k.bits / 8;
    std::vector<std::uint8_t> row(std::size_t(w) * k.samples * bytes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < k.samples; ++c) {
                std::uint8_t v = PatternValue(x, y, c);
                if (k.extra >= 0 && c == k.samples - 1) v = (x % 2) ? 255 : 0;  // alpha: opaque or clear
                if (bytes == 2) {
                    const std::uint16_t v16 = std::uint16_t(v * 257);
                    std::memcpy(&row[(std::size_t(x) * k.samples + c) * 2], &v16, 2);
                } else {
                    row[std::size_t(x) * k.samples + c] = v;
                }
            }
        if (TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) < 0) return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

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
            case PHOTOMETRIC_MINISWHITE: r = g = b = 255 - s0; break;
            case PHOTOMETRIC_PALETTE: r = s0, g = 255 - s0, b = 0x80; break;
            case PHOTOMETRIC_SEPARATED: {
                const int kk = PatternValue(x, y, 3);
                r = (255 - s0) * (255 - kk) / 255, g = (255 - s1) * (255 - kk) / 255, b = (255 - s2) * (255 - kk) / 255;
                break;
            }
            default: r = s0, g = s1, b = s2;
            }
            if (k.extra >= 0) a = (x % 2) ? 255 : 0;
            const std::uint8_t* p = &pixels[(std::size_t(y) * 7 + x) * n];
            SCOPED_TRACE(testing::Message() << k.name << " at " << x << "," << y);
            if (n == 1) {
                ASSERT_EQ(p[0], r);
                continue;
            }
            if (n == 4) ASSERT_EQ(p[3], a);
            if (a == 0) continue;  // colour under full transparency is not kept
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
        const Rect last{6, 4, 1, 1};
        const auto p = fixtures::Pull(*frame, &last);
        ASSERT_FALSE(p.empty());
        if (i == 2) EXPECT_EQ(p[3], 0);  // even columns are clear
        else EXPECT_NEAR(p[0], i == 1 ? PatternValue(6, 4, 0) : PatternValue(6, 4, 2), 1);
    }
    EXPECT_FALSE(decoder->GetFrame(3));
}

TEST(TiffDecoder, DamagedStripFailsQuietly) {
    TempRoot root;
    const QString path = WriteTiff(root, "d.tif", {TiffCase{"rgb8", PHOTOMETRIC_RGB, 3, 8, -1, PixelFormat::BGR24}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Cut the file after its header: the directory (written at the end) is gone.
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("cut.tif", bytes.left(16))));
    // Strip data replaced by garbage: LZW fails, the page fails, nothing is printed or aborted.
    for (int i = 8; i < 60 && i < bytes.size(); ++i) bytes[i] = char(0xFF);
    auto decoder = CreateDecoderFromFile(root.writeFile("garbage.tif", bytes));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(fixtures::Pull(*frame).empty());
}

}  // namespace
