// The decoded frames of an animation: each one fully composed (disposal of the frame before
// applied) and laid over the canvas colour where the GIF or WebP is transparent.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app_config.h"
#include "image/obj_image.h"
#include "support/temp_root.h"
#include "view_render/animation_gif_writer.h"
#include "view_render/animation_webp_writer.h"
#include "view_render/async_load_animation.h"
#include "view_render/message_window.h"
#include "support/gui_app.h"

#include <string>

namespace {

// The order here is the palette order: a GIF frame with index 0 is red, 1 green, 2 blue and 3
// white, and Describe turns the same four into R, G, B and W.
const QRgb kRed = qRgb(220, 10, 10), kGreen = qRgb(10, 200, 10), kBlue = qRgb(10, 10, 230);
const QRgb kWhite = qRgb(255, 255, 255);
const std::vector<QRgb> kPalette = {kRed, kGreen, kBlue, kWhite};
// The canvas differs from all four palette colours, so a pixel that lets it through cannot be
// taken for a painted one.
const QColor kCanvas(40, 90, 140);
const QRgb C = kCanvas.rgb();

// Receives the frames as the animation pre-renderer would.
class FrameSink : public FCMessageWindow {
public:
    // wParam carries the address of the task itself, so the frames are taken while the message is
    // handled. Other messages are ignored.
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam) override {
        if (message == CAsyncLoadAnimation::MSG_FRAMES_LOADED)
            frames = reinterpret_cast<const CAsyncLoadAnimation*>(wParam)->Frames();
        return 0;
    }
    AnimationFrames frames;
};

// Writes one letter for each pixel and a slash after each row, so a red 4 x 2 frame reads
// RRRR/RRRR/. A colour that is neither in the palette nor the canvas becomes a question mark,
// which makes a blended or misread pixel fail the comparison instead of passing as its nearest
// neighbour.
std::string Describe(const FCObjImage& image) {
    std::string out;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const std::uint8_t* p = image.GetBits(x, y);
            // The bytes lie blue, green, red, hence the reversed indices. qRgb sets the alpha to
            // opaque, as it is in the constants, so whole values can be compared.
            const QRgb c = qRgb(p[2], p[1], p[0]);
            out += c == kRed ? 'R' : c == kGreen ? 'G' : c == kBlue ? 'B' : c == kWhite ? 'W' : c == C ? '.' : '?';
        }
        out += '/';
    }
    return out;
}

class AnimationFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
    }
    TempRoot root;
};

}  // namespace

TEST_F(AnimationFramesTest, FramesAreComposedOverTheCanvasColour) {
    struct Case {
        const char* name;
        std::vector<TestGifFrame> frames;
        std::vector<std::string> expected;  // rows of each frame: R G B W, '.' for the canvas
    };
    TestGifFrame holey = SolidGifFrame(0, 0, 4, 2, 0);
    // Index 3 is white in the palette. A decoder that ignored the transparent index would give
    // RWRW in the first row where R.R. is expected.
    holey.indices = {0, 3, 0, 3, 3, 0, 3, 0};
    holey.transparent = 3;
    // The arguments after the rectangle are colour index, delay and disposal. In the second case
    // blue covers columns 1 and 2 of a red screen with disposal 2, so before the third frame both
    // columns turn to canvas; green at (0, 0) then gives G..R/R..R/. In the last case disposal 3
    // must bring back the cleared canvas, not the red of frame 0, because that frame's own
    // disposal 2 came first.
    const Case cases[] = {
        {"transparent pixels show the canvas",
         {holey, SolidGifFrame(1, 1, 2, 1, 1)},
         {"R.R./.R.R/", "R.R./.GGR/"}},
        {"disposal 2 clears the frame's rectangle to the canvas",
         {SolidGifFrame(0, 0, 4, 2, 0), SolidGifFrame(1, 0, 2, 2, 2, 0, 2), SolidGifFrame(0, 0, 1, 1, 1)},
         {"RRRR/RRRR/", "RBBR/RBBR/", "G..R/R..R/"}},
        {"disposal 2 of a frame with transparent pixels",
         {SolidGifFrame(0, 0, 4, 2, 1, 0, 2), SolidGifFrame(2, 1, 2, 1, 0)},
         {"GGGG/GGGG/", "..../..RR/"}},
        {"disposal 3 restores what was there before the frame",
         {SolidGifFrame(0, 0, 4, 2, 0), SolidGifFrame(1, 0, 2, 2, 2, 0, 3), SolidGifFrame(0, 1, 1, 1, 1)},
         {"RRRR/RRRR/", "RBBR/RBBR/", "RRRR/GRRR/"}},
        {"disposal 3 after a disposal 2",
         {SolidGifFrame(0, 0, 4, 2, 0, 0, 2), SolidGifFrame(0, 0, 2, 1, 1, 0, 3), SolidGifFrame(3, 1, 1, 1, 2)},
         {"RRRR/RRRR/", "GG../..../", "..../...B/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.path() + QStringLiteral("/f.gif");
        ASSERT_TRUE(WriteTestGif(path, 4, 2, kPalette, c.frames));
        FrameSink sink;
        sink.Create();
        // The task runs on the test's own thread. Execute decodes and OnComplete hands the frames
        // to the sink's window, so the sink must be created first and its frames can be read right
        // after.
        CAsyncLoadAnimation task(sink.GetSafeHwnd(), path, kCanvas);
        task.Execute();
        task.OnComplete();
        // This has to stop the test on a mismatch, since the loop below indexes the frames by the
        // expected count.
        ASSERT_EQ(sink.frames.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const FCObjImage& frame = *sink.frames[i].picture;
            EXPECT_EQ(frame.ColorBits(), 24) << "frames are kept without alpha";
            EXPECT_EQ(Describe(frame), c.expected[i]) << "frame " << i;
        }
    }
}

TEST_F(AnimationFramesTest, NoFramesForAWindowThatIsGone) {
    std::vector<TestGifFrame> frames = {SolidGifFrame(0, 0, 4, 2, 0), SolidGifFrame(0, 0, 4, 2, 1)};
    const QString path = root.path() + QStringLiteral("/g.gif");
    ASSERT_TRUE(WriteTestGif(path, 4, 2, kPalette, frames));
    FrameSink alive;
    alive.Create();
    FrameSink gone;
    gone.Create();
    // The handle is read before Destroy, so the task gets one that did name a window once.
    const FCWindowHandle dead = gone.GetSafeHwnd();
    gone.Destroy();
    // Both targets use the same file. The live one yields its two frames, which shows that the
    // empty result comes from the dead window and not from the file.
    for (FCWindowHandle target : {alive.GetSafeHwnd(), dead}) {
        CAsyncLoadAnimation task(target, path, kCanvas);
        task.Execute();
        // OnComplete is not called, so the frames are counted in the task itself.
        EXPECT_EQ(task.Frames().size(), target == dead ? 0u : 2u);
    }
}

TEST_F(AnimationFramesTest, FramesPastTheMemoryBudgetAreNotDecoded) {
    // Six tiny frames on an 8192 x 8192 canvas would take 1.2 GB composed; five on a canvas
    // a quarter as wide are decoded.
    struct Case {
        int side;
        int count;
        std::size_t expected;
    };
    // At 3 bytes a pixel, 8192 x 8192 x 3 x 6 is about 1.2 GB, while 2048 x 2048 x 3 x 5 is about
    // 63 MB. The frames are single pixels in both cases, so the cost has to be reckoned from the
    // canvas and not from the frame rectangles.
    for (const Case c : {Case{8192, 6, 0}, Case{2048, 5, 5}}) {
        std::vector<TestGifFrame> frames;
        // The remainder keeps the index inside the four palette entries: frame 4 is red again.
        for (int i = 0; i < c.count; ++i) frames.push_back(SolidGifFrame(i, 0, 1, 1, std::uint8_t(i % 4), 5));
        const QString path = root.path() + QStringLiteral("/big.gif");
        ASSERT_TRUE(WriteTestGif(path, c.side, c.side, kPalette, frames));
        FrameSink sink;
        sink.Create();
        CAsyncLoadAnimation task(sink.GetSafeHwnd(), path, kCanvas);
        task.Execute();
        EXPECT_EQ(task.Frames().size(), c.expected) << c.side;
    }
}

TEST_F(AnimationFramesTest, WebpFramesComeInOrderWithTheirDelaysOverTheCanvasColour) {
    // 4 x 2 canvases: red, green, then blue with a transparent left half over the green one,
    // then red again with a transparent pixel; distinct durations, the last one stored as 0.
    std::vector<TestWebpCanvas> canvases = {SolidWebpCanvas(4, 2, kRed, 30), SolidWebpCanvas(4, 2, kGreen, 70),
                                            SolidWebpCanvas(4, 2, kBlue, 150), SolidWebpCanvas(4, 2, kRed, 20)};
    // Clears columns 0 and 1 of both rows, so the third picture reads ..BB/..BB/ and the green one
    // before it must not show there.
    FillWebpRect(canvases[2], 4, 0, 0, 2, 2, 0x00000000);
    FillWebpRect(canvases[3], 4, 3, 1, 1, 1, 0x00000000);
    const QString encoded = root.path() + QStringLiteral("/encoded.webp");
    ASSERT_TRUE(WriteTestFile(encoded, EncodeWebpAnimation(4, 2, canvases)));
    // The same by hand: a frame without blending lets the canvas through, one with blending
    // keeps the frame before under its transparent pixels; a stored 0 plays for 100 ms.
    TestWebpFrame overGreen = SolidWebpFrame(0, 0, 4, 2, kRed, 0, true);
    // With blending on, the transparent first pixel keeps the green below it, giving GRRR/RRRR/.
    overGreen.argb[0] = 0x00000000;
    TestWebpFrame replacing = SolidWebpFrame(0, 0, 4, 2, kBlue, 60, false);
    // With blending off, the same pixel drops the earlier picture and shows the canvas, giving
    // .BBB/BBBB/.
    replacing.argb[0] = 0x00000000;
    const QString muxed = root.path() + QStringLiteral("/muxed.webp");
    ASSERT_TRUE(WriteTestFile(muxed, MuxWebpAnimation(4, 2, {SolidWebpFrame(0, 0, 4, 2, kGreen, 40), overGreen, replacing})));
    struct Case {
        QString path;
        std::vector<std::string> expected;
        std::vector<std::int32_t> delays;
    };
    const Case cases[] = {
        {encoded, {"RRRR/RRRR/", "GGGG/GGGG/", "..BB/..BB/", "RRRR/RRR./"}, {30, 70, 150, 20}},
        {muxed, {"GGGG/GGGG/", "GRRR/RRRR/", ".BBB/BBBB/"}, {40, 100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FrameSink sink;
        sink.Create();
        CAsyncLoadAnimation task(sink.GetSafeHwnd(), c.path, kCanvas);
        task.Execute();
        task.OnComplete();
        ASSERT_EQ(sink.frames.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const FCObjImage& frame = *sink.frames[i].picture;
            EXPECT_EQ(frame.ColorBits(), 24);
            EXPECT_EQ(Describe(frame), c.expected[i]) << "frame " << i;
            EXPECT_EQ(sink.frames[i].delay, c.delays[i]) << "frame " << i;
        }
    }
}

TEST_F(AnimationFramesTest, WebpFramesPastTheMemoryBudgetAreNotDecoded) {
    // Tiny frames on a 16000 x 12000 canvas would take 1.7 GB composed as three frames;
    // the same count on a canvas a quarter as wide and high are decoded.
    struct Case {
        int width, height;
        std::size_t expected;
    };
    for (const Case c : {Case{16000, 12000, 0}, Case{4000, 3000, 3}}) {
        std::vector<TestWebpFrame> frames;
        // The left edge moves in steps of two because WebP stores frame offsets halved, so an odd
        // one cannot be written.
        for (int i = 0; i < 3; ++i) frames.push_back(SolidWebpFrame(2 * i, 0, 1, 1, kPalette[std::size_t(i)], 10));
        const QString path = root.path() + QStringLiteral("/big.webp");
        ASSERT_TRUE(WriteTestFile(path, MuxWebpAnimation(c.width, c.height, frames)));
        FrameSink sink;
        sink.Create();
        CAsyncLoadAnimation task(sink.GetSafeHwnd(), path, kCanvas);
        task.Execute();
        EXPECT_EQ(task.Frames().size(), c.expected) << c.width;
    }
}
