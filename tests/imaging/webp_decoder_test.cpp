#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

using namespace imaging;
using fixtures::PatternValue;

namespace {

void Put24(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 3; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray Chunk(const char* tag, const QByteArray& body) {
    QByteArray c(tag, 4);
    Put32(c, std::uint32_t(body.size()));
    c += body;
    if (body.size() % 2) c.append('\0');
    return c;
}

QByteArray Riff(const QByteArray& chunks) {
    QByteArray r("RIFF");
    Put32(r, std::uint32_t(chunks.size() + 4));
    return r + "WEBP" + chunks;
}

QByteArray LosslessBgra(const std::vector<std::uint8_t>& bgra, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(bgra.data(), w, h, w * 4, &out);
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return file;
}

std::vector<std::uint8_t> Solid(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < w * h; ++i) v.insert(v.end(), {b, g, r, 255});
    return v;
}

TEST(WebpDecoder, LosslessWithAlphaIsExact) {
    const int w = 9, h = 6;
    std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                bgra[(std::size_t(y) * w + x) * 4 + c] = c == 3 ? std::uint8_t(1 + x * 25) : PatternValue(x, y, c);
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("a.webp", LosslessBgra(bgra, w, h)));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetContainerFormat(), ContainerFormat::Webp);
    EXPECT_EQ(decoder->GetFrameCount(), 1);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::BGRA32);
    EXPECT_EQ(fixtures::Pull(*frame), bgra);
    const Rect last{w - 2, h - 1, 2, 1};
    const auto part = fixtures::Pull(*frame, &last);
    ASSERT_EQ(part.size(), 8u);
    EXPECT_EQ(0, std::memcmp(part.data(), &bgra[bgra.size() - 8], 8));
}

TEST(WebpDecoder, OpaqueLossyIsBgr24WithinTolerance) {
    const int w = 32, h = 16;
    const auto rgb = fixtures::SmoothPattern(w, h);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), w, h, w * 3, 95, &out);
    const QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("lossy.webp", file));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::BGR24);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_EQ(pixels.size(), rgb.size());
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_NEAR(pixels[i], rgb[i + 2], 14) << i;
        ASSERT_NEAR(pixels[i + 2], rgb[i], 14) << i;
    }
}

TEST(WebpDecoder, AnimationFramesAreComposedOnTheCanvas) {
    // Frame 0 fills the 4 x 3 canvas with red; frame 1 puts a 2 x 2 blue square at (2, 0).
    const QByteArray red = LosslessBgra(Solid(4, 3, 0, 0, 255), 4, 3).mid(12);
    const QByteArray blue = LosslessBgra(Solid(2, 2, 255, 0, 0), 2, 2).mid(12);
    QByteArray vp8x;
    vp8x.append(char(0x02 | 0x10)).append(QByteArray(3, '\0'));
    Put24(vp8x, 3);
    Put24(vp8x, 2);
    QByteArray anim;
    Put32(anim, 0);
    anim.append(QByteArray(2, '\0'));
    auto frame = [](int x, int y, int w, int h, const QByteArray& data) {
        QByteArray f;
        Put24(f, std::uint32_t(x / 2));
        Put24(f, std::uint32_t(y / 2));
        Put24(f, std::uint32_t(w - 1));
        Put24(f, std::uint32_t(h - 1));
        Put24(f, 100);
        f.append(char(0x02));  // no blending, no disposal
        return Chunk("ANMF", f + data);
    };
    const QByteArray file =
        Riff(Chunk("VP8X", vp8x) + Chunk("ANIM", anim) + frame(0, 0, 4, 3, red) + frame(2, 0, 2, 2, blue));
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("anim.webp", file));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->GetFrameCount(), 2);
    auto second = decoder->GetFrame(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetSize(), (Size{4, 3}));
    const auto pixels = fixtures::Pull(*second);
    ASSERT_EQ(pixels.size(), 4u * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool isBlue = x >= 2 && y < 2;
            const std::uint8_t* p = &pixels[(std::size_t(y) * 4 + x) * 4];
            EXPECT_EQ(p[0], isBlue ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], isBlue ? 0 : 255) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    const auto first = fixtures::Pull(*decoder->GetFrame(0));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[2 * 4 + 2], 255);  // still red at (2, 0)
    EXPECT_FALSE(decoder->GetFrame(2));
}

TEST(WebpDecoder, IccChunkIsTheProfile) {
    // Larger than the first read of the header, so the features lie beyond it.
    const QByteArray icc = fixtures::SrgbProfile() + QByteArray(20000, 'p');
    const QByteArray image = LosslessBgra(Solid(3, 2, 10, 20, 30), 3, 2).mid(12);
    QByteArray vp8x;
    vp8x.append(char(0x20)).append(QByteArray(3, '\0'));
    Put24(vp8x, 2);
    Put24(vp8x, 1);
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("icc.webp", Riff(Chunk("VP8X", vp8x) + Chunk("ICCP", icc) + image)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetColorProfile(), icc);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0], 10);
}

}  // namespace
