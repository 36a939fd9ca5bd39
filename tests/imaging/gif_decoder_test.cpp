#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/gif_decoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

int WriteToArray(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

struct GifFrameSpec {
    int left, top, width, height;
    int transparent;  // -1: none
    int disposal;
    int delay;
    bool interlaced;
    int (*index)(int x, int y);
};

const GifColorType kColors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

QByteArray EncodeGif(int screenW, int screenH, const std::vector<GifFrameSpec>& frames) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToArray, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(4, kColors);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map);
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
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
    return out;
}

const std::vector<GifFrameSpec> kFrames = {
    {1, 1, 4, 3, 0, 2, 20, false, [](int x, int y) { return (x + y) % 4; }},
    {0, 0, 2, 5, -1, 0, 50, true, [](int, int y) { return 1 + y % 3; }},
    {4, 3, 2, 2, -1, 0, 0, false, [](int, int) { return 2; }},
};

// The expected composition of frame `n` of kFrames on the 6 x 5 screen: colour index or -1 (transparent).
int Expected(int n, int sx, int sy) {
    auto in = [&](const GifFrameSpec& f) {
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
    std::vector<GifFrameSpec> placed = kFrames;
    for (GifFrameSpec& f : placed) f.left += 20000, f.top += 30000;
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

}  // namespace
