#include <gtest/gtest.h>

#include "view_render/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

using view_render::ThreadPool;
using view_render::ThreadPoolWork;

TEST(ThreadPool, WaitCoversEverySubmittedRunOffTheCallingThread) {
    ThreadPool pool(3);
    std::atomic<int> runs{0};
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    auto work = ThreadPoolWork::Create([&] {
        if (std::this_thread::get_id() == caller) onCaller = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++runs;
    }, &pool);
    ASSERT_NE(work, nullptr);
    for (int i = 0; i < 10; ++i) work->Submit();
    work->WaitForCallbacks();
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(work->Outstanding(), 0);
    EXPECT_FALSE(onCaller.load());
    EXPECT_EQ(ThreadPoolWork::Create(nullptr, &pool), nullptr);
}

TEST(ThreadPool, JobsQueuedAtShutdownStillRun) {
    std::atomic<int> runs{0};
    {
        ThreadPool pool(1);
        for (int i = 0; i < 5; ++i) pool.Submit([&] { ++runs; });
    }
    EXPECT_EQ(runs.load(), 5);
}

TEST(ThreadPool, ShutdownRunsJobsQueuedBehindASlowOneBeforeItReturns) {
    ThreadPool pool(1);
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    auto used = std::make_unique<std::vector<int>>();  // what the queued jobs use
    pool.Submit([&] {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [&] { return open; });
    });
    for (int i = 0; i < 5; ++i) pool.Submit([&used, i] { used->push_back(i); });
    std::thread opener([&] {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    });
    pool.Shutdown();
    opener.join();
    EXPECT_EQ(*used, (std::vector<int>{0, 1, 2, 3, 4}));
    used.reset();  // a job still running in the background would now touch freed memory

    // Once shut down, a job runs at once on its submitter: nothing is lost, nothing lingers.
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    pool.Submit([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
    auto work = ThreadPoolWork::Create([&] { ranOn = std::thread::id(); }, &pool);
    work->Submit();
    EXPECT_EQ(work->Outstanding(), 0);
    work->WaitForCallbacks();
    pool.Shutdown();  // a second time is harmless
}

TEST(ThreadPool, AfterShutdownACallbackThatWaitsForItsOwnWorkReturns) {
    // A task queue's hand-back: the callback ends up waiting for the work's callbacks, which,
    // run on the submitter, includes the very run it is in.
    ThreadPool pool(2);
    pool.Shutdown();
    std::shared_ptr<ThreadPoolWork> work;
    int runs = 0;
    work = ThreadPoolWork::Create([&] {
        work->WaitForCallbacks();
        ++runs;
    }, &pool);
    work->Submit();
    work->Submit();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(work->Outstanding(), 0);
}

namespace {

// A static made after the process pool, so static destruction takes it first: what a job
// queued at exit would touch.
std::atomic<bool> g_exitResourceAlive{false};
std::atomic<bool> g_releaseWorkers{false};
std::atomic<int> g_queuedRuns{0};

struct ExitResource {
    ExitResource() { g_exitResourceAlive = true; }
    ~ExitResource() { g_exitResourceAlive = false; }
};

[[noreturn]] void QueueBehindBusyWorkersAndExit() {
    ThreadPool& pool = ThreadPool::Instance();
    static ExitResource resource;
    const int workers = int(pool.WorkerCount());
    for (int i = 0; i < workers; ++i)
        pool.Submit([] {
            while (!g_releaseWorkers && g_exitResourceAlive) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    const int queued = 8 * workers;
    for (int i = 0; i < queued; ++i)
        pool.Submit([] {
            if (!g_exitResourceAlive) ::_exit(3);  // run after the static it uses was destroyed
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++g_queuedRuns;
        });
    // The exit sequence of the programs: every worker busy, a queue behind them.
    g_releaseWorkers = true;
    view_render::ShutdownProcessPool();
    std::exit(g_queuedRuns == queued ? 0 : 4);
}

}  // namespace

TEST(ThreadPoolDeathTest, ExitSequenceRunsTheQueueWhileTheStaticsItUsesStillLive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QueueBehindBusyWorkersAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST(ThreadPool, ProcessPoolHasSeveralWorkers) {
    EXPECT_GE(ThreadPool::Instance().WorkerCount(), 2u);
    EXPECT_EQ(&ThreadPool::Instance(), &ThreadPool::Instance());
}

TEST(ThreadPool, WorkersStartWithWorkStayWithinTheBoundAndEndWhenIdle) {
    ThreadPool pool(4, std::chrono::milliseconds(50));
    EXPECT_EQ(pool.LiveWorkers(), 0u);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    bool release = false;
    std::atomic<int> runs{0};
    for (int i = 0; i < 10; ++i)
        pool.Submit([&] {
            std::unique_lock<std::mutex> lock(mutex);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            --running;
            ++runs;
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 4; }));
        EXPECT_EQ(pool.LiveWorkers(), 4u);
        release = true;
    }
    changed.notify_all();
    for (int i = 0; i < 1000 && pool.LiveWorkers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(most, 4);
    EXPECT_EQ(pool.LiveWorkers(), 0u);
    // Work after the idle workers ended starts new ones.
    auto work = ThreadPoolWork::Create([&] { ++runs; }, &pool);
    work->Submit();
    work->WaitForCallbacks();
    EXPECT_EQ(runs.load(), 11);
}
