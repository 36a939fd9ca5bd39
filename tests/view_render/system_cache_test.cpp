// The thumbnail-cache queue: which neighbours it prepares and in what order, one at a time,
// only while preparing is on, never twice in a folder; and the waiter it tells.
#include "prerender_fixture.h"

#include "view_render/key_frame_messages.h"

#include <QFileInfo>

namespace {

std::deque<QString> Names(int count) {
    std::deque<QString> names;
    for (int i = 0; i < count; ++i) names.push_back(QStringLiteral("p%1.jpg").arg(i));
    return names;
}

class SystemCacheTest : public PreRenderTest {
protected:
    void SetUp() override {
        PreRenderTest::SetUp();
        cache = std::make_unique<CSystemCache>();
        cache->SetRunObserver([this](const QString& path) {
            EXPECT_EQ(cache->RunningCount(), 0u) << "a second task started while one ran";
            ran.push_back(QFileInfo(path).fileName());
        });
    }
    void TearDown() override {
        cache.reset();
        PreRenderTest::TearDown();
    }
    void RunAll() {
        ASSERT_TRUE(PumpUntil([&] { return cache->PendingCount() == 0 && cache->RunningCount() == 0; }));
    }

    std::unique_ptr<CSystemCache> cache;
    std::vector<QString> ran;
};

}  // namespace

TEST_F(SystemCacheTest, NeighboursInTheOrderOfTheDirection) {
    struct Case {
        int direction;
        int index;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {CSystemCache::kNone, 5, {"p6.jpg", "p4.jpg", "p7.jpg", "p8.jpg"}},
        {CSystemCache::kForward, 5, {"p6.jpg", "p7.jpg", "p8.jpg"}},
        {CSystemCache::kBackward, 5, {"p4.jpg", "p3.jpg", "p2.jpg"}},
        {CSystemCache::kNone, 0, {"p1.jpg", "p2.jpg", "p3.jpg"}},  // nothing before the first
        {CSystemCache::kForward, 8, {"p9.jpg"}},                     // nothing after the last
    };
    cache->Start();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " index " << c.index);
        ran.clear();
        // A folder of its own for each case, so nothing counts as done already; the direction
        // given after the folder change is the one that applies.
        cache->SetCurrent(QStringLiteral("/nowhere/%1").arg(n++), -10, Names(10));
        cache->SetDirection(c.direction);
        cache->SetCurrent(cache->GetFolder(), c.index, Names(10));
        RunAll();
        EXPECT_EQ(ran, c.expected);
    }
}

TEST_F(SystemCacheTest, OnlyStandardTypesAreQueuedAndNothingTwiceInAFolder) {
    std::deque<QString> names = {"a.jpg", "b.webp", "c.png", "d.NEF", "e.tif", "f.gif", "g.bmp"};
    cache->Start();
    cache->SetCurrent("/pics", 1, names);  // +1 c, -1 a, +2 d (raw: skipped), +3 e
    RunAll();
    EXPECT_EQ(ran, (std::vector<QString>{"c.png", "a.jpg", "e.tif"}));
    EXPECT_EQ(cache->DoneNames(), (std::set<QString>{"a.jpg", "c.png", "e.tif"}));

    // Back one step from c (index 2): b is WebP, a is done; only the new neighbour is queued.
    ran.clear();
    cache->SetDirection(CSystemCache::kForward);
    cache->SetCurrent("/pics", 2, names);  // d skipped, e done, f new
    RunAll();
    EXPECT_EQ(ran, (std::vector<QString>{"f.gif"}));

    // Another folder forgets what was done and the direction.
    ran.clear();
    cache->SetCurrent("/other", 1, names);
    EXPECT_EQ(cache->GetDirection(), CSystemCache::kNone);
    RunAll();
    EXPECT_EQ(ran, (std::vector<QString>{"c.png", "a.jpg", "e.tif"}));
}

TEST_F(SystemCacheTest, NothingRunsBeforeStartOrWhilePreparingIsOff) {
    cache->SetCurrent("/pics", 5, Names(10));
    PumpPending();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(cache->PendingCount(), 4u);

    CAppConfig::Instance().preload_enable = false;
    cache->Start();
    cache->SetCurrent("/pics", 6, Names(10));
    PumpPending();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(cache->PendingCount(), 4u);  // the old position's tasks were released
    EXPECT_TRUE(cache->DoneNames().empty());

    CAppConfig::Instance().preload_enable = true;
    cache->RunPending();
    RunAll();
    EXPECT_EQ(ran, (std::vector<QString>{"p7.jpg", "p5.jpg", "p8.jpg", "p9.jpg"}));
}

TEST_F(SystemCacheTest, PreparingWarmsTheSharedCacheForTheNeighboursOnly) {
    std::deque<QString> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back(QStringLiteral("n%1.jpg").arg(i));
        WritePicture(names.back(), 1500, 1000);
    }
    const QString folder = root.path() + "/pics";
    cache->Start();
    cache->SetCurrent(folder, 0, names);
    RunAll();
    for (int i = 0; i < 5; ++i) {
        platform::ThumbnailFileStamp stamp;
        ASSERT_TRUE(platform::ThumbnailCache::StampOf(folder + "/" + names[std::size_t(i)], stamp));
        const bool entry = QFileInfo::exists(platform::ThumbnailCache::Root() + "xx-large/" +
                                             platform::ThumbnailCache::EntryFileName(stamp.uri));
        EXPECT_EQ(entry, i >= 1 && i <= 3) << i;
    }
}

TEST_F(SystemCacheTest, WaiterOfTheRunningTaskHearsWhenItsThumbnailIsMade) {
    std::deque<QString> names = {"w0.jpg", "w1.jpg"};
    const QString first = WritePicture(names[0], 1500, 1000);
    const QString second = WritePicture(names[1], 1500, 1000);
    cache->Start();
    cache->SetCurrent(QFileInfo(first).path(), 0, names);  // starts w1 at once
    ASSERT_EQ(cache->RunningCount(), 1u);

    CountingWindow waiter;
    CCurrentImageState::Instance().Open(first);
    EXPECT_FALSE(cache->AttachWaiter(waiter.GetSafeHwnd()));  // nothing runs for w0
    CCurrentImageState::Instance().Open(second);
    // The task's completion is handled on this thread, so it is still running here.
    ASSERT_TRUE(cache->AttachWaiter(waiter.GetSafeHwnd()));
    RunAll();
    EXPECT_EQ(waiter.counts[view_render::WM_SYSTEM_THUMBNAIL_MADE], 1);
    FCObjImage fit;
    // What it made is now a complete fit frame for the view.
    EXPECT_TRUE(cache->TryThumbnail(900, 600, fit));
    EXPECT_EQ(fit.Width(), 900);
}

TEST_F(SystemCacheTest, InMemorySourceStandsInForTheFileWhenWideEnough) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    state.Open(WritePicture("turned.jpg", 1600, 1200));
    FCObjImage frame;
    ASSERT_TRUE(FCObjImage::FromQImage(PatternPicture(500, 400).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                       frame, QImage::Format_ARGB32_Premultiplied));
    state.SetInMemorySource(&frame);
    struct Case {
        int w, h;
        bool final;
    };
    const Case cases[] = {{400, 320, true}, {500, 400, true}, {640, 512, false}};
    for (const Case& c : cases) {
        FCObjImage out;
        EXPECT_EQ(cache->TryThumbnail(c.w, c.h, out), c.final) << c.w;
        EXPECT_EQ(out.Width(), c.w);  // a narrower source is still shown meanwhile
        EXPECT_EQ(out.Height(), c.h);
    }
    // The shared cache was not asked: nothing was made for the file.
    EXPECT_FALSE(QDir(platform::ThumbnailCache::Root()).exists());
}
