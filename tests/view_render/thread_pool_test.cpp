#include <gtest/gtest.h>

#include "view_render/thread_pool.h"

#include <atomic>
#include <set>
#include <thread>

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

TEST(ThreadPool, ProcessPoolHasSeveralWorkers) {
    EXPECT_GE(ThreadPool::Instance().WorkerCount(), 2u);
    EXPECT_EQ(&ThreadPool::Instance(), &ThreadPool::Instance());
}
