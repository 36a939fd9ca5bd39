#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace imaging;

namespace {

int MaxDifference(const std::vector<std::uint8_t>& bgr, const std::vector<std::uint8_t>& rgb, int w, int h,
                  int channelsOut) {
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) {
            const int expected = rgb[std::size_t(i) * 3 + (2 - c)];
            worst = std::max(worst, std::abs(int(bgr[std::size_t(i) * channelsOut + c]) - expected));
        }
    return worst;
}

BitmapFramePtr OpenFrame(TempRoot& root, const QString& name, const QByteArray& bytes) {
    auto decoder = CreateDecoderFromFile(root.writeFile(name, bytes));
    if (!decoder || decoder->GetContainerFormat() != ContainerFormat::Jpeg || decoder->GetFrameCount() != 1)
        return nullptr;
    return decoder->GetFrame(0);
}

struct JpegCase {
    const char* name;
    int subsamp;
    int flags;
};

class JpegKinds : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegKinds, ColourPictureDecodesWithinTolerance) {
    const int w = 67, h = 45;  // not multiples of the MCU size: the last row and column are partial blocks
    const auto rgb = fixtures::SmoothPattern(w, h);
    const QByteArray jpeg = fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, GetParam().subsamp, 95, GetParam().flags);
    ASSERT_FALSE(jpeg.isEmpty());
    TempRoot root;
    auto frame = OpenFrame(root, "a.jpg", jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{w, h}));
    ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::BGR24);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    EXPECT_LE(MaxDifference(pixels, rgb, w, h, 3), 12);
    // The bottom-right pixel: red and green at full, blue at half.
    const std::uint8_t* last = &pixels[(std::size_t(h) * w - 1) * 3];
    EXPECT_NEAR(last[2], 255, 8);
    EXPECT_NEAR(last[1], 255, 8);
    EXPECT_NEAR(last[0], 128, 8);
    // A rectangle equals the same part of the whole picture, byte for byte.
    const Rect r{w - 5, h - 3, 5, 3};
    const auto part = fixtures::Pull(*frame, &r);
    ASSERT_FALSE(part.empty());
    for (int y = 0; y < r.height; ++y)
        EXPECT_EQ(0, std::memcmp(&part[std::size_t(y) * r.width * 3], &pixels[(std::size_t(r.y + y) * w + r.x) * 3],
                                 std::size_t(r.width) * 3));
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegKinds,
                         ::testing::Values(JpegCase{"baseline444", TJSAMP_444, 0},
                                           JpegCase{"baseline420", TJSAMP_420, 0},
                                           JpegCase{"progressive422", TJSAMP_422, TJFLAG_PROGRESSIVE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDecoder, GrayPictureIsGray8) {
    const int w = 9, h = 17;
    std::vector<std::uint8_t> gray(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gray[std::size_t(y) * w + x] = std::uint8_t(y * 15);
    TempRoot root;
    auto frame = OpenFrame(root, "g.jpg", fixtures::EncodeJpeg(gray, w, h, TJPF_GRAY, TJSAMP_GRAY));
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::Gray8);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_EQ(pixels.size(), gray.size());
    for (std::size_t i = 0; i < gray.size(); ++i) ASSERT_NEAR(pixels[i], gray[i], 4) << i;
}

TEST(JpegDecoder, AdobeYcckConvertsToRgb) {
    // Four vertical bands: red, green, blue, white, as inks stored the Adobe way (inverted: 255 = no ink).
    const int w = 32, h = 8;
    const std::uint8_t inks[4][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 0}};
    const int rgbBands[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<std::uint8_t> cmyk(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) cmyk[(std::size_t(y) * w + x) * 4 + c] = std::uint8_t(255 - inks[x / 8][c]);
    const QByteArray jpeg = fixtures::EncodeJpeg(cmyk, w, h, TJPF_CMYK, TJSAMP_444, 100);
    ASSERT_FALSE(jpeg.isEmpty());
    // TurboJPEG stores CMYK as YCCK, marked by an Adobe segment whose transform byte is 2.
    const qsizetype adobe = jpeg.indexOf("Adobe");
    ASSERT_GE(adobe, 0);
    EXPECT_EQ(jpeg[adobe + 11], char(2));
    TempRoot root;
    auto frame = OpenFrame(root, "cmyk.jpg", jpeg);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::BGR24);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    for (int band = 0; band < 4; ++band) {
        const std::uint8_t* p = &pixels[(std::size_t(4) * w + band * 8 + 4) * 3];
        EXPECT_NEAR(p[2], rgbBands[band][0], 6) << band;
        EXPECT_NEAR(p[1], rgbBands[band][1], 6) << band;
        EXPECT_NEAR(p[0], rgbBands[band][2], 6) << band;
    }
    // A rectangle through the CMYK path too.
    const Rect r{w - 1, h - 1, 1, 1};
    const auto corner = fixtures::Pull(*frame, &r);
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_NEAR(corner[0], 255, 6);
}

TEST(JpegDecoder, ReducedSourcePicksSmallestSufficientScale) {
    const int w = 800, h = 600;
    const auto rgb = fixtures::SmoothPattern(w, h);
    TempRoot root;
    auto frame = OpenFrame(root, "big.jpg", fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, TJSAMP_420, 80));
    ASSERT_TRUE(frame);
    struct Want {
        int minW, minH;
        Size expected;  // {0,0}: no reduced source
    };
    const Want table[] = {{100, 75, {100, 75}}, {101, 75, {200, 150}}, {90, 80, {200, 150}},
                          {300, 200, {400, 300}}, {401, 10, {0, 0}},   {800, 600, {0, 0}}};
    for (const Want& t : table) {
        auto reduced = frame->CreateReduced(t.minW, t.minH);
        SCOPED_TRACE(testing::Message() << t.minW << "x" << t.minH);
        if (t.expected.width == 0) {
            EXPECT_FALSE(reduced);
            continue;
        }
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->GetSize(), t.expected);
        const auto pixels = fixtures::Pull(*reduced);
        ASSERT_FALSE(pixels.empty());
        // The scaled pixels follow the same gradient: the last pixel is near full red and green.
        const std::uint8_t* last = &pixels[pixels.size() - 3];
        EXPECT_NEAR(last[2], 255, 10);
        EXPECT_NEAR(last[1], 255, 10);
    }
    // A reduced source reduces further, never back up.
    auto half = frame->CreateReduced(400, 300);
    ASSERT_TRUE(half);
    auto eighth = half->CreateReduced(10, 10);
    ASSERT_TRUE(eighth);
    EXPECT_EQ(eighth->GetSize(), (Size{100, 75}));
    EXPECT_FALSE(half->CreateReduced(400, 300));
}

TEST(JpegDecoder, EmbeddedProfileIsJoinedFromItsChunks) {
    const auto rgb = fixtures::SmoothPattern(8, 8);
    QByteArray jpeg = fixtures::EncodeJpeg(rgb, 8, 8, TJPF_RGB);
    const QByteArray part1(300, 'a'), part2(200, 'b');
    // Inserted in reverse, so the second chunk comes first in the file: order follows the sequence numbers.
    jpeg = fixtures::InsertSegment(jpeg, 0xE2, QByteArray("ICC_PROFILE\0", 12) + char(1) + char(2) + part1);
    jpeg = fixtures::InsertSegment(jpeg, 0xE2, QByteArray("ICC_PROFILE\0", 12) + char(2) + char(2) + part2);
    TempRoot root;
    auto frame = OpenFrame(root, "icc.jpg", jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetColorProfile(), part1 + part2);
    EXPECT_FALSE(fixtures::Pull(*frame).empty());
}

TEST(JpegDecoder, HugeHeaderGivesFailureNotAllocation) {
    const auto rgb = fixtures::SmoothPattern(16, 16);
    QByteArray jpeg = fixtures::EncodeJpeg(rgb, 16, 16, TJPF_RGB);
    const int sof = int(jpeg.indexOf("\xFF\xC0"));
    ASSERT_GT(sof, 0);
    for (int i : {5, 6, 7, 8}) jpeg[sof + i] = char(0xFF);  // 65535 x 65535
    TempRoot root;
    auto frame = OpenFrame(root, "huge.jpg", jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{65535, 65535}));
    std::vector<std::uint8_t> small(48);
    const Rect r{0, 0, 4, 4};
    EXPECT_FALSE(frame->CopyPixels(&r, 12, small.size(), small.data()));
}

TEST(JpegDecoder, TruncatedScanStillGivesThePicture) {
    const int w = 64, h = 64;
    const auto rgb = fixtures::SmoothPattern(w, h);
    const QByteArray jpeg = fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB);
    TempRoot root;
    auto frame = OpenFrame(root, "cut.jpg", jpeg.left(jpeg.size() * 2 / 3));
    ASSERT_TRUE(frame);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    EXPECT_NEAR(pixels[0], 128, 10);  // the top survives
}

TEST(JpegDecoder, FileTruncatedAfterOpeningFailsCleanly) {
    const auto rgb = fixtures::SmoothPattern(32, 32);
    const QByteArray jpeg = fixtures::EncodeJpeg(rgb, 32, 32, TJPF_RGB);
    TempRoot root;
    const QString path = root.writeFile("shrink.jpg", jpeg);
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_FALSE(fixtures::Pull(*frame).empty());
    ASSERT_TRUE(QFile::resize(path, 100));
    EXPECT_TRUE(fixtures::Pull(*frame).empty());
}

}  // namespace
