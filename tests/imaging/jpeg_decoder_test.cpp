/*
 * Encodes small pictures with TurboJPEG at run time, in some tests edits the bytes, writes them to
 * a temporary file and opens that through the decoder factory. Decoded pixels are compared with
 * the source pattern within a tolerance, since JPEG is lossy, or byte for byte with a second
 * decode of the same bytes. That second decode comes from TurboJPEG or from another path of the
 * decoder: whole frame, rectangle, row reader or banded scaler. A frame returns to its file when
 * pixels are asked for, so the file must stay in place while the frame is used. Damaged and
 * oversized files are still expected to open; failure is expected only from the pixel calls.
 */
#include "decoder_fixtures.h"
#include "jpeg_scan_edits.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/scaler.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/memory_bitmap.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace imaging;
using namespace jpeg_edits;

namespace {

// Returns the largest error over all colour samples. channelsOut is the pixel stride of the
// decoded buffer only; the reference has three bytes a pixel. Nothing checks the buffer lengths,
// so callers assert that the decoded vector is not empty first.
int MaxDifference(const std::vector<std::uint8_t>& bgr, const std::vector<std::uint8_t>& rgb, int w, int h,
                  int channelsOut) {
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) {
            // The two buffers hold their channels in opposite order: c = 0 is blue in the output
            // and is compared with sample 2 of the RGB triple.
            const int expected = rgb[std::size_t(i) * 3 + (2 - c)];
            worst = std::max(worst, std::abs(int(bgr[std::size_t(i) * channelsOut + c]) - expected));
        }
    return worst;
}

// Returns null alike for a file that does not open, one that is not seen as JPEG and one without
// exactly one frame, so a test needs a single ASSERT_TRUE. The local decoder pointer is gone after
// the return, so the frame has to work without it.
BitmapFramePtr OpenFrame(TempRoot& root, const QString& name, const QByteArray& bytes) {
    auto decoder = CreateDecoderFromFile(root.writeFile(name, bytes));
    if (!decoder || decoder->GetContainerFormat() != ContainerFormat::Jpeg || decoder->GetFrameCount() != 1)
        return nullptr;
    return decoder->GetFrame(0);
}

// One encoder setting for the colour test. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique within the suite.
struct JpegCase {
    const char* name;
    int subsamp;
    int flags;
};

class JpegKinds : public ::testing::TestWithParam<JpegCase> {};

// Quality 95 keeps the loss small, but chroma subsampling and rounding still shift samples, hence
// a limit of 12 for the worst one. The rectangle check below has no tolerance, because both sides
// come from the same file.
TEST_P(JpegKinds, ColourPictureDecodesWithinTolerance) {
    const int w = 67, h = 45;  // not multiples of the MCU size: the last row and column are partial blocks
    const auto rgb = fixtures::SmoothPattern(w, h);
    const QByteArray jpeg = fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, GetParam().subsamp, 95, GetParam().flags);
    ASSERT_FALSE(jpeg.isEmpty());
    TempRoot root;
    auto frame = OpenFrame(root, "a.jpg", jpeg);
    ASSERT_TRUE(frame);
    // With 16x16 MCUs, as 4:2:0 has, 67 is 4 * 16 + 3 and 45 is 2 * 16 + 13. The encoder pads the
    // picture to whole MCUs, and that padding must not show in the reported size.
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
    // The rectangle starts at column 62, row 42 and ends exactly at the right and bottom edges,
    // inside the partial blocks.
    const auto part = fixtures::Pull(*frame, &r);
    ASSERT_FALSE(part.empty());
    // The part is packed at 5 pixels a row while the whole picture has 67, so the offsets are
    // worked out separately: row 0 of the part is compared with byte (42 * 67 + 62) * 3 = 8628 of
    // the whole.
    for (int y = 0; y < r.height; ++y)
        EXPECT_EQ(0, std::memcmp(&part[std::size_t(y) * r.width * 3], &pixels[(std::size_t(r.y + y) * w + r.x) * 3],
                                 std::size_t(r.width) * 3));
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegKinds,
                         ::testing::Values(JpegCase{"baseline444", TJSAMP_444, 0},
                                           JpegCase{"baseline420", TJSAMP_420, 0},
                                           JpegCase{"progressive422", TJSAMP_422, TJFLAG_PROGRESSIVE}),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-component file must stay one byte a pixel and not be widened to BGR. The ramp goes down
// the rows and peaks at 16 * 15 = 240, so it does not wrap in a byte.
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
    // Also proves that rows come packed: 9 * 17 = 153 bytes, with no padding after the odd width.
    ASSERT_EQ(pixels.size(), gray.size());
    for (std::size_t i = 0; i < gray.size(); ++i) ASSERT_NEAR(pixels[i], gray[i], 4) << i;
}

TEST(JpegDecoder, AdobeYcckConvertsToRgb) {
    // Four vertical bands: red, green, blue, white, as inks stored the Adobe way (inverted: 255 = no ink).
    const int w = 32, h = 8;
    // Amounts of cyan, magenta, yellow and black, where 255 is full ink. Red is no cyan with full
    // magenta and yellow; the loop below stores it inverted as 255, 0, 0, 255.
    const std::uint8_t inks[4][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 0}};
    const int rgbBands[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<std::uint8_t> cmyk(std::size_t(w) * h * 4);
    // x / 8 picks the band, so each band fills exactly one 8x8 block. A flat block has no edge
    // inside it, which is why a tolerance of 6 is enough.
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
    // Samples row 4 at columns 4, 12, 20 and 28, well inside each band. The output is BGR, so p[2]
    // is compared with the red entry of the table.
    for (int band = 0; band < 4; ++band) {
        const std::uint8_t* p = &pixels[(std::size_t(4) * w + band * 8 + 4) * 3];
        EXPECT_NEAR(p[2], rgbBands[band][0], 6) << band;
        EXPECT_NEAR(p[1], rgbBands[band][1], 6) << band;
        EXPECT_NEAR(p[0], rgbBands[band][2], 6) << band;
    }
    // A rectangle through the CMYK path too.
    const Rect r{w - 1, h - 1, 1, 1};
    // The single bottom-right pixel lies in the white band, so its blue must be near 255. The size
    // check shows that CMYK's four channels have already become three.
    const auto corner = fixtures::Pull(*frame, &r);
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_NEAR(corner[0], 255, 6);
}

// A reduced source lets a scaler start from a smaller decode. It must never be smaller than asked
// in either direction, or the scaler would have to enlarge it again.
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
    // Scales are n/8: the smallest one still covering the asked size, none when only full size does.
    const Want table[] = {{1, 1, {100, 75}},     {100, 75, {100, 75}},  {101, 75, {200, 150}}, {90, 80, {200, 150}},
                          {300, 200, {300, 225}}, {300, 226, {400, 300}}, {401, 10, {500, 375}}, {600, 450, {600, 450}},
                          {700, 525, {700, 525}}, {701, 10, {0, 0}},      {800, 600, {0, 0}}};
    for (const Want& t : table) {
        auto reduced = frame->CreateReduced(t.minW, t.minH);
        SCOPED_TRACE(testing::Message() << t.minW << "x" << t.minH);
        // A zero width marks the rows of the table where null is the right answer. The continue is
        // needed because the checks below dereference the result.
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
    // Scales still count from the full picture: the half is 400x300, yet asking it for 300x200
    // gives 300x225, which is 3/8 of 800x600. Asking it for its own size gives null, as with the
    // full frame.
    ASSERT_TRUE(half);
    auto eighth = half->CreateReduced(10, 10);
    ASSERT_TRUE(eighth);
    EXPECT_EQ(eighth->GetSize(), (Size{100, 75}));
    EXPECT_FALSE(half->CreateReduced(400, 300));
    auto threeEighths = half->CreateReduced(300, 200);
    ASSERT_TRUE(threeEighths);
    EXPECT_EQ(threeEighths->GetSize(), (Size{300, 225}));
}

TEST(JpegDecoder, EmbeddedProfileIsJoinedFromItsChunks) {
    const auto rgb = fixtures::SmoothPattern(8, 8);
    QByteArray jpeg = fixtures::EncodeJpeg(rgb, 8, 8, TJPF_RGB);
    // Different letters and lengths, so that swapped, doubled or dropped chunks would all change
    // the joined profile.
    const QByteArray part1(300, 'a'), part2(200, 'b');
    // Inserted in reverse, so the second chunk comes first in the file: order follows the sequence numbers.
    jpeg = fixtures::InsertSegment(jpeg, 0xE2, QByteArray("ICC_PROFILE\0", 12) + char(1) + char(2) + part1);
    // Each chunk starts with a 12-byte tag, then its number counted from 1, then the total. The
    // explicit length 12 keeps the zero byte that ends the tag, which a plain string conversion
    // would drop.
    jpeg = fixtures::InsertSegment(jpeg, 0xE2, QByteArray("ICC_PROFILE\0", 12) + char(2) + char(2) + part2);
    TempRoot root;
    auto frame = OpenFrame(root, "icc.jpg", jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetColorProfile(), part1 + part2);
    // The added segments must not disturb the decode itself.
    EXPECT_FALSE(fixtures::Pull(*frame).empty());
}

// Only the header is changed, so the picture claims 65535 x 65535 while the data covers 16 x 16.
// At three bytes a pixel the whole frame would take about 12.9 GB, and even a 4x4 rectangle has to
// be refused.
TEST(JpegDecoder, HugeHeaderGivesFailureNotAllocation) {
    const auto rgb = fixtures::SmoothPattern(16, 16);
    QByteArray jpeg = fixtures::EncodeJpeg(rgb, 16, 16, TJPF_RGB);
    const int sof = int(jpeg.indexOf("\xFF\xC0"));
    ASSERT_GT(sof, 0);
    // After the two marker bytes come a two-byte length and one precision byte, so the height is
    // at offsets 5 and 6 and the width at 7 and 8.
    for (int i : {5, 6, 7, 8}) jpeg[sof + i] = char(0xFF);  // 65535 x 65535
    TempRoot root;
    auto frame = OpenFrame(root, "huge.jpg", jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{65535, 65535}));
    // 48 bytes is exactly 4 rows of 12, so the refusal cannot be blamed on a buffer that is too
    // small.
    std::vector<std::uint8_t> small(48);
    const Rect r{0, 0, 4, 4};
    EXPECT_FALSE(frame->CopyPixels(&r, 12, small.size(), small.data()));
}

// A file that was already short when opened counts as a picture with its end missing, and decoding
// succeeds. Compare the next test, where the file shrinks after opening and decoding must fail.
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

// The first decode has to succeed, or the empty result at the end would prove nothing. It also
// shows that pixels from an earlier decode are not handed out again once the file can no longer
// supply them.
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

// The size libjpeg gives at scale n/8.
Size ScaledBy(int w, int h, int n) { return {(w * n + 7) / 8, (h * n + 7) / 8}; }

// The frame at scale n/8 (n = 8: the frame itself).
BitmapSourcePtr AtScale(const BitmapFramePtr& frame, int n) {
    // Returns null when n/8 rounds up to the full size, because CreateReduced has nothing smaller
    // to offer. For a width of 3 and n = 6, (3 * 6 + 7) / 8 = 3. Callers with tiny pictures must
    // allow for this.
    const Size full = frame->GetSize();
    if (n == 8) return frame;
    const Size s = ScaledBy(full.width, full.height, n);
    return frame->CreateReduced(s.width, s.height);
}

// TurboJPEG's own whole-frame decode of `jpeg` at the size `size`, packed rows: the reference.
std::vector<std::uint8_t> DecodeWithTurboJpeg(const QByteArray& jpeg, Size size, int pixelFormat) {
    tjhandle tj = tjInitDecompress();
    std::vector<std::uint8_t> out(std::size_t(size.width) * size.height * tjPixelSize[pixelFormat]);
    // The pitch of 0 asks for packed rows, the layout the comparisons expect. TurboJPEG picks the
    // scale from the width and height it is given, so size must be one that ScaledBy can produce.
    const int rc = tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                 static_cast<unsigned long>(jpeg.size()), out.data(), size.width, 0, size.height,
                                 pixelFormat, 0);
    // Cut or damaged data makes TurboJPEG report an error with the warning code although it has
    // filled the buffer, and those pixels are wanted as the reference. The code must be read
    // before the handle is destroyed. An empty vector means a real failure.
    const bool ok = rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING;
    tjDestroy(tj);
    return ok ? out : std::vector<std::uint8_t>();
}

// Reads every row through a row reader in uneven runs, so runs end inside libjpeg's row groups.
std::vector<std::uint8_t> ReadAllRows(BitmapSource& source, int x, int width, int firstRow) {
    // Returns an empty vector when the source has no row access, refuses the range or fails part
    // of the way, so a comparison with a non-empty reference fails in each case.
    auto* sequence = dynamic_cast<RowSequence*>(&source);
    if (!sequence) return {};
    auto reader = sequence->OpenRows(x, width, firstRow);
    if (!reader) return {};
    const int bytes = BitsPerPixel(source.GetPixelFormat()) / 8;
    const std::size_t row = std::size_t(width) * bytes;
    const int height = source.GetSize().height;
    std::vector<std::uint8_t> out(row * std::size_t(height - firstRow));
    const int runs[] = {1, 2, 5, 16, 3};
    // The run lengths repeat, and the last run is cut to what is left. With 45 rows the runs are
    // 1, 2, 5, 16, 3, 1, 2, 5 and then 10 instead of 16.
    for (int y = firstRow, i = 0; y < height; ++i) {
        const int n = std::min(runs[i % 5], height - y);
        if (!reader->ReadRows(n, row, out.data() + std::size_t(y - firstRow) * row)) return {};
        y += n;
    }
    return out;
}

// Cuts a rectangle out of packed pixels as the expected value for a partial read. The rectangle is
// not checked and must lie inside size.
std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& pixels, Size size, int bytes, const Rect& r) {
    std::vector<std::uint8_t> out;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const auto* from = &pixels[(std::size_t(y) * size.width + r.x) * bytes];
        out.insert(out.end(), from, from + std::size_t(r.width) * bytes);
    }
    return out;
}

// One picture for the row tests. Grey subsampling also switches the test to one-channel input and
// output; the other values use three channels.
struct ScanCase {
    const char* name;
    int width, height;
    int subsamp;
    int flags;
};

class JpegRows : public ::testing::TestWithParam<ScanCase> {};

// Rows in sequence and rectangles come from the scanline decoder, whole frames from TurboJPEG:
// at every scale both must give the same bytes, to the last row and column.
TEST_P(JpegRows, RowsAndRectanglesEqualTheWholeFrameAtEveryScale) {
    const ScanCase& c = GetParam();
    const bool gray = c.subsamp == TJSAMP_GRAY;
    std::vector<std::uint8_t> pixels = gray ? fixtures::Pattern(c.width, c.height, 1) : fixtures::SmoothPattern(c.width, c.height);
    const QByteArray jpeg = fixtures::EncodeJpeg(pixels, c.width, c.height, gray ? TJPF_GRAY : TJPF_RGB, c.subsamp, 90, c.flags);
    ASSERT_FALSE(jpeg.isEmpty());
    TempRoot root;
    auto frame = OpenFrame(root, "rows.jpg", jpeg);
    ASSERT_TRUE(frame);
    const int bytes = gray ? 1 : 3;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(testing::Message() << "scale " << n << "/8");
        auto scaled = AtScale(frame, n);
        const Size expected = ScaledBy(c.width, c.height, n);
        if (!scaled) {
            // Only when a smaller scale gives the same size as the full picture.
            EXPECT_EQ(expected, frame->GetSize());
            continue;
        }
        ASSERT_EQ(scaled->GetSize(), expected);
        // The reference is made from the same bytes at the same scale, so the comparisons can be
        // exact, with no allowance for JPEG loss.
        const auto reference = DecodeWithTurboJpeg(jpeg, expected, gray ? TJPF_GRAY : TJPF_BGR);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(fixtures::Pull(*scaled), reference);
        EXPECT_EQ(ReadAllRows(*scaled, 0, expected.width, 0), reference);
        const int w = expected.width, h = expected.height;
        // Covers single rows and columns at the edges, an inner start and the last pixel. The last
        // rectangle stops one row short of the whole frame; h - (h > 1) keeps its height at 1 when
        // the scaled picture is a single row, as 3x3 is at 1/8.
        const Rect rects[] = {{0, 0, w, 1},
                              {0, h - 1, w, 1},
                              {w - 1, 0, 1, h},
                              {w / 3, h / 2, w - w / 3, h - h / 2},
                              {w - 1, h - 1, 1, 1},
                              {0, 0, w, h - (h > 1)}};
        for (const Rect& r : rects) {
            SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
            EXPECT_EQ(fixtures::Pull(*scaled, &r), Crop(reference, expected, bytes, r));
        }
        // Starts the row reader in the middle both ways, so it has to skip rows and crop columns.
        // At full size 67x45 gives x = 33, y = 22 and an area of 34x23.
        const Rect tail{w / 2, h / 2, w - w / 2, h - h / 2};
        EXPECT_EQ(ReadAllRows(*scaled, tail.x, tail.width, tail.y), Crop(reference, expected, bytes, tail));
    }
}

// Mixes sizes that end inside a block with one of whole blocks (48x40), and adds a 3x3 picture
// smaller than a single block.
INSTANTIATE_TEST_SUITE_P(Kinds, JpegRows,
                         ::testing::Values(ScanCase{"baseline420_odd", 67, 45, TJSAMP_420, 0},
                                           ScanCase{"baseline444", 48, 40, TJSAMP_444, 0},
                                           ScanCase{"baseline422_tall", 19, 71, TJSAMP_422, 0},
                                           ScanCase{"gray", 33, 17, TJSAMP_GRAY, 0},
                                           ScanCase{"progressive420", 50, 30, TJSAMP_420, TJFLAG_PROGRESSIVE},
                                           ScanCase{"tiny420", 3, 3, TJSAMP_420, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDecoder, RowReaderRefusesRowsOutsideThePicture) {
    const auto rgb = fixtures::SmoothPattern(20, 10);
    TempRoot root;
    auto frame = OpenFrame(root, "edge.jpg", fixtures::EncodeJpeg(rgb, 20, 10, TJPF_RGB));
    ASSERT_TRUE(frame);
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    // One column too wide, then 19 + 2 = 21 columns, a negative start, and a first row equal to
    // the height. Each must give a null reader instead of a clipped one.
    EXPECT_FALSE(sequence->OpenRows(0, 21, 0));
    EXPECT_FALSE(sequence->OpenRows(19, 2, 0));
    EXPECT_FALSE(sequence->OpenRows(-1, 5, 0));
    EXPECT_FALSE(sequence->OpenRows(0, 20, 10));
    auto reader = sequence->OpenRows(0, 20, 8);
    ASSERT_TRUE(reader);
    // Room for three full rows, so the refusal below comes from the row count and not from the
    // buffer: starting at row 8 of 10, only rows 8 and 9 are left.
    std::vector<std::uint8_t> rows(20 * 3 * 3);
    EXPECT_FALSE(reader->ReadRows(3, 60, rows.data())) << "only two rows are left";
}

// A noisy picture large enough that the decoder reads the file in several chunks.
QByteArray NoisyJpeg(int w, int h) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    // A fixed seed gives the same file on each run. Noise compresses badly, which keeps the file
    // large.
    std::uint32_t state = 12345;
    for (auto& v : rgb) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of this kind of generator repeat after short
        // periods.
        v = std::uint8_t(state >> 24);
    }
    return fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, TJSAMP_420, 95);
}

// Shortens the file between two reads of one row reader, then tries the scaler and a rectangle on
// the same frame. A file that shrinks in use is a read failure on each of these paths, unlike one
// that was short when opened.
TEST(JpegDecoder, FileTruncatedDuringABandedScaleFailsCleanly) {
    const QByteArray jpeg = NoisyJpeg(320, 1024);
    ASSERT_GT(jpeg.size(), 320 * 1024) << "the file must outlast the first read";
    TempRoot root;
    const QString path = root.writeFile("noisy.jpg", jpeg);
    auto decoder = CreateDecoderFromFile(path);
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    ASSERT_TRUE(sequence);
    auto reader = sequence->OpenRows(0, 320, 0);
    ASSERT_TRUE(reader);
    std::vector<std::uint8_t> rows(320 * 3 * 1024);
    // The first 16 rows start the scan, so the cut below hits a decode in progress and not the
    // opening of the reader.
    ASSERT_TRUE(reader->ReadRows(16, 320 * 3, rows.data()));
    ASSERT_TRUE(QFile::resize(path, jpeg.size() / 2));
    // The rest of the scan cannot be read any more: a failure, never rows made up from nothing.
    EXPECT_FALSE(reader->ReadRows(1024 - 16, 320 * 3, rows.data()));
    EXPECT_FALSE(reader->ReadRows(1, 320 * 3, rows.data())) << "a failed reader stays failed";
    auto scaled = ScaleSource(frame, 100, 400, InterpolationMode::Fant);
    std::vector<std::uint8_t> out(100 * 3 * 400);
    EXPECT_FALSE(scaled->CopyPixels(nullptr, 300, out.size(), out.data()));
    // Rows 700 to 709 of 1024 lie well beyond the half of the data that the file still holds.
    const Rect lower{0, 700, 320, 10};
    EXPECT_FALSE(frame->CopyPixels(&lower, 320 * 3, rows.size(), rows.data()));
}

TEST(JpegDecoder, DamagedScanGivesTheSameRowsOnEveryPath) {
    // Garbage in the middle of the entropy-coded data: libjpeg warns and carries on; the
    // scanline path must show the same picture the whole-frame path shows.
    QByteArray jpeg = NoisyJpeg(128, 256);
    // 0xFF 0xDA starts the scan header. The damage goes halfway between it and the end of the
    // file, so the headers stay intact and the rows above it still decode normally.
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(sos, 0);
    // Writes 64 bytes alternating 0xD3 and 0xFF. Inside coded data a 0xFF is followed by a zero
    // byte, so these pairs cannot pass for ordinary data.
    for (qsizetype i = (sos + jpeg.size()) / 2, k = 0; k < 64; ++i, ++k) jpeg[i] = char(k % 2 ? 0xFF : 0xD3);
    TempRoot root;
    auto frame = OpenFrame(root, "damaged.jpg", jpeg);
    ASSERT_TRUE(frame);
    for (int n : {3, 8}) {
        auto scaled = AtScale(frame, n);
        ASSERT_TRUE(scaled);
        const Size s = scaled->GetSize();
        // The picture is damaged, so there is no right answer to compare with. What counts is that
        // the row reader and the rectangle agree with the whole-frame decode.
        const auto whole = fixtures::Pull(*scaled);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(ReadAllRows(*scaled, 0, s.width, 0), whole) << n;
        const Rect lower{1, s.height / 2, s.width - 1, s.height - s.height / 2};
        EXPECT_EQ(fixtures::Pull(*scaled, &lower), Crop(whole, s, 3, lower)) << n;
    }
}

TEST(JpegDecoder, BandedScaleEqualsScalingTheDecodedFrame) {
    const int w = 300, h = 200;
    const auto rgb = fixtures::SmoothPattern(w, h);
    TempRoot root;
    auto frame = OpenFrame(root, "band.jpg", fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, TJSAMP_420, 90));
    ASSERT_TRUE(frame);
    struct Target {
        int w, h;
        InterpolationMode mode;
    };
    // Reductions that pick 3/8, 1/2 and 1/8 stand-ins, one with no stand-in, one with gaps
    // between the rows it needs, and an enlargement.
    const Target targets[] = {{107, 71, InterpolationMode::Fant},
                              {150, 100, InterpolationMode::HighQualityCubic},
                              {38, 25, InterpolationMode::Linear},
                              {290, 199, InterpolationMode::Fant},
                              {30, 20, InterpolationMode::NearestNeighbor},
                              {450, 300, InterpolationMode::Cubic}};
    for (const Target& t : targets) {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h << " mode " << int(t.mode));
        // Repeats by hand the choice expected of ScaleSource: the smallest sufficient reduction,
        // or the frame itself when there is none. For 107x71 that is 3/8, or 113x75; for 290x199
        // even 7/8 is too narrow at 263.
        BitmapSourcePtr input = frame->CreateReduced(t.w, t.h);
        if (!input) input = frame;
        // Decodes that input completely first, so the expected side scales pixels already in
        // memory while the other side gets the JPEG frame itself. The results must match byte for
        // byte.
        const auto decoded = MemoryBitmap::CreateFromSource(input);
        ASSERT_TRUE(decoded);
        auto expected = ScaleSource(decoded, t.w, t.h, t.mode);
        auto banded = ScaleSource(frame, t.w, t.h, t.mode);
        // The whole target, an inner part and the last row alone. For 107x71 the inner part is x =
        // 26, y = 23 and 53x48, so the scaler must also start correctly away from the top.
        const Rect rects[] = {{0, 0, t.w, t.h}, {t.w / 4, t.h / 3, t.w / 2, t.h - t.h / 3}, {0, t.h - 1, t.w, 1}};
        for (const Rect& r : rects) EXPECT_EQ(fixtures::Pull(*banded, &r), fixtures::Pull(*expected, &r));
    }
}

TEST(JpegDecoder, ThreadsDecodingOneFrameEachGetTheWholePicture) {
    const QByteArray jpeg = NoisyJpeg(160, 480);
    TempRoot root;
    auto frame = OpenFrame(root, "shared.jpg", jpeg);
    ASSERT_TRUE(frame);
    auto scaled = ScaleSource(frame, 53, 160, InterpolationMode::Fant);
    // Both expected results are made on one thread before the others start, so a difference later
    // can only come from decoding at the same time.
    const auto expected = fixtures::Pull(*scaled);
    const Rect part{10, 100, 120, 300};
    const auto expectedPart = fixtures::Pull(*frame, &part);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(expectedPart.empty());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 3; ++k) {
                // Odd threads pull the scaled source and even ones a rectangle of the frame under
                // it, so the two kinds of decode overlap on one shared frame.
                if (i % 2 ? fixtures::Pull(*scaled) != expected : fixtures::Pull(*frame, &part) != expectedPart) ++wrong;
            }
        });
    // The joins must come before the counter is read and before the vectors that the threads refer
    // to go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// --- Files that claim more than they hold ---

bool Decodes(BitmapSource& source, const Rect& r) {
    // Reports only whether the copy succeeds and drops the pixels. The buffer has three bytes a
    // pixel, so it suits colour pictures, and it is sized by the rectangle, not by what the file
    // claims.
    std::vector<std::uint8_t> buffer(std::size_t(r.width) * r.height * 3);
    return source.CopyPixels(&r, std::size_t(r.width) * 3, buffer.size(), buffer.data());
}

TEST(JpegBombs, ProgressiveBeyondTheCoefficientBudgetIsRefusedAtEveryScale) {
    const auto rgb = fixtures::SmoothPattern(32, 32);
    // A progressive decode keeps the coefficients of the whole picture between scans. For
    // 12000x12000 in 4:2:0 that is 144 million for luma and 72 million for chroma, or 432 MB at
    // two bytes each, claimed by a file holding 32x32 pixels.
    const QByteArray progressive =
        ClaimSize(fixtures::EncodeJpeg(rgb, 32, 32, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE), 12000, 12000);
    TempRoot root;
    auto frame = OpenFrame(root, "p.jpg", progressive);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), (Size{12000, 12000}));
    EXPECT_FALSE(Decodes(*frame, Rect{0, 0, 16, 16}));
    // 1/8 gives 1500x1500, already more than the 800 asked for. The reduced source is still
    // created; only the decode is refused.
    auto reduced = frame->CreateReduced(800, 800);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->GetSize(), (Size{1500, 1500}));
    EXPECT_FALSE(Decodes(*reduced, Rect{0, 0, 16, 16})) << "a reduced decode needs every coefficient too";
    // The same claim in a baseline file is decoded reduced, one row of blocks at a time; what
    // is missing comes out grey.
    const QByteArray baseline = ClaimSize(fixtures::EncodeJpeg(rgb, 32, 32, TJPF_RGB, TJSAMP_420, 90, 0), 12000, 12000);
    auto plain = OpenFrame(root, "b.jpg", baseline);
    ASSERT_TRUE(plain);
    auto small = plain->CreateReduced(800, 800);
    ASSERT_TRUE(small);
    EXPECT_TRUE(Decodes(*small, Rect{0, 1400, 1500, 100}));
}

// The counterpart of the refusal above: an ordinary progressive picture has to pass the budget and
// come out exact.
TEST(JpegBombs, ProgressiveWithinTheBudgetDecodesAsTurboJpegDoes) {
    const int w = 640, h = 480;
    const auto rgb = fixtures::SmoothPattern(w, h);
    const QByteArray jpeg = fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    TempRoot root;
    auto frame = OpenFrame(root, "ok.jpg", jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(fixtures::Pull(*frame), DecodeWithTurboJpeg(jpeg, Size{w, h}, TJPF_BGR));
}

TEST(JpegBombs, TooManyScansAreRefused) {
    const int w = 256, h = 256;
    const auto rgb = fixtures::SmoothPattern(w, h);
    const QByteArray jpeg = fixtures::EncodeJpeg(rgb, w, h, TJPF_RGB, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    TempRoot root;
    auto frame = OpenFrame(root, "scans.jpg", jpeg);
    ASSERT_TRUE(frame);
    // Shows that the unchanged file decodes, so a refusal below is due to the added scans alone.
    ASSERT_TRUE(Decodes(*frame, Rect{0, 0, w, h}));
    struct Case {
        int repeats;
        bool decodes;
    };
    // The last scan refines every AC coefficient of one component: a few more are still a
    // picture, eighty (ninety scans in all) visit each coefficient too often, thousands
    // exceed the scan count.
    for (const Case c : {Case{2, true}, Case{80, false}, Case{2000, false}}) {
        SCOPED_TRACE(testing::Message() << c.repeats << " more scans");
        const QByteArray many = RepeatLastScan(jpeg, c.repeats);
        ASSERT_FALSE(many.isEmpty());
        auto f = OpenFrame(root, QStringLiteral("scans%1.jpg").arg(c.repeats), many);
        // The file must open even with thousands of scans, because the limit is expected to act
        // when pixels are decoded.
        ASSERT_TRUE(f);
        EXPECT_EQ(Decodes(*f, Rect{0, 0, w, h}), c.decodes);
        // A quarter of 256 is 64, which is scale 2/8. The limit must hold here too, or a reduced
        // decode would be a way round it.
        auto reduced = f->CreateReduced(w / 4, h / 4);
        ASSERT_TRUE(reduced);
        const Size rs = reduced->GetSize();
        EXPECT_EQ(Decodes(*reduced, Rect{0, 0, rs.width, rs.height}), c.decodes);
    }
}

TEST(JpegBombs, AFrameHeaderWithNothingAfterItIsRefused) {
    const QByteArray jpeg = fixtures::EncodeJpeg(fixtures::SmoothPattern(16, 16), 16, 16, TJPF_RGB, TJSAMP_420, 90, 0);
    // Keeps the file only up to the end of its baseline frame header (marker 0xC0), so it has a
    // size but no scan. If no such segment is found it stays empty and the assertion below stops
    // the test.
    QByteArray headerOnly;
    for (const Segment& s : Segments(jpeg))
        if (s.marker == 0xC0) headerOnly = ClaimSize(jpeg.left(s.end), 60000, 60000);
    ASSERT_FALSE(headerOnly.isEmpty());
    TempRoot root;
    auto frame = OpenFrame(root, "h.jpg", headerOnly);
    ASSERT_TRUE(frame);
    // With no scan there is nothing to show, so this is a failure and not a grey picture, unlike a
    // scan that merely ends early.
    EXPECT_FALSE(Decodes(*frame, Rect{0, 0, 8, 8}));
    auto reduced = frame->CreateReduced(100, 100);
    ASSERT_TRUE(reduced);
    EXPECT_FALSE(Decodes(*reduced, Rect{0, 0, 8, 8}));
}

// Rows past the end of a scan's data are grey without being decoded: the bytes are those of
// a decode that goes on to the bottom, for every kind of subsampling, every scale, whether
// the file is cut short or its frame header claims more rows than its data holds.
TEST(JpegDecoder, RowsAfterTheDataEndsAreThoseOfAWholeDecode) {
    const int w = 96, h = 200;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    std::uint32_t state = 777;
    for (auto& v : rgb) {
        state = state * 1664525u + 1013904223u;
        v = std::uint8_t(state >> 24);
    }
    struct Kind {
        const char* name;
        int pixelFormat;
        int subsamp;
    };
    TempRoot root;
    int file = 0;
    for (const Kind k : {Kind{"gray", TJPF_GRAY, TJSAMP_GRAY}, Kind{"420", TJPF_RGB, TJSAMP_420},
                         Kind{"422", TJPF_RGB, TJSAMP_422}, Kind{"440", TJPF_RGB, TJSAMP_440}}) {
        std::vector<std::uint8_t> pixels = rgb;
        // Grey needs one byte a pixel, so the first 96 * 200 bytes of the noise serve as its
        // samples.
        if (k.pixelFormat == TJPF_GRAY) pixels.resize(std::size_t(w) * h);
        const QByteArray jpeg = fixtures::EncodeJpeg(pixels, w, h, k.pixelFormat, k.subsamp, 90);
        ASSERT_FALSE(jpeg.isEmpty());
        // A tenth and a half of the file, and the complete file claiming 1000 rows while its data
        // holds 200. In the last one, four fifths of the picture come after the data ends.
        const QByteArray variants[] = {jpeg.left(jpeg.size() / 10), jpeg.left(jpeg.size() / 2),
                                       ClaimSize(jpeg, w, 1000)};
        for (const QByteArray& bytes : variants) {
            auto frame = OpenFrame(root, QStringLiteral("e%1.jpg").arg(file++), bytes);
            ASSERT_TRUE(frame);
            const int tjFormat = k.pixelFormat == TJPF_GRAY ? TJPF_GRAY : TJPF_BGR;
            for (const int n : {8, 3, 1}) {
                SCOPED_TRACE(testing::Message() << k.name << " of " << bytes.size() << " bytes at " << n << "/8");
                auto source = AtScale(frame, n);
                ASSERT_TRUE(source);
                const Size size = source->GetSize();
                const auto reference = DecodeWithTurboJpeg(bytes, size, tjFormat);
                ASSERT_FALSE(reference.empty());
                // Reads from the top through the point where the data ends, so the change from
                // decoded rows to grey ones falls inside the sequence.
                EXPECT_EQ(ReadAllRows(*source, 0, size.width, 0), reference);
                // A rectangle in the grey part, reached by skipping.
                const Rect low{size.width / 3, size.height * 3 / 4, size.width / 2, size.height / 4};
                const int bytesPerPixel = tjPixelSize[tjFormat];
                std::vector<std::uint8_t> expected;
                // Cuts the expected rectangle from the reference. For the 1000-row claim at full
                // size it is x = 32, y = 750 and 48x250, far below the 200 rows that have data.
                for (int y = low.y; y < low.y + low.height; ++y) {
                    const auto* row = &reference[(std::size_t(y) * size.width + low.x) * bytesPerPixel];
                    expected.insert(expected.end(), row, row + std::size_t(low.width) * bytesPerPixel);
                }
                EXPECT_EQ(fixtures::Pull(*source, &low), expected);
            }
        }
    }
}

}  // namespace
