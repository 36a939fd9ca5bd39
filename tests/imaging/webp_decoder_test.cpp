/*
 * Makes WebP files in memory, writes them through a TempRoot and compares what comes back with
 * pixels, formats and delays known beforehand. The files come from libwebp's encoders, from chunk
 * helpers that spell out the container by hand, or from helpers for whole animations. For a
 * hand-made container, an encoded image loses its 12-byte RIFF header, its image chunk goes beside
 * or inside other chunks, and Riff wraps the result. Still pictures are read through
 * CreateDecoderFromFile, GetFrame and Pull; composed animation frames come from OpenAnimation and
 * ComposeAll. Pictures that cannot be decoded still yield a decoder and a frame here, and their
 * failure shows as an empty Pull.
 */
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/scaler.h"
#include "platform/imaging/webp_decoder.h"
#include "view_render/animation_webp_writer.h"

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <array>
#include <cmath>

using namespace imaging;
using fixtures::PatternValue;

namespace {

// Low byte first, as RIFF stores its numbers; bits above the 24th are dropped. For example, 15999
// (0x3E7F) becomes 7F 3E 00.
void Put24(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 3; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// The size field holds the length of the body without padding, while an odd body still gets a zero
// byte so that the next chunk starts at an even offset. A body of 5 bytes is recorded as 5 and
// takes 4 + 4 + 5 + 1 = 14 bytes.
QByteArray Chunk(const char* tag, const QByteArray& body) {
    QByteArray c(tag, 4);
    Put32(c, std::uint32_t(body.size()));
    c += body;
    if (body.size() % 2) c.append('\0');
    return c;
}

// The RIFF size counts what follows the size field: the chunks and the four letters of "WEBP",
// hence the + 4. The chunks must already be padded, as Chunk leaves them.
QByteArray Riff(const QByteArray& chunks) {
    QByteArray r("RIFF");
    Put32(r, std::uint32_t(chunks.size() + 4));
    return r + "WEBP" + chunks;
}

// Returns a complete file with its RIFF header. Callers that need the bare image chunk for a
// container of their own cut the first 12 bytes off. The input must be tightly packed, since the
// stride is w * 4.
QByteArray LosslessBgra(const std::vector<std::uint8_t>& bgra, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(bgra.data(), w, h, w * 4, &out);
    // QByteArray copies the bytes here, so libwebp's buffer can be released right after.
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
    // Alpha runs from 1 at x = 0 to 201 at x = 8 and is never 0. The simple lossless encoder may
    // change the colour under fully transparent pixels, which would break the exact comparison
    // below.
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
    // The last two pixels of the bottom row, x 7 and 8 at y 5. They are the final 8 bytes of the
    // packed picture, so the partial read can be checked against its tail.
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
    // The source triples are R, G, B and the decoded ones B, G, R, so blue at i is held against i
    // + 2 and red at i + 2 against i. Lossy coding rules out an exact match even at quality 95.
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_NEAR(pixels[i], rgb[i + 2], 14) << i;
        ASSERT_NEAR(pixels[i + 2], rgb[i], 14) << i;
    }
}

TEST(WebpDecoder, AnimationFramesAreComposedOnTheCanvas) {
    // Frame 0 fills the 4 x 3 canvas with red; frame 1 puts a 2 x 2 blue square at (2, 0).
    const QByteArray red = LosslessBgra(Solid(4, 3, 0, 0, 255), 4, 3).mid(12);
    // Cutting 12 bytes removes "RIFF", the size and "WEBP". What is left is the image chunk,
    // header included, which is what an ANMF chunk carries after its frame fields.
    const QByteArray blue = LosslessBgra(Solid(2, 2, 255, 0, 0), 2, 2).mid(12);
    QByteArray vp8x;
    // The flags announce an animation (0x02) and alpha (0x10); three reserved bytes follow. The
    // canvas width and height are then stored less one, so 4 x 3 is written as 3 and 2.
    vp8x.append(char(0x02 | 0x10)).append(QByteArray(3, '\0'));
    Put24(vp8x, 3);
    Put24(vp8x, 2);
    QByteArray anim;
    // A background colour of zero, then a 16-bit loop count in which zero means endless.
    Put32(anim, 0);
    anim.append(QByteArray(2, '\0'));
    // Offsets are stored in units of two pixels, so x and y must be even: an odd one would be
    // rounded down by the division. Sizes are stored less one and the duration is 100 ms. The blue
    // frame at (2, 0) thus gets offsets 1 and 0 and sizes 1 and 1.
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
            // Outside the square the red of frame 0 must still be there, which proves that frame 1
            // was laid over its predecessor and not decoded alone.
            const bool isBlue = x >= 2 && y < 2;
            const std::uint8_t* p = &pixels[(std::size_t(y) * 4 + x) * 4];
            EXPECT_EQ(p[0], isBlue ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], isBlue ? 0 : 255) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
    // Frame 0 is pulled after frame 1 on purpose: going back must not show what the later frame
    // painted. Byte 2 * 4 + 2 is the red of pixel (2, 0), which frame 1 covers with blue.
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
    // Flag 0x20 announces an ICC profile. The ICCP chunk has to stand before the image data, which
    // is the order used in the file below.
    vp8x.append(char(0x20)).append(QByteArray(3, '\0'));
    Put24(vp8x, 2);
    Put24(vp8x, 1);
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("icc.webp", Riff(Chunk("VP8X", vp8x) + Chunk("ICCP", icc) + image)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    // The filler after the real profile must come back too: the chunk body is expected byte for
    // byte, not trimmed to the size that the profile itself states.
    EXPECT_EQ(frame->GetColorProfile(), icc);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0], 10);
}

// --- Scaled and partial decoding ---

// A picture with detail at every scale: smooth gradients under a fine checker.
std::vector<std::uint8_t> DetailedRgb(int w, int h) {
    std::vector<std::uint8_t> v(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &v[(std::size_t(y) * w + x) * 3];
            // Squares of 4 x 4 pixels, every other one brighter by 40. The sums below stay within
            // a byte: at most 199 + 40 = 239 for the first two channels and 99 + 60 + 49 = 208 for
            // the third. That third channel, blue, is at least 60, so a zero in it can stand for a
            // missing pixel.
            const int checker = ((x / 4 + y / 4) % 2) ? 40 : 0;
            p[0] = std::uint8_t(x * 200 / w + checker);
            p[1] = std::uint8_t(y * 200 / h + checker);
            p[2] = std::uint8_t((x + y) * 100 / (w + h) + 60 + (x * 7 + y * 3) % 50);
        }
    return v;
}

QByteArray Lossy(const std::vector<std::uint8_t>& rgb, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), w, h, w * 3, 90, &out);
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return file;
}

QByteArray LosslessRgb(const std::vector<std::uint8_t>& rgb, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, &out);
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return file;
}

// The average of each factor x factor block: what a careful downscale by a whole factor gives.
std::vector<double> BoxDown(const std::vector<std::uint8_t>& pixels, int w, int h, int n, int factor) {
    // Rows and columns beyond the last whole block are left out. With 480 x 320 and a factor of 8
    // the result is 60 x 40, and each value is the sum of 64 samples divided by 64. It stays a
    // double, so no rounding enters the comparison.
    const int ow = w / factor, oh = h / factor;
    std::vector<double> out(std::size_t(ow) * oh * n, 0.0);
    for (int y = 0; y < oh * factor; ++y)
        for (int x = 0; x < ow * factor; ++x)
            for (int c = 0; c < n; ++c)
                out[(std::size_t(y / factor) * ow + x / factor) * n + c] += pixels[(std::size_t(y) * w + x) * n + c];
    for (double& v : out) v /= factor * factor;
    return out;
}

struct ScaledCase {
    const char* name;
    bool lossless;
    int factor;
};

// GoogleTest finds this overload by argument type and prints the name; without it a failing
// parameter would be shown as raw bytes.
void PrintTo(const ScaledCase& k, std::ostream* os) { *os << k.name; }

class WebpScaled : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(WebpScaled, ReducedDecodeIsCloseToADownscaleOfTheWholePicture) {
    const ScaledCase k = GetParam();
    const int w = 480, h = 320;
    const auto rgb = DetailedRgb(w, h);
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("s.webp", k.lossless ? LosslessRgb(rgb, w, h) : Lossy(rgb, w, h)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    const auto whole = fixtures::Pull(*frame);
    ASSERT_FALSE(whole.empty());
    const int ow = w / k.factor, oh = h / k.factor;
    EXPECT_FALSE(frame->CreateReduced(w, h));  // nothing smaller asked for
    // A factor of 8 asks for 60 x 40. The arguments are minimum sizes, and the test expects
    // exactly these since the factors in use divide both sides evenly.
    auto reduced = frame->CreateReduced(ow, oh);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->GetSize(), (Size{ow, oh}));
    ASSERT_EQ(reduced->GetPixelFormat(), frame->GetPixelFormat());
    const auto small = fixtures::Pull(*reduced);
    ASSERT_EQ(small.size(), std::size_t(ow) * oh * 3);
    // The reference is the decoder's own full-size output, not the source picture, so the loss of
    // the lossy encoding does not count as a scaling error.
    const auto expected = BoxDown(whole, w, h, 3, k.factor);
    double sum = 0, worst = 0;
    for (std::size_t i = 0; i < small.size(); ++i) {
        const double d = std::abs(small[i] - expected[i]);
        sum += d;
        worst = std::max(worst, d);
    }
    // Lossy pictures are scaled in YUV before the colour conversion, so they differ a little more.
    EXPECT_LT(sum / double(small.size()), k.lossless ? 1.0 : 4.0);
    // The mean alone could hide a few badly wrong pixels, such as a broken edge, so the largest
    // single difference is bounded as well.
    EXPECT_LT(worst, 24.0);
    // A rectangle of the reduced picture is the same rectangle of its whole.
    const Rect part{3, 5, ow / 2, oh / 3};
    // For a factor of 8 this is 30 x 13 pixels at (3, 5). The offset is not zero on either axis,
    // so a mix-up of the row or column start would show.
    const auto piece = fixtures::Pull(*reduced, &part);
    ASSERT_EQ(piece.size(), std::size_t(part.width) * part.height * 3);
    for (int y = 0; y < part.height; ++y)
        ASSERT_EQ(0, std::memcmp(&piece[std::size_t(y) * part.width * 3],
                                 &small[(std::size_t(part.y + y) * ow + part.x) * 3], std::size_t(part.width) * 3));
    // The scaler takes the reduced picture in place of the whole one.
    auto scaled = ScaleSource(frame, ow, oh, InterpolationMode::Fant);
    ASSERT_TRUE(scaled);
    const auto viaScaler = fixtures::Pull(*scaled);
    // Equality with the reduced picture, rather than closeness, shows that the scaler did no
    // resampling of its own on top.
    EXPECT_EQ(viaScaler, small);
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, so they must stay free of spaces and dashes and differ from one another.
INSTANTIATE_TEST_SUITE_P(Kinds, WebpScaled,
                         ::testing::Values(ScaledCase{"lossyHalf", false, 2}, ScaledCase{"lossyEighth", false, 8},
                                           ScaledCase{"losslessQuarter", true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PartialCase {
    const char* name;
    bool lossless;
    bool alpha;
};

void PrintTo(const PartialCase& k, std::ostream* os) { *os << k.name; }

class WebpPartial : public ::testing::TestWithParam<PartialCase> {};

// Compares a whole file with the same file cut to 60 percent. The cut picture keeps its full size,
// its upper rows must equal those of the whole, and the rest must be zero bytes.
TEST_P(WebpPartial, CutShortShowsTheRowsThatDecoded) {
    const PartialCase k = GetParam();
    const int w = 320, h = 480;
    const auto rgb = DetailedRgb(w, h);
    QByteArray file;
    if (k.alpha) {
        // Alpha follows the pixel index and cycles through 128 to 255. No pixel is fully
        // transparent, so a decoded row cannot be mistaken for a blank one.
        std::vector<std::uint8_t> bgra;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            bgra.insert(bgra.end(), {rgb[i + 2], rgb[i + 1], rgb[i], std::uint8_t(128 + (i / 3) % 128)});
        std::uint8_t* out = nullptr;
        const std::size_t size = k.lossless ? WebPEncodeLosslessBGRA(bgra.data(), w, h, w * 4, &out)
                                            : WebPEncodeBGRA(bgra.data(), w, h, w * 4, 90, &out);
        file = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
        WebPFree(out);
    } else {
        file = k.lossless ? LosslessRgb(rgb, w, h) : Lossy(rgb, w, h);
    }
    TempRoot root;
    auto wholeDecoder = CreateDecoderFromFile(root.writeFile("whole.webp", file));
    ASSERT_TRUE(wholeDecoder);
    const auto whole = fixtures::Pull(*wholeDecoder->GetFrame(0));
    ASSERT_FALSE(whole.empty());
    // Bytes per pixel follow from the size: 460800 bytes for 320 x 480 pixels give 3, and 614400
    // give 4. This also selects the matching libwebp call below.
    const std::size_t n = whole.size() / (std::size_t(w) * h);
    const std::size_t rowBytes = std::size_t(w) * n;
    // The incremental decode of the whole file is the one-shot decode.
    std::vector<std::uint8_t> oneShot(whole.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData());
    ASSERT_TRUE(n == 4 ? WebPDecodeBGRAInto(bytes, std::size_t(file.size()), oneShot.data(), oneShot.size(), int(rowBytes))
                       : WebPDecodeBGRInto(bytes, std::size_t(file.size()), oneShot.data(), oneShot.size(), int(rowBytes)));
    EXPECT_EQ(whole, oneShot);

    // Only the tail is cut; the size in the RIFF header still states the full length, as in an
    // interrupted download.
    auto cutDecoder = CreateDecoderFromFile(root.writeFile("cut.webp", file.left(file.size() * 6 / 10)));
    ASSERT_TRUE(cutDecoder);
    auto cutFrame = cutDecoder->GetFrame(0);
    ASSERT_TRUE(cutFrame);
    const auto cut = fixtures::Pull(*cutFrame);
    ASSERT_EQ(cut.size(), whole.size());
    // Counts the leading rows that match byte for byte. It ends at the first row that differs,
    // whether that row is blank or only partly decoded.
    int same = 0;
    while (same < h && std::memcmp(&cut[std::size_t(same) * rowBytes], &whole[std::size_t(same) * rowBytes], rowBytes) == 0)
        ++same;
    // Most of the arrived rows show, and everything below them is blank.
    EXPECT_GT(same, h / 4);
    // If all 480 rows matched, the cut would have removed nothing that matters and the blank check
    // below would test nothing.
    EXPECT_LT(same, h);
    // Starts at the first differing row, so a half-written row fails as well. With alpha the zeros
    // mean transparent, without it black.
    for (int y = same; y < h; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i) ASSERT_EQ(cut[std::size_t(y) * rowBytes + i], 0) << "row " << y;
    // The fit of the cut file shows the same upper part.
    auto reduced = cutFrame->CreateReduced(w / 4, h / 4);
    ASSERT_TRUE(reduced);
    const auto small = fixtures::Pull(*reduced);
    ASSERT_EQ(small.size(), whole.size() / 16);
    // The first channel, blue, of the third pixel in the top row. DetailedRgb keeps blue at 60 or
    // more, so zero here would mean that the row is missing.
    EXPECT_NE(small[n * 2], 0);  // the top rows arrived
    // A stream cut before its first row is no picture.
    auto early = CreateDecoderFromFile(root.writeFile("early.webp", file.left(64)));
    // 64 bytes suffice for the headers, so a decoder and a frame are still handed out. The failure
    // appears when pixels are asked for.
    ASSERT_TRUE(early);
    ASSERT_TRUE(early->GetFrame(0));
    EXPECT_TRUE(fixtures::Pull(*early->GetFrame(0)).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebpPartial,
                         ::testing::Values(PartialCase{"lossy", false, false}, PartialCase{"lossless", true, false},
                                           PartialCase{"lossyAlpha", false, true},
                                           PartialCase{"losslessAlpha", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebpDecoder, FirstFrameOfAHugeCanvasIsComposedScaled) {
    // A 16000 x 12000 canvas whose first frame, 400 x 300 of solid green, sits at (8000, 6000).
    const QByteArray green = LosslessBgra(Solid(400, 300, 0, 255, 0), 400, 300).mid(12);
    QByteArray vp8x;
    vp8x.append(char(0x02 | 0x10)).append(QByteArray(3, '\0'));
    // Both canvas sides are stored less one, and the frame offsets further down are halved, as in
    // the small animation above.
    Put24(vp8x, 16000 - 1);
    Put24(vp8x, 12000 - 1);
    QByteArray anim;
    Put32(anim, 0);
    anim.append(QByteArray(2, '\0'));
    QByteArray f;
    Put24(f, 8000 / 2);
    Put24(f, 6000 / 2);
    Put24(f, 400 - 1);
    Put24(f, 300 - 1);
    Put24(f, 100);
    f.append(char(0x02));
    const QByteArray file = Riff(Chunk("VP8X", vp8x) + Chunk("ANIM", anim) + Chunk("ANMF", f + green));
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("canvas.webp", file));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetSize(), (Size{16000, 12000}));
    // A reduction by 20 on both axes. The frame's 8000, 6000, 400 and 300 all divide by 20, so it
    // lands on whole pixels with no blended border.
    auto reduced = frame->CreateReduced(800, 600);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->GetSize(), (Size{800, 600}));
    const auto pixels = fixtures::Pull(*reduced);
    ASSERT_EQ(pixels.size(), 800u * 600 * 4);
    // The frame lands at (400, 300), 20 x 15; the canvas around it is clear.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 3) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * 800 + x) * 4];
            // The coarse steps of the loops still hit the small rectangle: rows 301 and 308 and
            // columns 402 to 417 fall inside it.
            const bool inside = x >= 400 && x < 420 && y >= 300 && y < 315;
            ASSERT_EQ(p[3], inside ? 255 : 0) << x << "," << y;
            if (inside) ASSERT_EQ(p[1], 255);
        }
    // At full size only its rectangle is drawn.
    const Rect corner{7990, 5995, 20, 10};
    // The whole canvas would take 16000 * 12000 * 4 = 768 million bytes, so a small rectangle
    // across the frame's upper left corner is read. The frame begins at (10, 5) within it: pixel
    // (0, 0) is clear and pixel (15, 5), canvas (8005, 6000), is green.
    const auto part = fixtures::Pull(*frame, &corner);
    ASSERT_EQ(part.size(), 20u * 10 * 4);
    EXPECT_EQ(part[3], 0);
    EXPECT_EQ(part[((5 * 20) + 15) * 4 + 3], 255);
    EXPECT_EQ(part[((5 * 20) + 15) * 4 + 1], 255);
}

// A VP8L bitstream of one colour: five prefix codes of one symbol each, so that the pixels
// take no bits and any size costs a dozen bytes.
QByteArray SolidLossless(int w, int h) {
    QByteArray bytes;
    int used = 0;
    // Appends the lowest bits of value, least significant first, filling each byte from its low
    // end. A new byte is begun when the previous one is full, and used is the next free bit in the
    // last byte.
    auto put = [&](std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 0) bytes.append('\0');
            if ((value >> i) & 1) bytes[bytes.size() - 1] = char(std::uint8_t(bytes.back()) | (1 << used));
            used = (used + 1) % 8;
        }
    };
    // The signature byte of the format, then width and height less one in 14 bits each, which
    // limits a side to 16384.
    put(0x2f, 8);
    put(std::uint32_t(w - 1), 14);
    put(std::uint32_t(h - 1), 14);
    put(0, 1 + 3 + 1 + 1 + 1);  // no alpha, version 0, no transform, no colour cache, one group
    // The codes come in the order green, red, blue, alpha, distance, which gives green 0, red 200,
    // blue 40 and opaque alpha. The distance code is required though no copy uses it.
    for (std::uint32_t symbol : {0u, 200u, 40u, 255u, 0u}) {
        // A set bit selects the simple form of a code, and the zero after it means one symbol. The
        // third bit tells whether the symbol takes 8 bits or 1. So 200 costs 11 bits and 0 costs
        // 4; with the header that makes 84 bits, or 11 bytes, for any size.
        put(1, 1);
        put(0, 1);
        put(symbol > 1 ? 1 : 0, 1);
        put(symbol, symbol > 1 ? 8 : 1);
    }
    return Riff(Chunk("VP8L", bytes));
}

TEST(WebpDecoder, LosslessPicturesBeyondTheBudgetAreRefused) {
    TempRoot root;
    // 2000 x 1500 decodes, red 200 and blue 40 everywhere.
    auto decoder = CreateDecoderFromFile(root.writeFile("small.webp", SolidLossless(2000, 1500)));
    ASSERT_TRUE(decoder);
    const auto pixels = fixtures::Pull(*decoder->GetFrame(0));
    ASSERT_EQ(pixels.size(), 2000u * 1500 * 3);
    // The output is B, G, R, so the first byte is blue and the last one is the red of the last
    // pixel.
    EXPECT_EQ(pixels[0], 40);
    EXPECT_EQ(pixels[pixels.size() - 1], 200);
    // 16383 x 16383 would cost libwebp a gigabyte of its own, at any output size.
    decoder = CreateDecoderFromFile(root.writeFile("huge.webp", SolidLossless(16383, 16383)));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    auto reduced = frame->CreateReduced(800, 600);
    ASSERT_TRUE(reduced);
    // The refusal comes with the pixels: decoder, frame and reduced source are all created before
    // it, even though 800 x 600 would be a small output.
    EXPECT_TRUE(fixtures::Pull(*reduced).empty());
}

}  // namespace

namespace {

// Owns its pixels, so a test can compare frames after the callback that delivered them has
// returned.
struct ComposedCopy {
    std::vector<std::uint8_t> bgra;  // rows packed, 4 bytes a pixel
    Size size;
    const std::uint8_t* At(int x, int y) const { return &bgra[(std::size_t(y) * std::size_t(size.width) + x) * 4]; }
};

// Every composed frame of an animation, copied out as it is handed over.
std::vector<ComposedCopy> ComposeAll(AnimatedFrameSource& source) {
    std::vector<ComposedCopy> out;
    const bool ok = source.DecodeComposedFrames([&](int index, const ComposedFrame& frame) {
        // The next index must equal the number of frames already stored, so a skipped, repeated or
        // misplaced frame is reported.
        EXPECT_EQ(index, int(out.size()));
        ComposedCopy copy{{}, frame.size};
        for (int y = 0; y < frame.size.height; ++y)
            copy.bgra.insert(copy.bgra.end(), frame.Row(y), frame.Row(y) + std::size_t(frame.size.width) * 4);
        out.push_back(std::move(copy));
        return true;
    });
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one. Callers check the number of frames themselves.
    EXPECT_TRUE(ok);
    return out;
}

// Gives null for a file that is not an animation, so callers must check the result before they
// compose.
AnimatedFrameSourcePtr OpenAnimation(TempRoot& root, const char* name, const QByteArray& bytes) {
    return OpenAnimatedFrames(FileRange::Whole(FileStream::Open(root.writeFile(name, bytes))));
}

const QRgb kRed = 0xFFDC0A0A, kGreen = 0xFF0AC80A, kBlue = 0xFF0A0AE6;

}  // namespace

TEST(WebpAnimation, FramesComeInOrderWithTheirDurationsAndPixels) {
    const int w = 6, h = 4;
    std::vector<TestWebpCanvas> canvases = {SolidWebpCanvas(w, h, kRed, 40), SolidWebpCanvas(w, h, kGreen, 70),
                                            SolidWebpCanvas(w, h, kGreen, 120), SolidWebpCanvas(w, h, kBlue, 30)};
    // Frame 2 changes only its left half (the encoder sends a part that leaves the rest to the
    // frame before); frame 3 has a transparent corner where frame 2 was green.
    FillWebpRect(canvases[2], w, 0, 0, 2, h, kBlue);
    FillWebpRect(canvases[3], w, 0, 0, 3, 2, 0x00000000);
    TempRoot root;
    const QByteArray file = EncodeWebpAnimation(w, h, canvases);
    ASSERT_FALSE(file.isEmpty());
    auto decoder = CreateDecoderFromFile(root.writeFile("still_view.webp", file));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetFrameCount(), 4);
    auto source = OpenAnimation(root, "anim.webp", file);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetCanvasSize(), (Size{w, h}));
    EXPECT_EQ(source->GetFrameCount(), 4);
    EXPECT_EQ(source->GetStoredDelays(), (std::vector<int>{40, 70, 120, 30}));
    const std::vector<ComposedCopy> frames = ComposeAll(*source);
    ASSERT_EQ(frames.size(), canvases.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb want = canvases[i].argb[std::size_t(y) * w + x];
                const std::uint8_t* p = frames[i].At(x, y);
                ASSERT_EQ(p[3], qAlpha(want)) << "frame " << i << " at " << x << "," << y;
                if (qAlpha(want) == 0) continue;  // no colour to speak of
                // qRgb yields an opaque colour, so the alpha of the expected value is forced to
                // 255 as well; the real alpha was compared just before.
                ASSERT_EQ(qRgb(p[2], p[1], p[0]), want | 0xFF000000) << "frame " << i << " at " << x << "," << y;
            }
}

TEST(WebpAnimation, BlendingAndDisposalAsTheFormatDefines) {
    // Frames placed by hand on a 4 x 2 canvas; the second frame's composition is checked at the
    // left (x 0) and right (x 3) of the canvas: B, G, R, A each.
    const QRgb halfBlue = 0x800000FF;
    // In the first case half blue over opaque red gives blue near 255 * 128 / 255 = 128 and red
    // near 127. Without blending the pixel is kept as stored, with full blue and alpha 128. In the
    // last case the second frame covers x 0 and 1 only, so the right side shows the cleared
    // canvas.
    struct Case {
        const char* name;
        std::vector<TestWebpFrame> frames;
        std::array<int, 4> left, right;
    };
    const Case cases[] = {
        {"blended over the frame before",
         {SolidWebpFrame(0, 0, 4, 2, 0xFFFF0000, 50), SolidWebpFrame(2, 0, 2, 2, halfBlue, 50, true)},
         {0, 0, 255, 255},
         {127, 0, 127, 255}},
        {"replacing its rectangle without blending",
         {SolidWebpFrame(0, 0, 4, 2, 0xFFFF0000, 50), SolidWebpFrame(2, 0, 2, 2, halfBlue, 50, false)},
         {0, 0, 255, 255},
         {255, 0, 0, 128}},
        {"after a frame disposed to the background",
         {SolidWebpFrame(0, 0, 4, 2, 0xFFFF0000, 50, true, true), SolidWebpFrame(0, 0, 2, 2, 0xFF00FF00, 50)},
         {0, 255, 0, 255},
         {0, 0, 0, 0}},
    };
    TempRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = OpenAnimation(root, "hand.webp", MuxWebpAnimation(4, 2, c.frames));
        ASSERT_TRUE(source);
        const std::vector<ComposedCopy> frames = ComposeAll(*source);
        ASSERT_EQ(frames.size(), 2u);
        for (int ch = 0; ch < 4; ++ch) {
            // Row 1 serves as well as row 0, since every frame here is two rows high. The
            // tolerance of 2 leaves room for rounding in the blend.
            EXPECT_NEAR(frames[1].At(0, 1)[ch], c.left[ch], 2) << "channel " << ch;
            EXPECT_NEAR(frames[1].At(3, 1)[ch], c.right[ch], 2) << "channel " << ch;
        }
    }
}

TEST(WebpAnimation, StillPicturesAreNoAnimation) {
    TempRoot root;
    const QByteArray oneFrame = MuxWebpAnimation(4, 2, {SolidWebpFrame(0, 0, 4, 2, kRed, 80)});
    ASSERT_FALSE(oneFrame.isEmpty());
    const QByteArray still = LosslessBgra(Solid(4, 2, 10, 20, 30), 4, 2);
    for (const QByteArray& file : {oneFrame, still}) {
        // An animation container with a single frame is refused just like a plain still, yet the
        // ordinary decoder must open both and count one frame.
        EXPECT_FALSE(OpenAnimation(root, "one.webp", file));
        auto decoder = CreateDecoderFromFile(root.writeFile("one.webp", file));
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->GetFrameCount(), 1);
    }
}
