/*
 * Runs effects through FCObjImage::RunEffect and checks which calls the loop makes, what it
 * reports and when it stops. A recording effect counts callbacks while an observer logs
 * percentages and decides when to refuse, and the loop tests compare those logs with exact lists.
 * The expected course for pixel mode is one Prepare, a report of 0, then the rows from the top
 * with a report after each, which is where a cancellation takes effect. The mirror tests compare
 * pixels instead.
 */
#include <gtest/gtest.h>

#include "image/image_effect.h"
#include "image/obj_image.h"

#include <cstring>
#include <vector>

namespace {

// Records what the run loop asked of it.
class RecordingEffect : public FCImageEffect {
public:
    explicit RecordingEffect(int mode = PROCESS_TYPE_PIXEL) : m_mode(mode) {}
    int GetProcessMode() override { return m_mode; }
    void Prepare(FCObjImage&) override { ++prepared; }
    void DoPixel(FCObjImage& image, int x, int y, std::uint8_t* pixel) override {
        // The flag is never reset, so a single wrong pointer anywhere in the run stays visible to
        // the test.
        if (pixel != image.GetBits(x, y)) badPointer = true;
        // Column 0 stands for its row, so a row is logged once and in visiting order.
        if (x == 0) rows.push_back(y);
        ++pixels;
    }
    void DoWholeImage(FCObjImage&, FCProgressObserver* observer) override {
        ++whole;
        wholeObserver = observer;
    }

    int m_mode;
    int prepared = 0;
    int pixels = 0;
    int whole = 0;
    bool badPointer = false;
    FCProgressObserver* wholeObserver = nullptr;
    std::vector<int> rows;
};

// Says no once a given percentage is reached.
class StopAtObserver : public FCProgressObserver {
public:
    explicit StopAtObserver(int stopAt) : m_stopAt(stopAt) {}
    bool ReportProgress(int percent) override {
        // Logged before the answer is given, so the refused percentage is itself in the list.
        reports.push_back(percent);
        return percent < m_stopAt;
    }
    int m_stopAt;
    std::vector<int> reports;
};

FCObjImage Make(int width, int height, int bpp) {
    FCObjImage image;
    // EXPECT is needed here because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(image.Allocate(width, height, bpp));
    return image;
}

}  // namespace

TEST(EffectLoop, StopsRightAfterTheRowThatReportedTheRefusal) {
    FCObjImage image = Make(3, 10, 24);
    RecordingEffect effect;
    // With 10 rows, row 4 reports (4 + 1) * 100 / 10 = 50, and 50 < 50 is false. Five rows of 3
    // pixels have run by then, hence 15.
    StopAtObserver observer(50);
    image.RunEffect(effect, &observer);
    EXPECT_EQ(effect.rows, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(effect.pixels, 15);
    EXPECT_EQ(observer.reports, (std::vector<int>{0, 10, 20, 30, 40, 50}));
    EXPECT_TRUE(observer.IsCancelled());
    EXPECT_FALSE(effect.badPointer);
}

TEST(EffectLoop, VisitsEveryPixelTopDownAndEndsAtExactlyHundred) {
    // The sign selects the storage order; the effect must see the same row numbers either way.
    for (int requested : {7, -7}) {
        FCObjImage image = Make(2, requested, 32);
        RecordingEffect effect;
        StopAtObserver observer(1000);
        image.RunEffect(effect, &observer);
        EXPECT_EQ(effect.prepared, 1);
        EXPECT_EQ(effect.rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(effect.pixels, 14);
        EXPECT_FALSE(effect.badPointer) << "pixel pointers follow the row table";
        // Percentages are truncated: three of seven rows give 300 / 7 = 42, four give 57.
        EXPECT_EQ(observer.reports, (std::vector<int>{0, 14, 28, 42, 57, 71, 85, 100}));
        EXPECT_FALSE(observer.IsCancelled());
    }
}

TEST(EffectLoop, RefusalAtTheStartStillProcessesTheFirstRow) {
    FCObjImage image = Make(4, 5, 24);
    RecordingEffect effect;
    // Even the opening report of 0 is refused, since 0 < 0 is false.
    StopAtObserver observer(0);
    image.RunEffect(effect, &observer);
    EXPECT_EQ(effect.rows, (std::vector<int>{0}));
    EXPECT_EQ(observer.reports, (std::vector<int>{0, 20})) << "the report after row 0 is still made";
    EXPECT_TRUE(observer.IsCancelled());
}

TEST(EffectLoop, AlreadyCancelledObserverStopsAfterTheFirstRow) {
    class YesObserver : public FCProgressObserver {
    public:
        bool ReportProgress(int) override { return true; }
    } observer;
    // The observer accepts every report, so this checks that acceptance does not clear a
    // cancellation set earlier.
    observer.SetCancelled(true);
    FCObjImage image = Make(1, 4, 24);
    RecordingEffect effect;
    image.RunEffect(effect, &observer);
    EXPECT_EQ(effect.rows, (std::vector<int>{0}));
}

TEST(EffectLoop, ModesAndRefusedImages) {
    FCObjImage image = Make(2, 2, 32);
    StopAtObserver observer(1000);

    RecordingEffect whole(FCImageEffect::PROCESS_TYPE_WHOLE);
    image.RunEffect(whole, &observer);
    EXPECT_EQ(whole.whole, 1);
    EXPECT_EQ(whole.wholeObserver, &observer);
    EXPECT_EQ(whole.pixels, 0);

    // A mode without a processing path still gets its Prepare, but neither callback.
    RecordingEffect unknown(2);
    image.RunEffect(unknown);
    EXPECT_EQ(unknown.prepared, 1);
    EXPECT_EQ(unknown.pixels + unknown.whole, 0);

    // Zero means the image is never allocated. Both images must be turned away before Prepare and
    // before the opening report.
    for (int bpp : {8, 0}) {
        FCObjImage refused;
        if (bpp) {
            ASSERT_TRUE(refused.Allocate(2, 2, bpp));
        }
        RecordingEffect effect;
        StopAtObserver silent(1000);
        refused.RunEffect(effect, &silent);
        EXPECT_EQ(effect.prepared, 0) << bpp;
        EXPECT_EQ(effect.pixels, 0) << bpp;
        EXPECT_TRUE(silent.reports.empty()) << bpp;
    }
}

TEST(EffectMirror, FlipsRowsAndKeepsTheMiddleColumn) {
    struct Case { int width, bpp; } cases[] = {{3, 24}, {3, 32}, {4, 24}, {4, 32}, {1, 32}};
    for (const auto& c : cases) {
        FCObjImage image = Make(c.width, 2, c.bpp);
        const int bytes = c.bpp / 8;
        // The largest value is 100 + 30 + 3 = 133, so no byte wraps and neighbouring pixels
        // differ.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int i = 0; i < bytes; ++i) image.GetBits(x, y)[i] = std::uint8_t(100 * y + 10 * x + i);
        // The mirror works in place, so the expected pixels need their own copy.
        FCObjImage original(image);

        FCEffectMirror mirror;
        image.RunEffect(mirror);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(std::memcmp(image.GetBits(x, y), original.GetBits(c.width - 1 - x, y), bytes), 0)
                    << c.width << "x" << c.bpp << " at " << x << "," << y;
    }
}

TEST(EffectMirror, LeavesEightBitImagesAlone) {
    FCObjImage image = Make(3, 1, 8);
    image.GetBits(0)[0] = 1;
    image.GetBits(0)[2] = 3;
    FCEffectMirror mirror;
    image.RunEffect(mirror);
    EXPECT_EQ(image.GetBits(0)[0], 1);
    EXPECT_EQ(image.GetBits(0)[2], 3);
}
