#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/gif_decoder.h"
#include "platform/imaging/gif_raster_lines.h"
#include "platform/imaging/scaler.h"
#include "platform/imaging/scaler_rows.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <tuple>

using namespace imaging;

namespace {

int WriteToArray(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

struct GifFrameRecipe {
    int left, top, width, height;
    int transparent;  // -1: none
    int disposal;
    int delay;
    bool interlaced;
    int (*index)(int x, int y);
    bool localPalette = false;  // a table of its own (kLocalColors) instead of the screen's
};

const GifColorType kColors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const GifColorType kLocalColors[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};

QByteArray EncodeGif(int screenW, int screenH, const std::vector<GifFrameRecipe>& frames) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToArray, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(4, kColors);
    ColorMapObject* localMap = GifMakeMapObject(4, kLocalColors);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map);
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, f.localPalette ? localMap : nullptr);
        std::vector<int> order;
        if (f.interlaced) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        std::vector<GifPixelType> line(std::size_t(f.width));
        for (int y : order) {
            for (int x = 0; x < f.width; ++x) line[std::size_t(x)] = GifPixelType(f.index(x, y));
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    GifFreeMapObject(localMap);
    return out;
}

const std::vector<GifFrameRecipe> kFrames = {
    {1, 1, 4, 3, 0, 2, 20, false, [](int x, int y) { return (x + y) % 4; }},
    {0, 0, 2, 5, -1, 0, 50, true, [](int, int y) { return 1 + y % 3; }},
    {4, 3, 2, 2, -1, 0, 0, false, [](int, int) { return 2; }},
};

// The expected composition of frame `n` of kFrames on the 6 x 5 screen: colour index or -1 (transparent).
int Expected(int n, int sx, int sy) {
    auto in = [&](const GifFrameRecipe& f) {
        return sx >= f.left && sx < f.left + f.width && sy >= f.top && sy < f.top + f.height;
    };
    if (n == 0) {
        if (!in(kFrames[0])) return -1;
        const int i = kFrames[0].index(sx - 1, sy - 1);
        return i == 0 ? -1 : i;
    }
    // Frame 0 is disposed to background, frames 1 and 2 stay.
    if (in(kFrames[1])) return kFrames[1].index(sx, sy);
    if (n == 2 && in(kFrames[2])) return 2;
    return -1;
}

void CheckComposition(int n, const std::vector<std::uint8_t>& pixels) {
    ASSERT_EQ(pixels.size(), 6u * 5 * 4);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * 6 + x) * 4];
            const int e = Expected(n, x, y);
            SCOPED_TRACE(testing::Message() << "frame " << n << " at " << x << "," << y);
            if (e < 0) {
                ASSERT_EQ(p[3], 0);
                continue;
            }
            ASSERT_EQ(p[3], 255);
            ASSERT_EQ(p[0], kColors[e].Blue);
            ASSERT_EQ(p[1], kColors[e].Green);
            ASSERT_EQ(p[2], kColors[e].Red);
        }
}

TEST(GifDecoder, FramesAreComposedAtScreenSize) {
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("anim.gif", EncodeGif(6, 5, kFrames)));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetContainerFormat(), ContainerFormat::Gif);
    ASSERT_EQ(decoder->GetFrameCount(), 3);
    for (int n = 0; n < 3; ++n) {
        auto frame = decoder->GetFrame(n);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetSize(), (Size{6, 5}));
        ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::BGRA32);
        CheckComposition(n, fixtures::Pull(*frame));
    }
    EXPECT_FALSE(decoder->GetFrame(3));

    auto gif = std::dynamic_pointer_cast<GifDecoder>(decoder);
    ASSERT_TRUE(gif);
    const int delays[] = {20, 50, 0};
    for (int n = 0; n < 3; ++n) {
        const GifFrameInfo* info = gif->GetFrameInfo(n);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->delayCentiseconds, delays[n]);
        EXPECT_EQ(info->rect.x, kFrames[std::size_t(n)].left);
        EXPECT_EQ(info->rect.height, kFrames[std::size_t(n)].height);
        EXPECT_EQ(info->disposal, kFrames[std::size_t(n)].disposal);
    }
    // All frames in one pass give the same pictures.
    int seen = 0;
    EXPECT_TRUE(gif->DecodeComposedFrames([&](int n, const MemoryBitmapPtr& canvas) {
        EXPECT_EQ(n, seen++);
        CheckComposition(n, fixtures::Pull(*canvas));
        return true;
    }));
    EXPECT_EQ(seen, 3);
}

TEST(GifDecoder, CutFileKeepsTheFramesItHas) {
    const QByteArray gif = EncodeGif(6, 5, kFrames);
    TempRoot root;
    // Cut inside the last frame's data: the first frames still decode.
    auto decoder = CreateDecoderFromFile(root.writeFile("cut.gif", gif.left(gif.size() - 6)));
    ASSERT_TRUE(decoder);
    ASSERT_GE(decoder->GetFrameCount(), 2);
    CheckComposition(0, fixtures::Pull(*decoder->GetFrame(0)));
    // Only the header and screen: no frame at all.
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("head.gif", gif.left(13 + 12))));
}

// A screen past the pixel limit is cut to what the frames cover: the same frames placed deep
// inside a giant screen compose exactly as on their own small screen, a frame far away from
// them is clipped away instead of forcing a giant canvas, and a first frame past the limit
// has no picture.
TEST(GifDecoder, AGiantScreenIsCutToWhatTheFramesCover) {
    std::vector<GifFrameRecipe> placed = kFrames;
    for (GifFrameRecipe& f : placed) f.left += 20000, f.top += 30000;
    placed.push_back({65000, 65000, 1, 1, -1, 0, 0, false, [](int, int) { return 3; }});
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("giant.gif", EncodeGif(65535, 65535, placed)));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->GetFrameCount(), 4);
    for (int n = 0; n < 4; ++n) {
        auto frame = decoder->GetFrame(n);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetSize(), (Size{6, 5}));
        CheckComposition(std::min(n, 2), fixtures::Pull(*frame));
    }
    // A screen within the limit keeps its size around a small frame.
    auto small = CreateDecoderFromFile(root.writeFile("small.gif", EncodeGif(300, 200, {kFrames[2]})));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetFrame(0)->GetSize(), (Size{300, 200}));
    // One frame that claims 65535 x 65535 on a screen as large.
    QByteArray huge = EncodeGif(65535, 65535, {kFrames[2]});
    const qsizetype at = huge.indexOf(',', 13 + 12);
    ASSERT_GT(at, 0);
    huge.replace(at + 1, 8, QByteArray("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8));
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("huge.gif", huge)));
}

// The first frame is read row by row without composing a canvas: whether pulled whole, read
// in sequence from any row and column window, or scaled in bands, it must give exactly the
// bytes of the composed first frame, margins, transparency and cut rasters included.
int Noise(int x, int y) { return int(((std::uint32_t(x) * 2654435761u) ^ (std::uint32_t(y) * 40503u)) >> 13) & 3; }

TEST(GifDecoder, FirstFrameRowsMatchTheComposedFrame) {
    const GifFrameRecipe whole{0, 0, 61, 47, -1, 0, 0, false, Noise};
    const GifFrameRecipe interlaced{0, 0, 61, 47, -1, 0, 0, true, Noise};
    const GifFrameRecipe inset{9, 5, 37, 29, 2, 0, 0, false, Noise};
    const GifFrameRecipe insetInterlaced{9, 5, 37, 29, 0, 0, 0, true, Noise};
    const GifFrameRecipe local{3, 11, 50, 20, 1, 0, 0, false, Noise, true};
    const GifFrameRecipe overhang{40, 30, 40, 30, -1, 0, 0, true, Noise};  // past the screen's edges
    const GifFrameRecipe large{0, 0, 400, 300, -1, 0, 0, false, Noise};  // past a full code table
    const GifFrameRecipe largeInterlaced{0, 0, 400, 300, 3, 0, 0, true, Noise};
    struct Case {
        const char* name;
        int screenWidth, screenHeight;
        std::vector<GifFrameRecipe> frames;
        int cutBytes;     // bytes taken off the end of the file
        int damagedByte;  // per mille of the file where one byte is flipped; 0 for none
    } cases[] = {
        {"whole", 61, 47, {whole}, 0, 0},
        {"interlaced", 61, 47, {interlaced}, 0, 0},
        {"inset transparent", 61, 47, {inset}, 0, 0},
        {"inset interlaced transparent", 61, 47, {insetInterlaced}, 0, 0},
        {"local palette", 61, 47, {local}, 0, 0},
        {"overhanging", 61, 47, {overhang}, 0, 0},
        {"animation", 61, 47, {inset, whole, interlaced}, 0, 0},
        {"large", 400, 300, {large}, 0, 0},
        {"large interlaced", 400, 300, {largeInterlaced}, 0, 0},
        {"cut", 61, 47, {whole}, 300, 0},
        {"cut interlaced", 61, 47, {interlaced}, 300, 0},
        {"cut inset", 61, 47, {inset}, 120, 0},
        {"cut just before the end", 400, 300, {large}, 2, 0},
        {"damaged early", 400, 300, {large}, 0, 300},
        {"damaged late", 400, 300, {large}, 0, 800},
        {"damaged interlaced", 400, 300, {largeInterlaced}, 0, 500},
    };
    TempRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.screenWidth, h = c.screenHeight;
        QByteArray bytes = EncodeGif(w, h, c.frames);
        bytes.chop(c.cutBytes);
        if (c.damagedByte > 0) bytes[qsizetype(bytes.size()) * c.damagedByte / 1000] ^= char(0x5A);
        auto decoder = std::dynamic_pointer_cast<GifDecoder>(
            CreateDecoderFromFile(root.writeFile(QString("%1.gif").arg(c.name), bytes)));
        ASSERT_TRUE(decoder);
        std::vector<std::uint8_t> composed;
        ASSERT_TRUE(decoder->DecodeComposedFrames([&](int, const MemoryBitmapPtr& canvas) {
            composed = fixtures::Pull(*canvas);
            return false;
        }));
        ASSERT_EQ(composed.size(), std::size_t(w) * h * 4);
        if (c.cutBytes > 0) {
            // The cut really loses rows: they are transparent in the composed frame.
            const std::vector<std::uint8_t> lastRow(composed.end() - w * 4, composed.end());
            EXPECT_EQ(lastRow, std::vector<std::uint8_t>(std::size_t(w) * 4, 0));
        }

        const BitmapFramePtr frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame);
        EXPECT_EQ(fixtures::Pull(*frame), composed);
        const Rect window{7, 13, 40, 30};
        std::vector<std::uint8_t> expected;
        for (int y = window.y; y < window.y + window.height; ++y) {
            const auto row = composed.begin() + (std::ptrdiff_t(y) * w + window.x) * 4;
            expected.insert(expected.end(), row, row + window.width * 4);
        }
        EXPECT_EQ(fixtures::Pull(*frame, &window), expected);

        // In sequence: a skip, then rows in uneven runs.
        auto* sequence = dynamic_cast<RowSequence*>(frame.get());
        ASSERT_TRUE(sequence);
        std::unique_ptr<RowReader> reader = sequence->OpenRows(window.x, window.width, 3);
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->SkipRows(window.y - 3));
        std::vector<std::uint8_t> read(expected.size());
        const std::size_t stride = std::size_t(window.width) * 4;
        ASSERT_TRUE(reader->ReadRows(1, stride, read.data()));
        ASSERT_TRUE(reader->ReadRows(window.height - 1, stride, read.data() + stride));
        EXPECT_EQ(read, expected);
        const int rowsLeft = h - window.y - window.height;
        EXPECT_FALSE(reader->ReadRows(rowsLeft + 1, stride, nullptr));  // past the last row: refused before writing

        // The banded scaler reads the rows in sequence; the result is that of the composed frame.
        auto memory = MemoryBitmap::CreateFromMemory(w, h, PixelFormat::BGRA32, std::size_t(w) * 4, composed.data());
        const std::vector<std::uint8_t> scaledComposed =
            fixtures::Pull(*ScaleSource(memory, 23, 17, InterpolationMode::Fant));
        ASSERT_FALSE(scaledComposed.empty());
        EXPECT_EQ(fixtures::Pull(*ScaleSource(frame, 23, 17, InterpolationMode::Fant)), scaledComposed);
    }
}

// Our LZW decoder reads every clean raster itself, clear codes and 12-bit codes included, and
// hands a damaged one to giflib; the rows are giflib's either way.
TEST(GifDecoder, CleanRastersAreDecodedWithoutGiflib) {
    const GifFrameRecipe large{0, 0, 400, 300, -1, 0, 0, false, Noise};
    const QByteArray clean = EncodeGif(400, 300, {large});
    QByteArray damaged = clean;
    damaged[damaged.size() / 2] ^= char(0x5A);
    TempRoot root;
    for (const auto& [name, bytes, taken] : {std::tuple{"clean", clean, false}, std::tuple{"damaged", damaged, true}}) {
        SCOPED_TRACE(name);
        const FileRange range = FileRange::Whole(FileStream::Open(root.writeFile(QString("%1.gif").arg(name), bytes)));
        ASSERT_TRUE(range.stream);
        GifPass ours(range), theirs(range);
        ASSERT_TRUE(ours.Open() && theirs.Open());
        ASSERT_EQ(ours.NextImage(), GifPass::Step::Image);
        ASSERT_EQ(theirs.NextImage(), GifPass::Step::Image);
        GifRasterLines lines(range, ours);
        std::vector<GifByteType> mine(400), giflib(400);
        for (int row = 0; row < 300; ++row) {
            const bool expected = DGifGetLine(theirs.Gif(), giflib.data(), 400) == GIF_OK;
            ASSERT_EQ(lines.Next(mine.data()), expected) << "row " << row;
            if (!expected) break;
            ASSERT_EQ(mine, giflib) << "row " << row;
        }
        EXPECT_EQ(lines.TakenOverByGiflib(), taken);
    }
}

}  // namespace
