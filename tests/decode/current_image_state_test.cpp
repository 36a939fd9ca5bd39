/*
 * Checks the state kept for the picture on show: what opening, replacing and closing it do to the
 * path, the decoded picture, the title report, the task queue and the in-memory copy. The fixture
 * installs a title hook that stores its latest call in `told`, then tests open small JPEGs from a
 * temporary folder and compare the state with that record. Queue tests add tasks that spin until a
 * probe releases them, so a test can act while one is known to be running. Tasks only refer to
 * their probes, so the queue must let go of a task before its probe leaves scope.
 */
#include <gtest/gtest.h>

#include "decode/current_image_state.h"
#include "decode/exif_fixture.h"
#include "image/obj_image.h"
#include "support/exit_sequence.h"
#include "support/temp_root.h"
#include "view_render/async_task_queue.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <thread>

using imaging::Size;

namespace {

// The latest title report and a count of them. A size of {-1, -1} differs from the {0, 0} a failed
// open reports, so a hook that never ran cannot pass for an empty picture.
struct Told {
    int calls = 0;
    QString path;
    bool hadMetadata = false;
    int orientation = -1;
    Size size{-1, -1};
};

// A task that holds its worker until released, and records what happened to it.
struct Probe {
    std::atomic<bool> started{false}, release{false}, executed{false}, destroyed{false};
    std::atomic<bool> sawCancel{false};
};

class BlockingTask : public CAsyncTask {
public:
    explicit BlockingTask(Probe& p) : m_p(p) {}
    // Also runs for a task deleted without being executed, which is how a test recognises a
    // dropped one.
    ~BlockingTask() override { m_p.destroyed = true; }
    void Execute() override {
        m_p.started = true;
        while (!m_p.release) {
            if (!IsKeepRunning()) m_p.sawCancel = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Looks once more because the cancel and the release may both arrive during the last
        // sleep, and the loop would then end without noticing the cancel.
        if (!IsKeepRunning()) m_p.sawCancel = true;
        // Set last, so a thread that sees it can rely on `sawCancel` being final.
        m_p.executed = true;
    }

private:
    Probe& m_p;
};

class CurrentImageStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        test_support::InstallExitSequence();
    }
    void SetUp() override {
        state.SetTitleHook([this](const QString& path, const CExifInfo* m, Size size) {
            ++told.calls;
            told.path = path;
            told.hadMetadata = m != nullptr;
            told.orientation = m ? m->orientation : -1;
            told.size = size;
        });
    }
    QString Jpeg(const QString& name, int w, int h, int orientation) {
        QDir(root.path()).mkpath("pics");
        const QString path = root.path() + "/pics/" + name;
        EXPECT_TRUE(fixture::WriteFile(path, fixture::Encode(fixture::Gradient(w, h), "JPG")));
        // Zero means no orientation tag in the file, not a tag holding 0.
        if (orientation)
            fixture::EditExif(path, [&](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", orientation); });
        return path;
    }
    static void WaitFor(const std::atomic<bool>& flag) {
        // A generous bound for a loaded machine; ends as soon as the flag is set.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!flag && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(flag.load());
    }
    TempRoot root;
    CCurrentImageState state;
    Told told;
};

TEST_F(CurrentImageStateTest, OpenStoresTheCleanPathDecodesAndTellsTheTitle) {
    const QString path = Jpeg("a.jpg", 30, 20, 6);
    // The folder must exist for the uncleaned path to be valid on disk, since the system resolves
    // `sub/..` only through a real `sub`.
    QDir(root.path()).mkpath("pics/sub");
    state.Open(root.path() + "/pics/./sub/../a.jpg");
    EXPECT_EQ(state.GetPath().toStdString(), QDir::cleanPath(path).toStdString());
    ASSERT_NE(state.GetPicture(), nullptr);
    EXPECT_EQ(told.calls, 1);
    EXPECT_EQ(told.path, state.GetPath());
    EXPECT_TRUE(told.hadMetadata);
    EXPECT_EQ(told.orientation, 6);
    // Stored as 30 x 20; orientation 6 is a quarter turn, so the title gets 20 x 30.
    EXPECT_EQ(told.size, (Size{20, 30}));
}

TEST_F(CurrentImageStateTest, MissingOrUndecodableFilesKeepThePathAndReportAnEmptySize) {
    // Opens a good picture first, so the null picture below shows that the old one was dropped.
    state.Open(Jpeg("first.jpg", 8, 8, 0));
    ASSERT_NE(state.GetPicture(), nullptr);

    const QString missing = root.path() + "/pics/gone.jpg";
    state.Open(missing);
    EXPECT_EQ(state.GetPath().toStdString(), missing.toStdString());
    EXPECT_EQ(state.GetPicture(), nullptr);
    EXPECT_FALSE(told.hadMetadata);
    EXPECT_EQ(told.size, (Size{0, 0}));

    const QString junk = root.writeFile("pics/junk.png", "not a png");
    state.Open(junk);
    EXPECT_EQ(state.GetPicture(), nullptr);
    EXPECT_EQ(told.size, (Size{0, 0}));
    // Three opens, one report for each, the two failures included.
    EXPECT_EQ(told.calls, 3);
    EXPECT_FALSE(state.IsLongImage());
}

TEST_F(CurrentImageStateTest, OpeningAnotherPictureDropsPendingWorkAndCancelsTheRunningTask) {
    state.Open(Jpeg("one.jpg", 8, 8, 0));
    Probe running, pending;
    CAsyncTaskQueue& queue = state.GetQueue();
    queue.AddTask(new BlockingTask(running));
    // Relies on the queue running one task at a time: this one has to wait while the first holds
    // the worker.
    queue.AddTask(new BlockingTask(pending));
    WaitFor(running.started);

    // Must return while the first task is still held. If opening waited for it, the test would
    // hang, because the release comes only afterwards.
    state.Open(Jpeg("two.jpg", 8, 8, 0));
    EXPECT_TRUE(pending.destroyed) << "pending work of the old picture is dropped unrun";
    EXPECT_FALSE(pending.started);
    EXPECT_EQ(&state.GetQueue(), &queue) << "the queue is kept";
    running.release = true;
    WaitFor(running.executed);
    EXPECT_TRUE(running.sawCancel);
    queue.WaitRunning();
    state.Close();  // the queue lets go of the tasks while their probes still live
}

TEST_F(CurrentImageStateTest, CloseWaitsForTheRunningTaskAndEmptiesEverything) {
    state.Open(Jpeg("c.jpg", 8, 8, 0));
    Probe running;
    state.GetQueue().AddTask(new BlockingTask(running));
    WaitFor(running.started);
    // Close blocks this thread, so another one has to release the task; the delay gives Close time
    // to start waiting.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running.release = true;
    });
    state.Close();
    // Checked before the join, so it is Close itself that must have waited.
    EXPECT_TRUE(running.executed) << "Close returned while the task still ran";
    releaser.join();
    EXPECT_EQ(state.GetPicture(), nullptr);
    EXPECT_FALSE(state.IsInMemory());
}

TEST_F(CurrentImageStateTest, InMemorySourceIsReplacedOnlyByAWiderFrameAndClearedByOpen) {
    state.Open(Jpeg("m.jpg", 8, 8, 0));
    // A null source still switches to in-memory mode, just without a picture.
    state.SetInMemorySource(nullptr);
    EXPECT_TRUE(state.IsInMemory());
    EXPECT_EQ(state.GetInMemorySource(), nullptr);

    FCObjImage wide, narrow;
    ASSERT_TRUE(wide.Allocate(6, -4, 32));
    ASSERT_TRUE(narrow.Allocate(5, -4, 32));
    wide.GetBits(5, 3)[0] = 77;  // blue of the last pixel; alpha stays 0
    state.SetInMemorySource(&wide);
    ASSERT_NE(state.GetInMemorySource(), nullptr);
    EXPECT_EQ(state.GetInMemorySource()->GetSize(), (Size{6, 4}));
    const std::uint8_t* last = state.GetInMemorySource()->Row(3) + 5 * 4;
    EXPECT_EQ(last[0], 77);
    EXPECT_EQ(last[3], 255) << "alpha is ignored: the copy is opaque";
    wide.GetBits(5, 3)[0] = 1;
    EXPECT_EQ(state.GetInMemorySource()->Row(3)[5 * 4], 77) << "the pixels were copied";

    const auto before = state.GetInMemorySource();
    // Narrower, 5 against 6, so the call changes nothing and even the same object stays in place.
    state.SetInMemorySource(&narrow);
    EXPECT_EQ(state.GetInMemorySource(), before);

    state.Open(state.GetPath());
    EXPECT_FALSE(state.IsInMemory());
    EXPECT_EQ(state.GetInMemorySource(), nullptr);
}

// The height must exceed four times the width, and the width must be below 1280. For 1279 the
// limit is 5116, so 5117 passes; 1280 x 6000 is tall enough but too wide. A width of zero never
// counts.
TEST(LongImage, NarrowAndTallPicturesOnly) {
    const struct { Size size; bool expected; } cases[] = {
        {{100, 401}, true}, {{100, 400}, false}, {{1279, 5117}, true}, {{1280, 6000}, false},
        {{0, 10}, false}, {{400, 100}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode::IsLongImageSize(c.size), c.expected) << c.size.width << "x" << c.size.height;
}

TEST_F(CurrentImageStateTest, LongImageUsesTheDisplayedSize) {
    state.Open(Jpeg("tall.jpg", 9, 40, 0));
    EXPECT_TRUE(state.IsLongImage());
    state.Open(Jpeg("turned.jpg", 40, 9, 6));  // stored wide, shown tall
    EXPECT_TRUE(state.IsLongImage());
    state.Open(Jpeg("wide.jpg", 40, 9, 0));
    EXPECT_FALSE(state.IsLongImage());
}

}  // namespace
