// Animation playback: the first frame at once, the frames decoded by the picture's queue, the
// timer periods the tick logic chooses, still pictures, and a view that goes away mid-load.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "image/obj_image.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/gif_decoder.h"
#include "support/temp_root.h"
#include "view_render/animation_gif_writer.h"
#include "view_render/animation_webp_writer.h"
#include "view_render/current_view_picture.h"
#include "view_render/async_task_queue.h"
#include "view_render/event_pump.h"
#include "view_render/gate_task.h"
#include "view_render/pre_render_animation.h"
#include "view_render/pre_render_key_frame.h"
#include "view_render/system_cache.h"
#include "view_render/view_render.h"
#include "support/gui_app.h"

#include <condition_variable>
#include <mutex>

namespace {

// Frame i of the test pictures is painted in palette colour i.
const std::vector<QRgb> kPalette = {qRgb(200, 0, 0), qRgb(0, 180, 0), qRgb(0, 0, 160), qRgb(250, 250, 250),
                                    qRgb(90, 60, 30)};
// None of the palette colours equals this one, so a pixel read from the back buffer tells bare
// canvas from any frame.
const QColor kCanvas(10, 20, 30);

// Decodes frame 0 straight from the file, without the loading task. The result is null when no GIF
// decoder can be had, and the still-picture test passes such files on purpose.
imaging::BitmapSourcePtr FirstFrameOf(const QString& path) {
    auto decoder = imaging::OpenGifDecoder(imaging::FileRange::Whole(imaging::FileStream::Open(path)));
    return decoder ? decoder->GetFrame(0) : nullptr;
}

// The decoder is picked from the file here, where the GIF helper names its decoder; null again
// means there is no first frame to show.
imaging::BitmapSourcePtr FirstWebpFrameOf(const QString& path) {
    auto decoder = imaging::CreateDecoderFromFile(path);
    return decoder ? decoder->GetFrame(0) : nullptr;
}

// Which test colour a 24-bit frame shows at (0, 0); -1 for none of them.
int ColourIndexOf(const FCObjImage& frame) {
    // The bytes of a pixel lie in the order blue, green, red, so p[2] is compared with red. Bytes
    // 0, 180, 0 match entry 1 and give 1; a frame without pixels gives -1, which no test expects.
    const std::uint8_t* p = frame.GetBits(0, 0);
    if (!p) return -1;
    for (std::size_t i = 0; i < kPalette.size(); ++i)
        if (p[2] == qRed(kPalette[i]) && p[1] == qGreen(kPalette[i]) && p[0] == qBlue(kPalette[i])) return int(i);
    return -1;
}

// Keeps the tests apart: the settings and the view hooks are shared by the whole process, so they
// are put into a known state before each test. The helpers write animations whose frame number can
// be read back from the colour of one pixel, and drive a pre-renderer without waiting for real
// time.
class AnimationPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        CAppConfig::Instance().canvas_back_color = kCanvas;
        CAppConfig::Instance().long_image_mode = false;
        GetViewRenderHooks() = {};
    }
    // A test's hook may capture its local variables by reference. Once the test body has returned
    // they are gone, so the hook must not survive into the next test.
    void TearDown() override { GetViewRenderHooks() = {}; }

    // A 3 x 2 GIF whose frame i fills the screen with colour i and stores delays[i].
    QString MakeGif(const std::vector<int>& delaysCs, bool controlBlocks = true) {
        // The delays are hundredths of a second, as GIF stores them: 5 means 50 ms. The frame
        // number doubles as palette index, so a picture made here can have at most five frames.
        std::vector<TestGifFrame> frames;
        for (std::size_t i = 0; i < delaysCs.size(); ++i) {
            frames.push_back(SolidGifFrame(0, 0, 3, 2, std::uint8_t(i), delaysCs[i]));
            frames.back().control_block = controlBlocks;
        }
        // The counter is shared with MakeWebp and goes up with each file, so several pictures made
        // within one test never overwrite each other.
        const QString path = root.path() + QStringLiteral("/anim%1.gif").arg(++m_files);
        EXPECT_TRUE(WriteTestGif(path, 3, 2, kPalette, frames));
        return path;
    }

    // A 3 x 2 animated WebP whose frame i fills the canvas with colour i and stores
    // durations[i] milliseconds.
    QString MakeWebp(const std::vector<int>& durations) {
        // Takes milliseconds, not hundredths. Each frame reads kPalette[i], so there must be no
        // more than five durations.
        std::vector<TestWebpFrame> frames;
        for (std::size_t i = 0; i < durations.size(); ++i)
            frames.push_back(SolidWebpFrame(0, 0, 3, 2, kPalette[i], durations[i]));
        const QString path = root.path() + QStringLiteral("/anim%1.webp").arg(++m_files);
        EXPECT_TRUE(WriteTestFile(path, MuxWebpAnimation(3, 2, frames)));
        return path;
    }

    // Runs the loading task right here and hands its result over as the queue would. No event
    // is handled meanwhile, so the real timer cannot tick behind the test's back.
    static void LoadNow(CPreRenderAnimation& anim, const QString& path) {
        // Execute and OnComplete run one after the other on the calling thread, so the frames are
        // in place when this returns and the caller can check them without pumping events.
        CAsyncLoadAnimation task(anim.GetSafeHwnd(), path, kCanvas);
        task.Execute();
        task.OnComplete();
        EXPECT_TRUE(task.Frames().empty()) << "the task keeps no frames once it has handed them over";
    }

    // Sends the timer message by hand, so a test decides exactly how many ticks have happened and
    // can check the state after each one.
    static void Tick(CPreRenderAnimation& anim) {
        anim.OnMessage(CPreRenderAnimation::MSG_TIMER, CPreRenderAnimation::TIMER_ID, 0);
    }

    TempRoot root;
    int m_files = 0;
};

}  // namespace

// Loading sets the first period from frame 0, and each tick moves on one frame and picks the next
// period. With 30, 30, 100 ms, the load gives 10 because 30 counts as short; tick 1 shows frame 1,
// whose delay equals the last one, so 10 stays. Tick 2 gives 100, tick 3 gives 30 for frame 0, and
// from then on the stored delays hold.
TEST_F(AnimationPlaybackTest, TimerPeriodsFollowTheFrameDelays) {
    struct Case {
        const char* name;
        std::vector<int> delaysCs;
        bool controlBlocks;
        int afterLoad;
        std::vector<int> afterTicks;  // period after each tick
    };
    const Case cases[] = {
        // 0 stands for 100 ms, the first interval too (100 is above 30).
        {"zero delays", {0, 0, 0}, true, 100, {100, 100, 100, 100}},
        {"no control blocks", {0, 0, 0}, false, 100, {100, 100, 100}},
        // 20 ms is short: the 10 ms first interval carries on while the delays stay equal.
        {"all 20 ms", {2, 2, 2}, true, 10, {10, 10, 10, 10, 10}},
        // Frame 0 for 10 ms at first, frames 1 and 2 for 50, frame 0 for 20 on later loops.
        {"20, 50, 50", {2, 5, 5}, true, 10, {50, 50, 20, 50, 50, 20, 50}},
        {"30, 30, 100", {3, 3, 10}, true, 10, {10, 100, 30, 30, 100, 30}},
        {"40 is not short", {4, 1}, true, 40, {10, 40, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeGif(c.delaysCs, c.controlBlocks);
        // The source carries no queue here; LoadNow supplies the remaining frames instead.
        CPreRenderAnimation anim(nullptr, AnimationSource{FirstFrameOf(path), path, nullptr, {}});
        EXPECT_EQ(anim.TimerPeriod(), 0) << "no timer before the frames are there";
        LoadNow(anim, path);
        ASSERT_EQ(anim.Frames().size(), c.delaysCs.size());
        EXPECT_EQ(anim.TimerPeriod(), c.afterLoad);
        const int n = int(c.delaysCs.size());
        // The lists hold more ticks than the picture has frames, so the wrap is covered: with 3
        // frames, ticks 1 to 5 show frames 1, 2, 0, 1, 2.
        for (std::size_t t = 0; t < c.afterTicks.size(); ++t) {
            Tick(anim);
            EXPECT_EQ(anim.TimerPeriod(), c.afterTicks[t]) << "after tick " << t + 1;
            // One frame per tick, in order, without end.
            EXPECT_EQ(ColourIndexOf(*anim.GetFrameBitmap(true)), int((t + 1) % std::size_t(n)));
        }
    }
}

// The same period rules as for GIF, but with durations that need not be multiples of ten. That
// pins the limit more closely: a first frame of 30 ms starts at 10, one of 35 ms starts at 35, and
// 75 and 31 are used unrounded.
TEST_F(AnimationPlaybackTest, WebpTimerPeriodsFollowTheFrameDurations) {
    struct Case {
        const char* name;
        std::vector<int> durations;
        int afterLoad;
        std::vector<int> afterTicks;  // period after each tick
    };
    const Case cases[] = {
        {"zero durations", {0, 0, 0}, 100, {100, 100, 100, 100}},
        {"all 20 ms", {20, 20, 20}, 10, {10, 10, 10, 10}},
        {"20, 50, 50", {20, 50, 50}, 10, {50, 50, 20, 50, 50, 20}},
        {"own milliseconds", {30, 75, 31}, 10, {75, 31, 30, 75, 31}},
        {"35 is not short", {35, 35, 7}, 35, {35, 7, 35, 35, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeWebp(c.durations);
        CPreRenderAnimation anim(nullptr, AnimationSource{FirstWebpFrameOf(path), path, nullptr, {}});
        ASSERT_EQ(anim.Frames().size(), 1u) << "the first frame at once";
        EXPECT_EQ(ColourIndexOf(*anim.GetFrameBitmap(true)), 0) << "frame 0 is shown before the task runs";
        EXPECT_EQ(anim.TimerPeriod(), 0);
        LoadNow(anim, path);
        ASSERT_EQ(anim.Frames().size(), c.durations.size());
        EXPECT_EQ(anim.TimerPeriod(), c.afterLoad);
        // Handing over the full set must not move the animation on: frame 0 stays until the first
        // tick.
        EXPECT_EQ(ColourIndexOf(*anim.GetFrameBitmap(true)), 0);
        const int n = int(c.durations.size());
        for (std::size_t t = 0; t < c.afterTicks.size(); ++t) {
            Tick(anim);
            EXPECT_EQ(anim.TimerPeriod(), c.afterTicks[t]) << "after tick " << t + 1;
            EXPECT_EQ(ColourIndexOf(*anim.GetFrameBitmap(true)), int((t + 1) % std::size_t(n)));
        }
    }
}

// Runs the real chain: the view asks the hook for a pre-renderer, the queue decodes, the result
// arrives through the event loop, and the timer redraws the back buffer.
TEST_F(AnimationPlaybackTest, FirstFrameIsShownBeforeTheTaskReportsThenTheFramesPlay) {
    const QString path = MakeGif({2, 2, 2});
    // Declared before the view, so it is destroyed after it and the pre-renderer never holds a
    // dead queue.
    CAsyncTaskQueue queue;
    GetViewRenderHooks().make_pre_render = [&](CViewRender& view, bool animated) -> std::unique_ptr<CPreRender> {
        EXPECT_TRUE(animated);
        return std::make_unique<CPreRenderAnimation>(&view, AnimationSource{FirstFrameOf(path), path, &queue, {}});
    };
    // Starts as true so that the check below proves the view's constructor cleared it.
    bool loading = true;
    CViewRender view({3, 2, true}, 30, 20, nullptr, &loading);
    EXPECT_FALSE(loading) << "the first frame is there at once";
    auto* anim = static_cast<CPreRenderAnimation*>(view.GetPreRender());
    // No events have been handled since the view was made, so the task cannot have delivered yet
    // and exactly one frame is certain.
    ASSERT_EQ(anim->Frames().size(), 1u);
    const FCObjImage* first = anim->GetFrameBitmap(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 3);
    EXPECT_EQ(first->Height(), 2);
    EXPECT_EQ(anim->TimerPeriod(), 0);
    // The back buffer already shows frame 0 (the picture sits at 13..16 x 9..11).
    EXPECT_EQ(view.BackBuffer().Image().pixel(14, 10), kPalette[0]);
    // A 3 x 2 picture centred in 30 x 20 starts at x = (30 - 3) / 2 = 13 and y = (20 - 2) / 2 = 9,
    // so (1, 1) lies well outside it and must show the canvas.
    EXPECT_EQ(view.BackBuffer().Image().pixel(1, 1), kCanvas.rgb());

    ASSERT_TRUE(PumpUntil([&] { return anim->Frames().size() == 3; }));
    // All delays are 20 ms, so the short first interval of 10 stays in force even if ticks have
    // already passed.
    EXPECT_EQ(anim->TimerPeriod(), 10);
    // The real timer now steps the view through the frames.
    ASSERT_TRUE(PumpUntil([&] { return view.BackBuffer().Image().pixel(14, 10) == kPalette[1]; }));
    // The animation loops, so a colour missed between two looks comes round again and the wait
    // still ends. The last wait, for colour 0, shows that playback wraps.
    ASSERT_TRUE(PumpUntil([&] { return view.BackBuffer().Image().pixel(14, 10) == kPalette[2]; }));
    ASSERT_TRUE(PumpUntil([&] { return view.BackBuffer().Image().pixel(14, 10) == kPalette[0]; }));
}

// Covers three ways to have nothing to play: one valid frame, a GIF signature with no data behind
// it, and a file that does not exist.
TEST_F(AnimationPlaybackTest, StillPicturesNeverStartATimer) {
    const QString single = MakeGif({5});
    const QString notAGif = root.writeFile(QStringLiteral("fake.gif"), QByteArray("GIF89a but nothing after it"));
    const QString missing = root.path() + QStringLiteral("/gone.gif");
    for (const QString& path : {single, notAGif, missing}) {
        SCOPED_TRACE(path.toStdString());
        CAsyncTaskQueue queue;
        int preloadStarts = 0;
        // The callback counts its calls. It must come once from the constructor even when the file
        // yields no frame, or preloading would never begin after a broken picture.
        CPreRenderAnimation anim(nullptr, AnimationSource{FirstFrameOf(path), path, &queue, [&] { ++preloadStarts; }});
        EXPECT_EQ(preloadStarts, 1) << "preloading may begin once the frames are asked for";
        ASSERT_TRUE(PumpUntil([&] { return queue.RunningCount() == 0 && queue.PendingCount() == 0; }));
        // An idle queue does not prove that its last result was delivered, so whatever is still
        // posted is handled before the checks.
        PumpPending();
        EXPECT_EQ(anim.Frames().size(), path == single ? 1u : 0u);
        EXPECT_EQ(anim.TimerPeriod(), 0);
        EXPECT_TRUE(anim.LoadTask().expired());
        // A stray tick changes nothing either.
        const FCObjImage* shown = anim.GetFrameBitmap(false);
        // Comparing the bitmap pointers shows that the tick neither moved on nor replaced the
        // frame.
        Tick(anim);
        EXPECT_EQ(anim.GetFrameBitmap(false), shown);
    }
}

// The gate task occupies the queue, so the loading task is certain to be still waiting when its
// pre-renderer is destroyed.
TEST_F(AnimationPlaybackTest, ViewGoneBeforeTheTaskRunsDropsTheResult) {
    const QString path = MakeGif({1, 1, 1, 1});
    CAsyncTaskQueue queue;
    auto gate = std::make_shared<GateTask>();
    queue.AddTask(gate);
    auto anim = std::make_unique<CPreRenderAnimation>(nullptr, AnimationSource{FirstFrameOf(path), path, &queue, {}});
    ASSERT_EQ(queue.PendingCount(), 1u);
    // The pre-renderer hands out only a weak pointer. Locking it keeps the task alive past
    // anim.reset(), so its stop flag and frames can still be read.
    std::shared_ptr<CAsyncTask> task = anim->LoadTask().lock();
    ASSERT_NE(task, nullptr);
    anim.reset();
    EXPECT_FALSE(task->IsKeepRunning()) << "the pre-renderer stops its task as it goes";
    gate->Release();
    ASSERT_TRUE(PumpUntil([&] { return queue.RunningCount() == 0 && queue.PendingCount() == 0; }));
    EXPECT_TRUE(static_cast<CAsyncLoadAnimation&>(*task).Frames().empty());
    // The test's own reference must go first; if the weak pointer then expires, that reference was
    // the last one.
    std::weak_ptr<CAsyncTask> weak = task;
    task.reset();
    EXPECT_TRUE(weak.expired()) << "nothing keeps the dropped result alive";
}

TEST_F(AnimationPlaybackTest, ViewGoneWhileTheTaskDecodesDropsTheResult) {
    // Enough frames that the task is usually still decoding when the view goes; whenever it
    // goes, nothing may reach the dead window and nothing may stay allocated.
    const int n = 40;
    // Forty frames of 400 x 400 make the decoding long, and i % 5 keeps the colour within the five
    // palette entries.
    std::vector<TestGifFrame> frames;
    for (int i = 0; i < n; ++i) frames.push_back(SolidGifFrame(0, 0, 400, 400, std::uint8_t(i % 5), 1));
    const QString path = root.path() + QStringLiteral("/long.gif");
    ASSERT_TRUE(WriteTestGif(path, 400, 400, kPalette, frames));
    CAsyncTaskQueue queue;
    auto anim = std::make_unique<CPreRenderAnimation>(nullptr, AnimationSource{FirstFrameOf(path), path, &queue, {}});
    std::weak_ptr<CAsyncTask> weak = anim->LoadTask();
    // Waits until the task has left the pending list, so this covers the running case where the
    // previous test covers the waiting one.
    ASSERT_TRUE(PumpUntil([&] { return queue.RunningCount() == 1; }));
    anim.reset();
    ASSERT_TRUE(PumpUntil([&] { return queue.RunningCount() == 0; }));
    EXPECT_TRUE(weak.expired());
}

TEST_F(AnimationPlaybackTest, TheViewPlaysTheCurrentAnimatedPicture) {
    const QString path = MakeGif({4, 6});
    CCurrentImageState& state = CCurrentImageState::Instance();
    // The picture must be open before the view is made, because the installed pre-renderer takes
    // its file from this shared state and not from the view.
    state.Open(path);
    ASSERT_TRUE(state.GetPicture() && state.GetPicture()->IsAnimatedGif());
    InstallPreRenderers(nullptr);
    EXPECT_FALSE(CSystemCache::Instance().IsStarted());
    {
        // The inner scope destroys the view, and its timer with it, before the picture is closed
        // and the cache released.
        CViewRender view({3, 2, true}, 30, 20, nullptr);
        auto* anim = dynamic_cast<CPreRenderAnimation*>(view.GetPreRender());
        ASSERT_NE(anim, nullptr);
        EXPECT_TRUE(CSystemCache::Instance().IsStarted())
            << "asking for the frames lets the neighbours' preloading begin";
        EXPECT_EQ(view.BackBuffer().Image().pixel(14, 10), kPalette[0]);
        ASSERT_TRUE(PumpUntil([&] { return anim->Frames().size() == 2; }));
        // 40 ms is above the limit of 30, so the first interval is frame 0's own delay.
        EXPECT_EQ(anim->TimerPeriod(), 40);
        ASSERT_TRUE(PumpUntil([&] { return view.BackBuffer().Image().pixel(14, 10) == kPalette[1]; }));
        // A still picture of the same view gets the key-frame renderer.
        EXPECT_EQ(dynamic_cast<CPreRenderAnimation*>(GetViewRenderHooks().make_pre_render(view, false).get()), nullptr);
    }
    state.Close();
    // The cache is one object for the process; without this, a later check that it has not started
    // yet would fail.
    CSystemCache::ReleaseInstance();
}

// The number of frames decides, not the container: a WebP written as an animation with a single
// frame counts as still.
TEST_F(AnimationPlaybackTest, TheViewPlaysTheCurrentAnimatedWebpAndShowsASingleFrameStill) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    const QString single = root.path() + QStringLiteral("/single.webp");
    ASSERT_TRUE(WriteTestFile(single, MuxWebpAnimation(3, 2, {SolidWebpFrame(0, 0, 3, 2, kPalette[2], 60)})));
    state.Open(single);
    ASSERT_TRUE(state.GetPicture());
    EXPECT_FALSE(state.GetPicture()->IsAnimated());
    EXPECT_FALSE(CurrentViewPicture().animated);

    const QString path = MakeWebp({40, 60});
    state.Open(path);
    ASSERT_TRUE(state.GetPicture());
    EXPECT_TRUE(state.GetPicture()->IsAnimated());
    // IsAnimated covers both formats, while IsAnimatedGif must stay false for WebP.
    EXPECT_FALSE(state.GetPicture()->IsAnimatedGif());
    EXPECT_TRUE(CurrentViewPicture().animated);
    InstallPreRenderers(nullptr);
    {
        CViewRender view({3, 2, true}, 30, 20, nullptr);
        auto* anim = dynamic_cast<CPreRenderAnimation*>(view.GetPreRender());
        ASSERT_NE(anim, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return anim->Frames().size() == 2; }));
        EXPECT_EQ(anim->TimerPeriod(), 40);
        ASSERT_TRUE(PumpUntil([&] { return view.BackBuffer().Image().pixel(14, 10) == kPalette[1]; }));
        ASSERT_TRUE(PumpUntil([&] { return view.BackBuffer().Image().pixel(14, 10) == kPalette[0]; }));
    }
    state.Close();
    CSystemCache::ReleaseInstance();
}

// Checks the step before the timer rules: 0 becomes 100, every other value passes unchanged,
// however short, and the number of delays must match the number of frames. The largest values,
// 65535 hundredths as 655350 ms and the 24-bit 16777215, must come through uncut.
TEST(AnimationDelays, StoredDelaysToMilliseconds) {
    struct Case {
        std::vector<int> stored;
        int frames;
        bool ok;
        std::vector<std::int32_t> delays;
    };
    const Case cases[] = {
        // Stored in milliseconds (a GIF's hundredths already multiplied by ten).
        {{0, 0}, 2, true, {100, 100}},
        {{10, 20, 50, 655350}, 4, true, {10, 20, 50, 655350}},
        {{1, 7, 30, 16777215}, 4, true, {1, 7, 30, 16777215}},  // WebP: any millisecond, 24 bits
        {{2, 5}, 3, false, {}},  // fewer delays than frames
        {{2, 5, 5}, 2, false, {}},
        {{7}, 1, false, {}},  // one frame is a still picture
        {{}, 0, false, {}},
    };
    for (const Case& c : cases) {
        // Starts with a leftover value, so the rejected cases also prove that the list is emptied
        // and the accepted ones that it is replaced, not appended to.
        std::vector<std::int32_t> delays{123};
        EXPECT_EQ(CAsyncLoadAnimation::DelaysForFrames(c.stored, c.frames, delays), c.ok);
        EXPECT_EQ(delays, c.delays);
    }
}
