// Large baseline JPEGs are decoded in pieces on several threads, cut at restart markers or, in
// files without them, where a pass over the Huffman codes found each row of MCUs to start;
// every row must be the row one pass over the file gives, at every scale, for every kind of
// sampling, and for damaged data as well.
#include "decoder_fixtures.h"
#include "jpeg_scan_edits.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/jpeg_piece_rows.h"
#include "platform/imaging/thread_split.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

using namespace imaging;

namespace {

struct Encoding {
    int components = 3;  // 1 gray, 3 YCbCr, 4 CMYK
    int h = 1, v = 1;    // the first component's sampling factors
    int interval = 0;    // MCUs between restart markers; 0: one row of MCUs; -1: none
    bool progressive = false;
    bool optimized = false;  // Huffman tables of the codes used only
};

// A busy picture (plenty of 0xFF bytes in its data), encoded by libjpeg with restart markers.
QByteArray EncodeWithRestarts(int width, int height, const Encoding& e) {
    const std::vector<std::uint8_t> pixels = fixtures::Pattern(width, height, e.components);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = e.components;
    cinfo.in_color_space = e.components == 1 ? JCS_GRAYSCALE : e.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.comp_info[0].h_samp_factor = e.h;
    cinfo.comp_info[0].v_samp_factor = e.v;
    if (e.interval > 0) cinfo.restart_interval = unsigned(e.interval);
    else if (e.interval == 0) cinfo.restart_in_rows = 1;
    cinfo.optimize_coding = e.optimized ? TRUE : FALSE;
    if (e.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t row = std::size_t(width) * std::size_t(e.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = const_cast<JSAMPROW>(pixels.data() + row * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// Large enough (over 2 megapixels) to be cut; neither side a multiple of an MCU.
constexpr int kWidth = 1737;
constexpr int kHeight = 1213;

JpegHeader HeaderOf(int width, int height, int components, bool progressive = false) {
    JpegHeader h;
    h.width = width;
    h.height = height;
    h.components = components;
    h.progressive = progressive;
    return h;
}

std::shared_ptr<const JpegPieceLayout> LayoutOf(TempRoot& root, const QByteArray& jpeg, const JpegHeader& header) {
    const QString path = root.writeFile("layout.jpg", jpeg);
    return ReadJpegPieceLayout(FileRange::Whole(FileStream::Open(path)), header);
}

// The frame at scale n/8: the reduced source CreateReduced picks (the frame itself at 8/8).
BitmapSourcePtr AtScale(const BitmapFramePtr& frame, int n) {
    if (n == 8) return frame;
    const Size full = frame->GetSize();
    return frame->CreateReduced((full.width * n + 7) / 8, (full.height * n + 7) / 8);
}

std::vector<std::uint8_t> WholeFrame(BitmapSource& source) {
    const Size s = source.GetSize();
    const std::size_t stride = std::size_t(s.width) * std::size_t(BitsPerPixel(source.GetPixelFormat()) / 8);
    std::vector<std::uint8_t> out(stride * std::size_t(s.height));
    if (!source.CopyPixels(nullptr, stride, out.size(), out.data())) return {};
    return out;
}

// Columns [x, x + width) from `firstRow` through a row reader, in uneven runs.
std::vector<std::uint8_t> Rows(BitmapSource& source, int x, int width, int firstRow) {
    auto* sequence = dynamic_cast<RowSequence*>(&source);
    auto reader = sequence ? sequence->OpenRows(x, width, firstRow) : nullptr;
    if (!reader) return {};
    const std::size_t row = std::size_t(width) * std::size_t(BitsPerPixel(source.GetPixelFormat()) / 8);
    const int height = source.GetSize().height;
    std::vector<std::uint8_t> out(row * std::size_t(height - firstRow));
    const int runs[] = {1, 7, 40, 3, 150};
    for (int y = firstRow, i = 0; y < height; ++i) {
        const int n = std::min(runs[i % 5], height - y);
        if (!reader->ReadRows(n, row, out.data() + std::size_t(y - firstRow) * row)) return {};
        y += n;
    }
    return out;
}

// What the decoder gives at scale n/8 with `threads` threads: the whole frame, and a window of
// columns from a row in the middle.
struct Decoded {
    std::vector<std::uint8_t> whole;
    std::vector<std::uint8_t> window;
};

Decoded DecodeWith(int threads, const QString& path, int n) {
    SetSplitThreadLimit(threads);
    Decoded d;
    auto decoder = CreateDecoderFromFile(path);
    BitmapFramePtr frame = decoder ? decoder->GetFrame(0) : nullptr;
    BitmapSourcePtr source = frame ? AtScale(frame, n) : nullptr;
    if (source) {
        const Size s = source->GetSize();
        d.whole = WholeFrame(*source);
        d.window = Rows(*source, s.width / 3, s.width / 2, s.height * 2 / 5);
    }
    SetSplitThreadLimit(0);
    return d;
}

class ThreadLimitReset : public ::testing::Test {
protected:
    void TearDown() override { SetSplitThreadLimit(0); }
};

struct RestartCase {
    const char* name;
    Encoding encoding;
};

class JpegRestarts : public ::testing::TestWithParam<RestartCase> {};

TEST_P(JpegRestarts, PiecesGiveTheRowsOfOnePassAtEveryScale) {
    const RestartCase& c = GetParam();
    const QByteArray jpeg = EncodeWithRestarts(kWidth, kHeight, c.encoding);
    TempRoot root;
    const QString path = root.writeFile("restarts.jpg", jpeg);
    const JpegHeader header = HeaderOf(kWidth, kHeight, c.encoding.components);
    ASSERT_TRUE(LayoutOf(root, jpeg, header)) << "the file cannot be cut";
    // A layout is one reader's: the pass over the Huffman codes ends with its reader.
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(OpenJpegPieceRows(LayoutOf(root, jpeg, header), header, n, 0, (kWidth * n + 7) / 8, 0, 4));
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(testing::Message() << "scale " << n << "/8");
        const Decoded onePass = DecodeWith(1, path, n);
        const Decoded pieces = DecodeWith(4, path, n);
        ASSERT_FALSE(onePass.whole.empty());
        ASSERT_FALSE(onePass.window.empty());
        EXPECT_TRUE(pieces.whole == onePass.whole);
        EXPECT_TRUE(pieces.window == onePass.window);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegRestarts,
    // Chroma of half height is upsampled vertically at full size (4:2:0) or at every scale
    // (4:4:0); 4:2:2 only across.
    ::testing::Values(RestartCase{"ycc420_each_row", {3, 2, 2, 0}}, RestartCase{"ycc420_every_mcu", {3, 2, 2, 1}},
                      // 109 MCUs a row: a cut only every 7 rows of MCUs.
                      RestartCase{"ycc420_uneven_interval", {3, 2, 2, 7}}, RestartCase{"ycc422", {3, 2, 1, 5}},
                      RestartCase{"ycc440", {3, 1, 2, 0}}, RestartCase{"ycc440_uneven_interval", {3, 1, 2, 13}},
                      RestartCase{"ycc444", {3, 1, 1, 3}}, RestartCase{"gray", {1, 1, 1, 11}},
                      RestartCase{"cmyk", {4, 1, 1, 0}},
                      // No restart markers: the entry points of the Huffman pass.
                      RestartCase{"ycc420_unmarked", {3, 2, 2, -1}}, RestartCase{"ycc422_unmarked", {3, 2, 1, -1}},
                      RestartCase{"ycc440_unmarked", {3, 1, 2, -1}}, RestartCase{"ycc444_unmarked", {3, 1, 1, -1}},
                      RestartCase{"gray_unmarked", {1, 1, 1, -1}}, RestartCase{"cmyk_unmarked", {4, 1, 1, -1}},
                      // Optimised tables lack the DC categories the file never uses.
                      RestartCase{"ycc420_unmarked_optimized", {3, 2, 2, -1, false, true}},
                      RestartCase{"gray_unmarked_optimized", {1, 1, 1, -1, false, true}}),
    [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// Offsets of the restart markers in a file's scan.
std::vector<qsizetype> RestartMarkers(const QByteArray& jpeg) {
    std::vector<qsizetype> at;
    for (const jpeg_edits::Segment& s : jpeg_edits::Segments(jpeg)) {
        if (s.marker != 0xDA) continue;
        for (qsizetype i = s.start + 2; i + 1 < s.end; ++i)
            if (std::uint8_t(jpeg[i]) == 0xFF && std::uint8_t(jpeg[i + 1]) >= 0xD0 && std::uint8_t(jpeg[i + 1]) <= 0xD7)
                at.push_back(i);
    }
    return at;
}

TEST_F(ThreadLimitReset, DamagedDataBetweenIntactMarkersGivesTheRowsOfOnePass) {
    QByteArray jpeg = EncodeWithRestarts(kWidth, kHeight, {3, 2, 2, 0});
    const std::vector<qsizetype> markers = RestartMarkers(jpeg);
    ASSERT_GT(markers.size(), 50u);
    // Garbage in the middle of a few intervals, the markers around them untouched.
    for (const std::size_t k : {std::size_t(10), markers.size() / 2, markers.size() - 3}) {
        for (qsizetype i = markers[k] + 8; i < markers[k] + 40; ++i)
            if (std::uint8_t(jpeg[i - 1]) != 0xFF && std::uint8_t(jpeg[i]) != 0xFF) jpeg[i] = char(0x5A ^ (i & 0x3F));
    }
    TempRoot root;
    const QString path = root.writeFile("damaged.jpg", jpeg);
    ASSERT_TRUE(LayoutOf(root, jpeg, HeaderOf(kWidth, kHeight, 3)));
    for (const int n : {3, 8}) {
        SCOPED_TRACE(testing::Message() << "scale " << n << "/8");
        const Decoded onePass = DecodeWith(1, path, n);
        ASSERT_FALSE(onePass.whole.empty());
        EXPECT_TRUE(DecodeWith(4, path, n).whole == onePass.whole);
    }
}

TEST_F(ThreadLimitReset, DataAfterTheEndOfThePictureIsLeftAlone) {
    const QByteArray picture = EncodeWithRestarts(kWidth, kHeight, {3, 2, 2, 0});
    // Some cameras append a second picture after the first one's EOI.
    const QByteArray jpeg = picture + EncodeWithRestarts(64, 48, {3, 1, 1, 0});
    TempRoot root;
    const QString path = root.writeFile("appended.jpg", jpeg);
    const auto layout = LayoutOf(root, jpeg, HeaderOf(kWidth, kHeight, 3));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->scanEnd, std::size_t(picture.size() - 2));
    const Decoded onePass = DecodeWith(1, path, 3);
    ASSERT_FALSE(onePass.whole.empty());
    EXPECT_TRUE(DecodeWith(4, path, 3).whole == onePass.whole);
}

// Without restart markers, damage stops the pass over the Huffman codes partway: the rows above
// it still come from pieces, the rest from one pass, and together they are one pass's rows.
TEST_F(ThreadLimitReset, DamagedOrCutFilesWithoutMarkersGiveTheRowsOfOnePass) {
    const QByteArray good = EncodeWithRestarts(kWidth, kHeight, {3, 2, 2, -1});
    QByteArray damaged = good;
    for (qsizetype i = good.size() * 3 / 5; i < good.size() * 3 / 5 + 64; ++i)
        if (std::uint8_t(damaged[i - 1]) != 0xFF && std::uint8_t(damaged[i]) != 0xFF) damaged[i] = char(0xFE ^ (i & 0x3F));
    QByteArray marker = good;  // a stray marker in the middle of the data
    marker[good.size() / 2] = char(0xFF);
    marker[good.size() / 2 + 1] = char(0xD3);
    const struct {
        const char* name;
        QByteArray jpeg;
    } cases[] = {{"damaged", damaged}, {"stray marker", marker}, {"cut", good.left(good.size() * 2 / 3)},
                 {"no EOI", good.left(good.size() - 2)}};
    TempRoot root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.writeFile(QString::fromLatin1(c.name) + ".jpg", c.jpeg);
        for (const int n : {3, 8}) {
            SCOPED_TRACE(testing::Message() << "scale " << n << "/8");
            const Decoded onePass = DecodeWith(1, path, n);
            ASSERT_FALSE(onePass.whole.empty());
            const Decoded pieces = DecodeWith(4, path, n);
            EXPECT_TRUE(pieces.whole == onePass.whole);
            EXPECT_TRUE(pieces.window == onePass.window);
        }
    }
}

// Files whose restart markers do not say exactly where every interval starts keep the
// ordinary pass.
TEST(JpegPieceLayout, FilesThatCannotBeCutSafelyAreLeftToOnePass) {
    const QByteArray good = EncodeWithRestarts(kWidth, kHeight, {3, 2, 2, 0});
    const std::vector<qsizetype> markers = RestartMarkers(good);
    ASSERT_GT(markers.size(), 10u);
    QByteArray swapped = good;
    std::swap(swapped[markers[3] + 1], swapped[markers[4] + 1]);
    QByteArray lost = good;
    lost.remove(markers[5], 2);
    QByteArray extra = good;  // one marker more than the picture has intervals, in sequence
    extra.insert(extra.size() - 2, QByteArray("\xFF") + char(0xD0 + int(markers.size() % 8)) + QByteArray("\x12\x34"));
    QByteArray filled = good;
    filled.insert(markers[6], char(0xFF));  // a fill byte before a marker
    struct Case {
        const char* name;
        QByteArray jpeg;
        JpegHeader header;
    } cases[] = {
        {"markers out of sequence", swapped, HeaderOf(kWidth, kHeight, 3)},
        {"a marker missing", lost, HeaderOf(kWidth, kHeight, 3)},
        {"a marker too many", extra, HeaderOf(kWidth, kHeight, 3)},
        {"a fill byte", filled, HeaderOf(kWidth, kHeight, 3)},
        {"cut inside the scan", good.left(good.size() / 2), HeaderOf(kWidth, kHeight, 3)},
        {"no EOI", good.left(good.size() - 2), HeaderOf(kWidth, kHeight, 3)},
        {"progressive", EncodeWithRestarts(kWidth, kHeight, {3, 2, 2, 0, true}), HeaderOf(kWidth, kHeight, 3, true)},
        // One interval covers more than half the picture: nowhere to cut but the start.
        {"one cut", EncodeWithRestarts(kWidth, kHeight, {3, 2, 2, 109 * 40}), HeaderOf(kWidth, kHeight, 3)},
    };
    TempRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.isEmpty());
        EXPECT_FALSE(LayoutOf(root, c.jpeg, c.header));
    }
    EXPECT_TRUE(LayoutOf(root, good, HeaderOf(kWidth, kHeight, 3)));
}

TEST(JpegRestartRows, ReadersSkippingAheadOrDroppedHalfwayEndCleanly) {
    const QByteArray jpeg = EncodeWithRestarts(kWidth, kHeight, {3, 1, 1, 0});
    TempRoot root;
    const JpegHeader header = HeaderOf(kWidth, kHeight, 3);
    const auto layout = LayoutOf(root, jpeg, header);
    ASSERT_TRUE(layout);
    const std::size_t row = std::size_t(kWidth) * 3;
    std::vector<std::uint8_t> all(row * kHeight), tail(row * 10);
    {
        auto reader = OpenJpegPieceRows(layout, header, 8, 0, kWidth, 0, 4);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->ReadRows(kHeight, row, all.data()));
        EXPECT_FALSE(reader->ReadRows(1, row, tail.data()));  // past the last row
    }
    {
        auto reader = OpenJpegPieceRows(layout, header, 8, 0, kWidth, 0, 4);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->SkipRows(kHeight - 10));
        ASSERT_TRUE(reader->ReadRows(10, row, tail.data()));
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.end() - std::ptrdiff_t(tail.size())));
    }
    for (int i = 0; i < 5; ++i) {
        // Helpers are decoding ahead when the reader goes.
        auto reader = OpenJpegPieceRows(layout, header, 8, 0, kWidth, 0, 4);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->ReadRows(3, row, tail.data()));
    }
}

}  // namespace
