/*
 * Counts timer ticks in subclassed owners while PumpUntil and PumpFor let the event loop run, and
 * checks who is called, when the calls end and what is left behind. Ticks arrive only while a test
 * pumps, so counts read between pumps are stable. The instance count and the dispatcher are shared
 * by the whole process, so owners must be gone when their test ends.
 */
#include "widgets/timer_notify.h"

#include "widget_test_support.h"
#include "support/exit_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

class CountingTimer : public FCTimerNotify {
public:
    void OnTimer() override {
        ++ticks;
        // Runs a copy of the hook, because the hook may delete this object and its onTick with it.
        // Nothing of the object may be touched after the call.
        if (auto hook = onTick) hook(*this);
    }
    int ticks = 0;
    std::function<void(CountingTimer&)> onTick;
};

}  // namespace

TEST(TimerNotify, TicksReachOnlyTheOwnerOfTheTimer) {
    CountingTimer running, idle;
    running.StartTimer(1);
    EXPECT_NE(running.GetTimerId(), 0u);
    EXPECT_EQ(idle.GetTimerId(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return running.ticks >= 3; }));
    EXPECT_EQ(idle.ticks, 0);
}

TEST(TimerNotify, TwoTimersRunSideBySideWithTheirOwnIds) {
    CountingTimer a, b;
    a.StartTimer(1);
    b.StartTimer(2);
    EXPECT_NE(a.GetTimerId(), b.GetTimerId());
    ASSERT_TRUE(PumpUntil([&] { return a.ticks >= 2 && b.ticks >= 2; }));
}

TEST(TimerNotify, StoppedTimerNeverTicksAgain) {
    CountingTimer timer;
    timer.StartTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return timer.ticks >= 1; }));
    timer.StopTimer();
    EXPECT_EQ(timer.GetTimerId(), 0u);
    // The baseline is read after the stop, so ticks that came before it don't count against the
    // timer.
    const int ticks = timer.ticks;
    PumpFor(30);
    EXPECT_EQ(timer.ticks, ticks);
    timer.StopTimer();  // stopping a stopped timer is harmless
    EXPECT_EQ(timer.GetTimerId(), 0u);
}

TEST(TimerNotify, StartingAgainReplacesTheRunningTimer) {
    CountingTimer timer;
    timer.StartTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return timer.ticks >= 1; }));
    timer.StartTimer(100000);  // the fast timer must be gone; this one never fires here
    EXPECT_NE(timer.GetTimerId(), 0u);
    const int ticks = timer.ticks;
    PumpFor(30);
    EXPECT_EQ(timer.ticks, ticks);
}

TEST(TimerNotify, OwnerStoppingItselfInOnTimerGetsNoFurtherTicks) {
    CountingTimer timer;
    timer.onTick = [](CountingTimer& t) {
        // Stops on the third tick exactly; one that slipped through later would make the count 4.
        if (t.ticks == 3) t.StopTimer();
    };
    timer.StartTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return !timer.IsTimerRunning(); }));
    PumpFor(30);
    EXPECT_EQ(timer.ticks, 3);
}

TEST(TimerNotify, DestroyedOwnerIsNeverCalledAndTheSharedMapFollowsTheInstances) {
    ASSERT_EQ(FCTimerNotify::InstanceCount(), 0);
    EXPECT_FALSE(FCTimerNotify::DispatcherExists());
    int watcherTicks = 0;
    {
        auto doomed = std::make_unique<CountingTimer>();
        CountingTimer watcher;
        watcher.onTick = [&](CountingTimer&) { ++watcherTicks; };
        EXPECT_TRUE(FCTimerNotify::DispatcherExists());
        EXPECT_EQ(FCTimerNotify::InstanceCount(), 2);
        doomed->StartTimer(1);
        watcher.StartTimer(1);
        // Destroyed after its start but before the loop has run. The watcher's three ticks then
        // show that the loop ran long enough for a stray one to surface.
        doomed.reset();  // its pending ticks must go nowhere
        ASSERT_TRUE(PumpUntil([&] { return watcherTicks >= 3; }));
    }
    EXPECT_EQ(FCTimerNotify::InstanceCount(), 0);
    EXPECT_FALSE(FCTimerNotify::DispatcherExists());

    // An owner made after the teardown has to bring the dispatcher back and get ticks through it.
    CountingTimer later;
    EXPECT_TRUE(FCTimerNotify::DispatcherExists());
    later.StartTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return later.ticks >= 1; }));
}

TEST(TimerNotify, LastOwnerDeletingItselfInOnTimer) {
    auto* timer = new CountingTimer;
    bool deleted = false;
    timer->onTick = [&](CountingTimer& t) {
        delete &t;
        deleted = true;
    };
    timer->StartTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return deleted; }));
    EXPECT_FALSE(FCTimerNotify::DispatcherExists());
    // Pumps on with no owner left, so that anything still queued for the deleted one would come
    // out here.
    PumpFor(20);

    CountingTimer next;
    next.StartTimer(1);
    ASSERT_TRUE(PumpUntil([&] { return next.ticks >= 2; }));
}

TEST(TimerNotify, TimerThatCannotBeHadStaysStopped) {
    CountingTimer timer;
    timer.StartTimer(-5);
    EXPECT_EQ(timer.GetTimerId(), 0u);
    // Thread timers belong to the window thread; asked elsewhere, nothing is registered.
    std::thread([&] { timer.StartTimer(1); }).join();
    EXPECT_EQ(timer.GetTimerId(), 0u);
    PumpFor(20);
    EXPECT_EQ(timer.ticks, 0);
}

int main(int argc, char** argv) {
    // Must exist before the first test starts a timer and outlive the last one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    test_support::InstallExitSequence();
    return RUN_ALL_TESTS();
}
