// The resize worker: one thread for its job list, started on demand and ending by itself;
// Stop drops what waits and waits for what runs, within its time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "mainwnd/resize_worker.h"

namespace {

using namespace std::chrono_literals;

// A gate a job waits at until the test opens it.
class Gate {
public:
    void Open() { m_open.set_value(); }
    void Wait() { m_opened.wait(); }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened = m_open.get_future().share();
};

bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(ResizeWorker, RunsJobsInOrderOnOneThreadThatEndsWhenTheListIsEmpty) {
    CResizeWorker worker;
    EXPECT_FALSE(worker.IsRunning());
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Gate gate;
    worker.Queue([&] { gate.Wait(); });  // holds the thread so the rest queue behind it
    for (int i = 0; i < 5; ++i)
        worker.Queue([&, i] {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    EXPECT_TRUE(worker.IsRunning());
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4}));
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // a new job after the thread ended starts another
    std::atomic<bool> ran{false};
    worker.Queue([&] { ran = true; });
    EXPECT_TRUE(WaitUntil([&] { return ran.load() && !worker.IsRunning(); }));
}

TEST(ResizeWorker, StopDropsWaitingJobsAndWaitsForTheRunningOne) {
    CResizeWorker worker;
    Gate started, release;
    std::atomic<int> finished{0}, later{0};
    worker.Queue([&] {
        started.Open();
        release.Wait();
        ++finished;
    });
    for (int i = 0; i < 3; ++i) worker.Queue([&] { ++later; });
    started.Wait();
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        release.Open();
    });
    EXPECT_TRUE(worker.Stop(10000));
    opener.join();
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(later.load(), 0);
    EXPECT_FALSE(worker.IsRunning());
}

TEST(ResizeWorker, StopGivesUpAfterItsTimeAndTheForgottenThreadTakesNoMoreJobs) {
    CResizeWorker worker;
    Gate started, release;
    std::atomic<bool> slowDone{false};
    std::atomic<std::thread::id> slowThread, nextThread;
    worker.Queue([&] {
        slowThread = std::this_thread::get_id();
        started.Open();
        release.Wait();
        slowDone = true;
    });
    started.Wait();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.Stop(100));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(slowDone.load());
    // the next job gets a thread of its own while the forgotten one is still busy
    std::atomic<bool> nextDone{false};
    worker.Queue([&] {
        nextThread = std::this_thread::get_id();
        nextDone = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return nextDone.load(); }));
    EXPECT_NE(nextThread.load(), slowThread.load());
    EXPECT_FALSE(worker.WaitAllEnded(50));  // the forgotten thread still runs
    release.Open();
    EXPECT_TRUE(worker.WaitAllEnded(5000));
    EXPECT_TRUE(slowDone.load());
}

TEST(ResizeWorker, StopFromItsOwnJobDoesNotWaitForItself) {
    CResizeWorker worker;
    std::promise<bool> answer;
    worker.Queue([&] { answer.set_value(worker.Stop(16777215u)); });
    auto result = answer.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST(ResizeWorker, DestroyingItWaitsForTheRunningJob) {
    std::atomic<bool> done{false};
    {
        CResizeWorker worker;
        Gate started;
        worker.Queue([&] {
            started.Open();
            std::this_thread::sleep_for(100ms);
            done = true;
        });
        started.Wait();
    }
    EXPECT_TRUE(done.load());
}

}  // namespace
