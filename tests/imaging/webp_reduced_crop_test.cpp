// The two cheaper decodes a still WebP offers the scaler chain: libwebp scaling while it decodes
// (checked against the whole decode followed by our own scaler) and libwebp cropping for a
// rectangle at full size (checked pixel for pixel against the whole decode).
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>

using namespace imaging;

namespace {

struct Kind {
    const char* name;
    bool lossless;
    bool alpha;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const Kind kKinds[] = {{"lossy", false, false},
                       {"lossless", true, false},
                       {"lossyAlpha", false, true},
                       {"losslessAlpha", true, true}};

// Gradients under a fine checker; with alpha, a ramp from opaque to clear across the picture and
// a clear band whose hidden colour is a loud magenta, kept by the encoder, so a scaler that
// filters colour without weighting it by alpha shows it at the band's edges.
std::vector<std::uint8_t> Picture(int w, int h, bool alpha) {
    std::vector<std::uint8_t> v(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &v[(std::size_t(y) * w + x) * 4];
            const int checker = ((x / 3 + y / 3) % 2) ? 40 : 0;
            p[0] = std::uint8_t(x * 200 / w + checker);
            p[1] = std::uint8_t(y * 200 / h + checker);
            p[2] = std::uint8_t((x * 7 + y * 3) % 90 + 80);
            p[3] = alpha ? std::uint8_t(255 - x * 255 / (w - 1)) : 255;
            if (alpha && y > h / 3 && y < h / 3 + 40) {
                p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 0;
            }
        }
    return v;
}

QByteArray Encode(const std::vector<std::uint8_t>& bgra, int w, int h, const Kind& k) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
    config.lossless = k.lossless;
    config.quality = 90;
    config.exact = 1;  // keep the colour under clear pixels
    picture.use_argb = k.lossless;
    picture.width = w;
    picture.height = h;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    QByteArray file;
    if (WebPPictureImportBGRA(&picture, bgra.data(), w * 4) && WebPEncode(&config, &picture))
        file = QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return file;
}

class WebpReducedDecode : public ::testing::TestWithParam<Kind> {};

// libwebp's scaler is an area average like ours but rounds differently, and for lossy pictures
// it scales the Y, U and V planes before the colour conversion (ours scales upsampled RGB), so
// fine colour detail differs a little. Allowed, per channel (colour weighted by alpha, and alpha
// itself): lossless on average under 1 level and nowhere 8 or more; lossy on average under 4
// and nowhere 64 or more (at a hard alpha edge the lossy chroma itself carries some of the
// hidden colour, which the two scalers weight differently).
TEST_P(WebpReducedDecode, MatchesTheWholeDecodeThroughOurScaler) {
    const Kind k = GetParam();
    const int w = 1000, h = 700;
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("s.webp", Encode(Picture(w, h, k.alpha), w, h, k)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetPixelFormat(), k.alpha ? PixelFormat::BGRA32 : PixelFormat::BGR24);
    const int n = k.alpha ? 4 : 3;
    const auto whole = fixtures::Pull(*frame);
    ASSERT_EQ(whole.size(), std::size_t(w) * h * n);
    auto held = MemoryBitmap::CreateFromMemory(w, h, frame->GetPixelFormat(), std::size_t(w) * n, whole.data());
    ASSERT_TRUE(held);
    // Fit sizes with whole and fractional factors.
    for (const Size out : {Size{500, 350}, Size{333, 233}, Size{97, 68}}) {
        SCOPED_TRACE(testing::Message() << out.width << "x" << out.height);
        auto reduced = frame->CreateReduced(out.width, out.height);
        ASSERT_TRUE(reduced);
        ASSERT_EQ(reduced->GetSize(), out);
        ASSERT_EQ(reduced->GetPixelFormat(), frame->GetPixelFormat());
        const auto ours = fixtures::Pull(*ScaleSource(held, out.width, out.height, InterpolationMode::Fant));
        const auto theirs = fixtures::Pull(*reduced);
        ASSERT_EQ(theirs.size(), std::size_t(out.width) * out.height * n);
        ASSERT_EQ(ours.size(), theirs.size());
        double sum = 0, worst = 0;
        for (std::size_t i = 0; i < ours.size(); i += n) {
            const double a0 = k.alpha ? ours[i + 3] / 255.0 : 1.0, a1 = k.alpha ? theirs[i + 3] / 255.0 : 1.0;
            for (int c = 0; c < n; ++c) {
                const double d = c == 3 ? std::abs(ours[i + 3] - theirs[i + 3])
                                        : std::abs(ours[i + c] * a0 - theirs[i + c] * a1);
                sum += d;
                worst = std::max(worst, d);
            }
        }
        const double mean = sum / double(ours.size());
        EXPECT_LT(mean, k.lossless ? 1.0 : 4.0) << "worst " << worst;
        EXPECT_LT(worst, k.lossless ? 8.0 : 64.0) << "mean " << mean;
        // The scaler chain takes libwebp's reduced decode in place of the whole one.
        EXPECT_EQ(fixtures::Pull(*ScaleSource(frame, out.width, out.height, InterpolationMode::Fant)), theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebpReducedDecode, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class WebpCroppedDecode : public ::testing::TestWithParam<Kind> {};

TEST_P(WebpCroppedDecode, RectanglesAreThoseOfTheWholeDecode) {
    const Kind k = GetParam();
    const int w = 301, h = 203;  // odd sizes: a partial macroblock and chroma sample at the edges
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("c.webp", Encode(Picture(w, h, k.alpha), w, h, k)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    const int n = k.alpha ? 4 : 3;
    const auto whole = fixtures::Pull(*frame);
    ASSERT_EQ(whole.size(), std::size_t(w) * h * n);
    // Odd and even corners, macroblock edges, the picture's edges, a single pixel, a single row.
    const Rect rects[] = {{0, 0, 10, 10},    {1, 1, 1, 1},      {17, 33, 64, 48},   {15, 16, 17, 18},
                          {w - 5, h - 3, 5, 3}, {0, 100, w, 1},  {150, 0, 1, h},     {3, 5, w - 6, h - 10},
                          {100, 101, 101, 1}};
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
        const auto piece = fixtures::Pull(*frame, &r);
        ASSERT_EQ(piece.size(), std::size_t(r.width) * r.height * n);
        for (int y = 0; y < r.height; ++y)
            ASSERT_EQ(0, std::memcmp(&piece[std::size_t(y) * r.width * n],
                                     &whole[(std::size_t(r.y + y) * w + r.x) * n], std::size_t(r.width) * n))
                << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebpCroppedDecode, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged file fails in both cheaper decodes, as it does in the whole one.
TEST(WebpCheaperDecodes, DamagedFilesFailCleanly) {
    const Kind k{"lossy", false, false};
    const int w = 400, h = 300;
    const QByteArray file = Encode(Picture(w, h, false), w, h, k);
    ASSERT_GT(file.size(), 200);
    TempRoot root;
    // Cut before the first row, and a bitstream whose frame header is overwritten.
    QByteArray garbled = file;
    for (int i = 20; i < 40; ++i) garbled[i] = char(0xFF);
    for (const QByteArray& bad : {file.left(64), garbled}) {
        auto decoder = CreateDecoderFromFile(root.writeFile("bad.webp", bad));
        if (!decoder) continue;  // refused when opened: clean too
        auto frame = decoder->GetFrame(0);
        if (!frame) continue;
        EXPECT_TRUE(fixtures::Pull(*frame).empty());
        const Rect r{10, 10, 50, 40};
        EXPECT_TRUE(fixtures::Pull(*frame, &r).empty());
        auto reduced = frame->CreateReduced(w / 3, h / 3);
        ASSERT_TRUE(reduced);
        EXPECT_TRUE(fixtures::Pull(*reduced).empty());
    }
}

}  // namespace
