// The early picture of a progressive JPEG: its first scans alone, at the scale a fit asks for.
#include "decoder_fixtures.h"
#include "jpeg_scan_edits.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/jpeg_decoder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace imaging;
using namespace jpeg_edits;

namespace {

// Colour fields with fine stripes across them: the stripes live in the AC coefficients, which
// the first scan does not carry.
std::vector<std::uint8_t> StripedPattern(int w, int h) {
    std::vector<std::uint8_t> rgb = fixtures::SmoothPattern(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 2) % 2)
                for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(rgb[(std::size_t(y) * w + x) * 3 + c] * 3 / 4);
    return rgb;
}

// Peak signal-to-noise ratio of `a` against `b` in dB (99 for equal pixels).
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) squares += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (squares == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

std::vector<std::uint8_t> Pixels(const MemoryBitmapPtr& bitmap) {
    if (!bitmap) return {};
    return fixtures::Pull(*bitmap);
}

// The end of the first scan's entropy-coded data.
qsizetype FirstScanEnd(const QByteArray& jpeg) {
    for (const Segment& s : Segments(jpeg))
        if (s.marker == 0xDA) return s.end;
    return -1;
}

struct FirstScanCase {
    const char* name;
    int subsamp;
    int askWidth;  // the reduced size asked for: 1/8, 3/8 (with block smoothing) or the whole picture
    int askHeight;
    Size expected;
};

class JpegFirstScans : public ::testing::TestWithParam<FirstScanCase> {};

TEST_P(JpegFirstScans, HaveTheFitDecodesSizeAndRoughlyItsColours) {
    const FirstScanCase& c = GetParam();
    const int w = 320, h = 240;
    const int format = c.subsamp == TJSAMP_GRAY ? TJPF_GRAY : TJPF_RGB;
    std::vector<std::uint8_t> pixels = StripedPattern(w, h);
    if (format == TJPF_GRAY)
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) pixels[i] = pixels[i * 3];
    const QByteArray jpeg = fixtures::EncodeJpeg(pixels, w, h, format, c.subsamp, 90, TJFLAG_PROGRESSIVE);
    TempRoot root;
    const BitmapDecoderPtr decoder = CreateDecoderFromFile(root.writeFile("p.jpg", jpeg));
    ASSERT_TRUE(decoder);
    const MemoryBitmapPtr early = DecodeProgressiveJpegFirstScans(decoder, c.askWidth, c.askHeight);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->GetSize(), c.expected);

    // The finished picture at the same scale, as the fit frame reads it.
    const BitmapFramePtr frame = decoder->GetFrame(0);
    BitmapSourcePtr reduced = frame->CreateReduced(c.askWidth, c.askHeight);
    if (!reduced) reduced = frame;
    ASSERT_EQ(reduced->GetPixelFormat(), early->GetPixelFormat());
    const std::vector<std::uint8_t> final = fixtures::Pull(*reduced);
    const double psnr = Psnr(Pixels(early), final);
    EXPECT_GT(psnr, 18) << "the colours of the picture";
    if (c.expected.width > w / 8 + 1) {
        EXPECT_LT(psnr, 45) << "the stripes come only with later scans";
    }

    // Only the first scan was used: a file cut right after it gives the same picture.
    const qsizetype end = FirstScanEnd(jpeg);
    ASSERT_GT(end, 0);
    ASSERT_LT(end, jpeg.size() / 2);
    const BitmapDecoderPtr cut = CreateDecoderFromFile(root.writeFile("cut.jpg", jpeg.left(end)));
    EXPECT_EQ(Pixels(DecodeProgressiveJpegFirstScans(cut, c.askWidth, c.askHeight)), Pixels(early));
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegFirstScans,
                         ::testing::Values(FirstScanCase{"eighth420", TJSAMP_420, 40, 30, Size{40, 30}},
                                           FirstScanCase{"threeEighths420", TJSAMP_420, 100, 80, Size{120, 90}},
                                           FirstScanCase{"whole444", TJSAMP_444, 320, 240, Size{320, 240}},
                                           FirstScanCase{"gray", TJSAMP_GRAY, 100, 80, Size{120, 90}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegFirstScans, OnlyProgressiveJpegsHaveThem) {
    const int w = 64, h = 48;
    const auto rgb = fixtures::SmoothPattern(w, h);
    TempRoot root;
    EXPECT_FALSE(DecodeProgressiveJpegFirstScans(
        CreateDecoderFromFile(root.writeFile("b.jpg", fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB))), 8, 6));
    QImage png(w, h, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QString pngPath = root.path() + "/p.png";
    ASSERT_TRUE(png.save(pngPath));
    EXPECT_FALSE(DecodeProgressiveJpegFirstScans(CreateDecoderFromFile(pngPath), 8, 6));
    EXPECT_FALSE(DecodeProgressiveJpegFirstScans(nullptr, 8, 6));
}

// A file the whole decode refuses for its scans gives no early picture either, although its
// first scans are sound; one it decodes does.
TEST(JpegFirstScans, FollowTheWholeDecodeOnScanScripts) {
    const int w = 256, h = 256;
    const QByteArray jpeg =
        fixtures::EncodeJpeg(fixtures::SmoothPattern(w, h), w, h, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    TempRoot root;
    for (const int repeats : {2, 80, 2000}) {
        SCOPED_TRACE(testing::Message() << repeats << " more scans");
        const QByteArray many = RepeatLastScan(jpeg, repeats);
        ASSERT_FALSE(many.isEmpty());
        const BitmapDecoderPtr decoder = CreateDecoderFromFile(root.writeFile(QStringLiteral("s%1.jpg").arg(repeats), many));
        ASSERT_TRUE(decoder);
        const BitmapFramePtr frame = decoder->GetFrame(0);
        const bool wholeDecodes = !fixtures::Pull(*frame).empty();
        EXPECT_EQ(repeats == 2, wholeDecodes);
        EXPECT_EQ(bool(DecodeProgressiveJpegFirstScans(decoder, w / 8, h / 8)), wholeDecodes);
    }
}

// Cut inside the first scan: the rows it has, the rest grey, as the whole decode gives them
// (which smooths its blocks a little more).
TEST(JpegFirstScans, AFileCutInsideTheFirstScanStillGivesAPicture) {
    const int w = 256, h = 256;
    const QByteArray jpeg =
        fixtures::EncodeJpeg(fixtures::SmoothPattern(w, h), w, h, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    const qsizetype end = FirstScanEnd(jpeg);
    ASSERT_GT(end, 0);
    TempRoot root;
    const BitmapDecoderPtr decoder = CreateDecoderFromFile(root.writeFile("cut.jpg", jpeg.left(end - (end / 10))));
    ASSERT_TRUE(decoder);
    const MemoryBitmapPtr early = DecodeProgressiveJpegFirstScans(decoder, w / 8, h / 8);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->GetSize(), (Size{32, 32}));
    const BitmapSourcePtr reduced = decoder->GetFrame(0)->CreateReduced(w / 8, h / 8);
    ASSERT_TRUE(reduced);
    EXPECT_GT(Psnr(Pixels(early), fixtures::Pull(*reduced)), 30) << "nothing later to tell them apart";
}

}  // namespace
