// The key-frame renderer of still pictures: fit frame at once or through the queue, the
// provisional thumbnail, refinement, zoom frames and the frame drawn for each ratio.
#include "prerender_fixture.h"

#include "view_render/async_create_fit_view.h"
#include "view_render/async_create_stand_in.h"
#include "view_render/async_create_zoom_context.h"
#include "view_render/async_task_queue.h"
#include "view_render/key_frame_messages.h"
#include "view_render/pre_render_key_frame.h"
#include "view_render/gate_task.h"

#include <QImageWriter>

#include <cmath>

namespace {

class KeyFrameTest : public PreRenderTest {
protected:
    void SetUp() override {
        PreRenderTest::SetUp();
        InstallPreRenderers([this](CViewRender&) { return viewWindow.GetSafeHwnd(); });
    }
    std::unique_ptr<CViewRender> Show(const QString& path, int viewW, int viewH) {
        CCurrentImageState& state = CCurrentImageState::Instance();
        state.Open(path);
        const imaging::Size size = state.GetPicture() ? state.GetPicture()->GetDisplaySize() : imaging::Size{};
        return std::make_unique<CViewRender>(ViewPicture{size.width, size.height}, viewW, viewH, nullptr);
    }
    static CPreRenderKeyFrame& KeyFrame(CViewRender& v) { return dynamic_cast<CPreRenderKeyFrame&>(*v.GetPreRender()); }
    static QRgb Centre(const CViewRender& v) {
        const QImage& image = v.BackBuffer().Image();
        return image.pixel(image.width() / 2, image.height() / 2);
    }
    int FirstFrameNotices() { return viewWindow.counts[view_render::WM_FIRST_FRAME_ARRIVED]; }

    CountingWindow viewWindow;
};

// Keeps a queue busy from its making to Open (or its end).
class Gate {
public:
    explicit Gate(CAsyncTaskQueue& queue) : m_task(std::make_shared<GateTask>()) { queue.AddTask(m_task); }
    ~Gate() { Open(); }
    void Open() { m_task->Release(); }

private:
    std::shared_ptr<GateTask> m_task;
};

// What the stand-in of a large JPEG without an embedded thumbnail looks like: its reduced
// decode at the fast size, scaled to the fit size.
QImage StandInOf(const QString& path, int fitWidth, int fitHeight) {
    const QImage thumb = platform::ThumbnailCache::MakeThumbnail(path, platform::kThumbnailFastSize, nullptr, nullptr);
    FCObjImage image;
    EXPECT_TRUE(decode::ThumbnailToBitmap(thumb, fitWidth, fitHeight, image, 0, {}));
    return image.ToQImage();
}

QImage Solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

std::shared_ptr<CZoomKeyFrame> SolidFrame(float ratio, int w, int h, QRgb colour) {
    return std::make_shared<CZoomKeyFrame>(ratio, Solid(w, h, colour));
}

}  // namespace

TEST_F(KeyFrameTest, SizeThresholdDecidesBetweenAtOnceAndTheQueue) {
    struct Case {
        int w, h;
        bool atOnce;
    };
    // 1281 x 1280 = 1 639 680 pixels is still small; 1281 x 1281 is large.
    const Case cases[] = {{1281, 1280, true}, {1281, 1281, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        platform::ThumbnailCache::Instance().ClearMemory();
        const QString path = WritePicture(QStringLiteral("t%1x%2.jpg").arg(c.w).arg(c.h), c.w, c.h);
        auto view = Show(path, 800, 600);
        CPreRenderKeyFrame& kf = KeyFrame(*view);
        EXPECT_EQ(kf.IsFitComplete(), c.atOnce);
        EXPECT_EQ(kf.LastQueuedTask().expired(), c.atOnce);
        if (c.atOnce) {
            const FCObjImage* fit = kf.GetFrameBitmap(true);
            ASSERT_NE(fit, nullptr);
            EXPECT_EQ(fit->Width(), view->Geometry().zoomed_width);
            EXPECT_EQ(fit->Height(), view->Geometry().zoomed_height);
        } else {
            // Nothing cached yet: the quick stand-in is on its way from a worker, and the
            // complete frame is not there before the queue has made it.
            EXPECT_FALSE(kf.StandInTask().expired());
            EXPECT_EQ(kf.GetFrameBitmap(true), nullptr);
            ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
            EXPECT_EQ(kf.GetFrameBitmap(true)->Width(), view->Geometry().zoomed_width);
        }
    }
}

TEST_F(KeyFrameTest, LargePictureShowsProvisionalThumbnailThenNoticesTheViewOnce) {
    const QString path = WritePicture("large.jpg", 2400, 1600);
    CCurrentImageState::Instance().Open(path);
    // The fit frame is held back, so that the stand-in surely comes first.
    Gate fitGate(CCurrentImageState::Instance().GetQueue());
    auto view = Show(path, 900, 600);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    ASSERT_TRUE(PumpUntil([&] { return kf.GetFrameBitmap(false) != nullptr; }));
    ASSERT_FALSE(kf.IsFitComplete());
    // The stand-in is drawn, in the picture's colours rather than the canvas, with the pixels
    // it was made with.
    EXPECT_NE(Centre(*view), CAppConfig::Instance().canvas_back_color.rgb());
    const QImage standIn = kf.GetFrameBitmap(false)->ToQImage();
    EXPECT_EQ(standIn, StandInOf(path, kf.GetFitWidth(), kf.GetFitHeight()));
    fitGate.Open();
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    EXPECT_NE(kf.GetFrameBitmap(true)->ToQImage(), standIn) << "the sharper fit frame replaces it";
    PumpPending();
    EXPECT_EQ(FirstFrameNotices(), 1);
    // The shared cache has been warmed on the way.
    platform::ThumbnailFileStamp stamp;
    ASSERT_TRUE(platform::ThumbnailCache::StampOf(path, stamp));
    const QString entry = platform::ThumbnailCache::Root() + "xx-large/" + platform::ThumbnailCache::EntryFileName(stamp.uri);
    EXPECT_TRUE(PumpUntil([&] { return platform::ThumbnailCache::EntryMatches(entry, stamp); }));
}

TEST_F(KeyFrameTest, PreparedThumbnailGivesACompleteFitFrameWithoutAnyTask) {
    const QString path = WritePicture("ready.jpg", 2400, 1600);
    platform::ShellThumbnail thumb;
    ASSERT_TRUE(platform::ThumbnailCache::Instance().GetThumbnail(path, platform::kThumbnailExtractSize,
                                                                  platform::ThumbnailMode::Extract, thumb));
    auto view = Show(path, 900, 600);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    EXPECT_TRUE(kf.IsFitComplete());
    EXPECT_TRUE(kf.LastQueuedTask().expired());
    PumpPending();
    EXPECT_EQ(FirstFrameNotices(), 1);
}

TEST_F(KeyFrameTest, FitFrameAboveTheThumbnailSizeIsNotAnEnlargedThumbnail) {
    // Fit size 1900 x 1425: a 1280 thumbnail enlarged would be blurred.
    const QString path = WritePicture("big.jpg", 2000, 1500);
    auto view = Show(path, 1900, 1450);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    ASSERT_EQ(kf.GetFitWidth(), 1900);
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    const FCObjImage* fit = kf.GetFrameBitmap(true);
    ASSERT_NE(fit, nullptr);

    // The final frame equals a rendering made at the fit size, not the thumbnail enlarged.
    auto reference = [&](int size) {
        const QImage thumb = platform::ThumbnailCache::MakeThumbnail(path, size, nullptr, nullptr);
        FCObjImage image;
        EXPECT_TRUE(decode::ThumbnailToBitmap(thumb, 1900, 1425, image, 0, {}));
        return image.ToQImage();
    };
    const QImage shown = fit->ToQImage();
    EXPECT_EQ(shown, reference(1900));
    EXPECT_NE(shown, reference(1280));
}

TEST_F(KeyFrameTest, ZoomFramesAreMadeOnlyBelowFullSize) {
    struct Case {
        int w, h, viewW, viewH;
        float fit;
        float ratio2x, ratio4x;  // ratio4x 0: no such frame
    };
    const Case cases[] = {
        {2000, 1000, 600, 600, 0.3f, 0.6f, 0.0f},   // 4 x 0.3 = 1.2 is not below 1
        {2000, 1000, 400, 400, 0.2f, 0.4f, 0.8f},
        {2000, 1000, 500, 500, 0.25f, 0.5f, 0.0f},  // 4 x 0.25 = 1.0 is not below 1 either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fit " << c.fit);
        auto picture = decode::OpenDecodedPicture(WritePicture(QStringLiteral("z%1.png").arg(c.viewW), c.w, c.h, "PNG"));
        ASSERT_TRUE(picture);
        CountingWindow target;
        CAsyncCreateZoomContext running(picture, target.GetSafeHwnd(), c.fit, c.w, c.h);
        running.Execute();
        ASSERT_TRUE(running.FullFrame());
        EXPECT_EQ(running.FullFrame()->DeviceBitmap().size(), QSize(c.w, c.h));
        ASSERT_TRUE(running.Frame2x());
        EXPECT_FLOAT_EQ(running.Frame2x()->GetRatio(), c.ratio2x);
        EXPECT_EQ(running.Frame2x()->DeviceBitmap().width(), int(c.w * c.ratio2x));
        EXPECT_EQ(bool(running.Frame4x()), c.ratio4x > 0);
        if (running.Frame4x()) EXPECT_EQ(running.Frame4x()->DeviceBitmap().height(), int(c.h * c.ratio4x));
    }
    // A picture smaller than the view (fit 1.0) gets no reduced frames at all.
    auto small = decode::OpenDecodedPicture(WritePicture("fit1.png", 300, 200, "PNG"));
    CountingWindow target;
    CAsyncCreateZoomContext task(small, target.GetSafeHwnd(), 1.0f, 300, 200);
    task.Execute();
    EXPECT_FALSE(task.Frame2x());
    EXPECT_FALSE(task.Frame4x());
    ASSERT_TRUE(task.FullFrame());
}

TEST_F(KeyFrameTest, LargePictureZoomFramesArriveFromTheQueueAndTheFitFrameStandsInMeanwhile) {
    const QString path = WritePicture("zoom.jpg", 2600, 1300);
    auto view = Show(path, 650, 650);  // fit 0.25
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    ASSERT_FLOAT_EQ(kf.GetFitRatio(), 0.25f);

    view->ZoomTo(0.3f, 325, 325);
    EXPECT_TRUE(kf.IsZoomContextStarted());
    EXPECT_FALSE(kf.FullFrame());
    // No zoom frame yet: the fit frame is stretched, the picture does not vanish.
    EXPECT_NE(Centre(*view), CAppConfig::Instance().canvas_back_color.rgb());

    ASSERT_TRUE(PumpUntil([&] { return kf.FullFrame() != nullptr; }));
    ASSERT_TRUE(kf.Frame2x());
    EXPECT_FLOAT_EQ(kf.Frame2x()->GetRatio(), 0.5f);
    EXPECT_EQ(kf.Frame2x()->DeviceBitmap().size(), QSize(1300, 650));
    EXPECT_FALSE(kf.Frame4x());
    EXPECT_EQ(kf.FullFrame()->DeviceBitmap().size(), QSize(2600, 1300));
}

TEST_F(KeyFrameTest, DrawUsesTheSmallestFrameDetailedEnough) {
    // No picture behind the view: only the frames given here exist. Fit ratio 0.2.
    CViewRender view(ViewPicture{1000, 1000}, 200, 200, nullptr);
    CPreRenderKeyFrame& kf = KeyFrame(view);
    ASSERT_FLOAT_EQ(kf.GetFitRatio(), 0.2f);
    view.ZoomTo(0.3f, 100, 100);  // starts the (empty) zoom context once
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    struct Case {
        bool with2x, with4x, withFull;
        float ratio;
        QRgb expected;
    };
    const Case cases[] = {
        {true, true, true, 0.3f, red},     // not above 0.4: the 0.4 frame
        {true, true, true, 0.5f, green},   // between 0.4 and 0.8: the 0.8 frame
        {true, true, true, 0.9f, blue},    // above 0.8: full size first
        {true, true, false, 0.9f, green},  // full size not ready: the 0.8 frame
        {true, false, true, 0.5f, blue},   // above the only reduced frame
        {true, false, true, 0.35f, red},
        {false, false, true, 0.5f, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " 2x " << c.with2x << " 4x " << c.with4x);
        kf.TakeZoomFrames(c.with2x ? SolidFrame(0.4f, 400, 400, red) : nullptr,
                          c.with4x ? SolidFrame(0.8f, 800, 800, green) : nullptr,
                          c.withFull ? SolidFrame(1.0f, 1000, 1000, blue) : nullptr);
        view.ZoomTo(c.ratio, 100, 100);
        view.Render();
        EXPECT_EQ(Centre(view), c.expected);
    }
}

TEST_F(KeyFrameTest, ResultArrivingAfterTheKeyFrameIsGoneIsFreedWithItsTask) {
    const QString path = WritePicture("gone.jpg", 2400, 1600);
    auto view = Show(path, 900, 600);
    std::weak_ptr<CAsyncTask> task = KeyFrame(*view).LastQueuedTask();
    ASSERT_FALSE(task.expired());
    view.reset();  // the key frame and its window go while the task works
    ASSERT_TRUE(PumpUntil([&] { return task.expired(); }));
    EXPECT_EQ(CCurrentImageState::Instance().GetQueue().RunningCount(), 0u);
    EXPECT_EQ(FirstFrameNotices(), 0);  // nothing reached the key frame before it went
}

TEST_F(KeyFrameTest, FitTaskRefinesOnlyAThumbnailSmallerThanALargeFitFrame) {
    const QString path = WritePicture("refine.jpg", 2400, 1800);
    auto picture = decode::OpenDecodedPicture(path);
    ASSERT_TRUE(picture);
    // Prepared as the neighbours are: a 1280 thumbnail in the cache.
    platform::ShellThumbnail prepared;
    ASSERT_TRUE(platform::ThumbnailCache::Instance().GetThumbnail(path, platform::kThumbnailExtractSize,
                                                                  platform::ThumbnailMode::Extract, prepared));
    struct Case {
        int pass, w, h;
        bool refine;
    };
    const Case cases[] = {
        {0, 1200, 900, false},   // the thumbnail is more than enough
        {0, 1280, 960, false},   // exactly the thumbnail size
        {0, 1600, 1200, true},   // above 1280: the thumbnail is only a first step
        {1, 1600, 1200, false},  // the refinement itself
    };
    QImage refined;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << " " << c.w << "x" << c.h);
        CAsyncCreateFitView task(picture, path, 0, c.w, c.h, c.pass, false, 0, {});
        task.Execute();
        EXPECT_EQ(task.NeedsRefinement(), c.refine);
        FCObjImage result = task.TakeResult();
        ASSERT_TRUE(result.IsValid());
        EXPECT_EQ(result.Width(), c.w);
        EXPECT_EQ(result.Height(), c.h);
        if (c.w == 1600) {
            if (refined.isNull()) refined = result.ToQImage();
            else EXPECT_NE(result.ToQImage(), refined) << "the refinement must not repeat the enlarged thumbnail";
        }
    }
}

TEST_F(KeyFrameTest, PicturesTheSharedCacheDoesNotKnowAreScaledFromThePicture) {
    const QString path = WritePicture("large.webp", 1800, 1200, "WEBP");
    if (QFileInfo(path).size() == 0) GTEST_SKIP() << "no WebP writer in this Qt";
    auto view = Show(path, 900, 600);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    EXPECT_EQ(kf.GetFrameBitmap(false), nullptr);  // no stand-in: the loading item shows
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    ASSERT_NE(kf.GetFrameBitmap(true), nullptr);
    EXPECT_FALSE(QDir(platform::ThumbnailCache::Root()).exists());
}

TEST_F(KeyFrameTest, KeyFrameWaitsForTheNeighbourTaskAlreadyMakingItsThumbnail) {
    // Nothing kept in memory, and a fit side above the shared sizes: whatever the worker has done
    // by now, the lookup finds no final thumbnail, so the key frame has to wait for the task.
    platform::ThumbnailCache::Instance().SetMemoryCapacity(0);
    std::deque<QString> names = {"n0.jpg", "n1.jpg"};
    WritePicture(names[0], 1600, 1200);
    const QString next = WritePicture(names[1], 2000, 1500);
    CSystemCache& cache = CSystemCache::Instance();
    cache.Start();
    cache.SetCurrent(QFileInfo(next).path(), 0, names);  // n1 is being prepared now
    ASSERT_EQ(cache.RunningCount(), 1u);

    auto view = Show(next, 1200, 900);  // fit 1200 x 900
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    EXPECT_FALSE(kf.IsFitComplete());
    EXPECT_TRUE(kf.LastQueuedTask().expired()) << "no fit task while the neighbour task is awaited";

    // The task's notice makes the key frame look again and, still short, refine from the picture.
    ASSERT_TRUE(PumpUntil([&] { return !kf.LastQueuedTask().expired() || kf.IsFitComplete(); }));
    auto task = std::dynamic_pointer_cast<CAsyncCreateFitView>(kf.LastQueuedTask().lock());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetPass(), 1);
    task.reset();
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    EXPECT_EQ(kf.GetFrameBitmap(true)->Width(), 1200);
}

TEST_F(KeyFrameTest, TheStandInIsMadeWhileTheWindowThreadWaitsForNothing) {
    const QString path = WritePicture("worker.jpg", 2400, 1600);
    auto view = Show(path, 900, 600);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    // Building the key frame made nothing from the file.
    EXPECT_EQ(kf.GetFrameBitmap(false), nullptr);
    auto task = std::dynamic_pointer_cast<CAsyncCreateStandIn>(kf.StandInTask().lock());
    ASSERT_TRUE(task);
    // This thread handles no event while it waits: only a worker can have made the stand-in.
    CCurrentImageState::Instance().GetStandInQueue().WaitRunning();
    EXPECT_TRUE(task->HasResult());
    EXPECT_EQ(kf.GetFrameBitmap(false), nullptr) << "nothing arrives before this thread takes it";
    task.reset();
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
}

TEST_F(KeyFrameTest, AStandInLaterThanTheFitFrameIsDropped) {
    const QString path = WritePicture("late.jpg", 2400, 1600);
    CCurrentImageState::Instance().Open(path);
    Gate standInGate(CCurrentImageState::Instance().GetStandInQueue());
    auto view = Show(path, 900, 600);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    std::weak_ptr<CAsyncTask> standIn = kf.StandInTask();
    ASSERT_FALSE(standIn.expired());
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    const QImage fit = kf.GetFrameBitmap(true)->ToQImage();

    standInGate.Open();
    ASSERT_TRUE(PumpUntil([&] { return standIn.expired(); }));
    PumpPending();
    EXPECT_EQ(kf.GetFrameBitmap(true)->ToQImage(), fit);
    EXPECT_EQ(FirstFrameNotices(), 1);
}

TEST_F(KeyFrameTest, AStepDropsTheStandInOfThePictureLeft) {
    const QString left = WritePicture("left.jpg", 2400, 1600);
    const QString right = WritePicture("right.jpg", 2400, 1600);
    CCurrentImageState::Instance().Open(left);
    Gate standInGate(CCurrentImageState::Instance().GetStandInQueue());
    auto view = Show(left, 900, 600);
    std::weak_ptr<CAsyncTask> leftStandIn = KeyFrame(*view).StandInTask();
    ASSERT_FALSE(leftStandIn.expired());

    view = Show(right, 900, 600);
    EXPECT_TRUE(leftStandIn.expired()) << "dropped unrun while it waited";
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    standInGate.Open();
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete() && kf.StandInTask().expired(); }));
    EXPECT_NE(kf.GetFrameBitmap(true), nullptr);
}

namespace {

// Peak signal-to-noise ratio in dB of the colour channels of two images of one size.
double Psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) squares += double(d) * d;
        }
    if (squares == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * 3.0 * x.width() * x.height() / squares);
}

TEST_F(KeyFrameTest, AProgressiveJpegStandsInWithItsFirstScansUntilTheFitFrameReplacesIt) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(92);
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(PatternPicture(2400, 1600)));
    const QString path = root.writeFile("pics/progressive.jpg", bytes);
    CCurrentImageState::Instance().Open(path);
    Gate fitGate(CCurrentImageState::Instance().GetQueue());
    auto view = Show(path, 900, 600);
    CPreRenderKeyFrame& kf = KeyFrame(*view);
    // The fit frame is held back: whatever shows now is the stand-in.
    ASSERT_TRUE(PumpUntil([&] { return kf.GetFrameBitmap(false) != nullptr; }));
    EXPECT_FALSE(kf.IsFitComplete());
    const QImage standIn = kf.GetFrameBitmap(false)->ToQImage();
    EXPECT_EQ(standIn.size(), QSize(900, 600));
    EXPECT_NE(standIn, StandInOf(path, 900, 600)) << "not a reduced decode of every scan";

    fitGate.Open();
    ASSERT_TRUE(PumpUntil([&] { return kf.IsFitComplete(); }));
    const QImage fit = kf.GetFrameBitmap(true)->ToQImage();
    EXPECT_NE(fit, standIn) << "the finished frame replaces the stand-in";
    // The stripes of the pattern come only with later scans; the colour fields are there at once.
    EXPECT_GT(Psnr(standIn, fit), 14);
    EXPECT_EQ(FirstFrameNotices(), 1);
}

}  // namespace
