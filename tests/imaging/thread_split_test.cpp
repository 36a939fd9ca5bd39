/*
 * Checks SplitRows, which cuts a range of rows into bands and runs them on the caller and on
 * helper threads shared by the process. The tests tally what the bands did and look at the tally
 * after the split returns, so they rest on it returning only when all bands are done. The thread
 * limit belongs to the whole process, so a test that lowers it sets it back to 0. Work that
 * changes processor affinity or counts threads runs in a separate process, which reports through
 * its exit code.
 */
#include <gtest/gtest.h>

#include "platform/imaging/thread_split.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace imaging;

namespace {

// Runs one split and checks that its bands cover [0, count) exactly once.
bool CoversOnce(int count, std::int64_t work, std::set<std::thread::id>* threadsSeen = nullptr) {
    // One counter a row, so a missed row shows as 0 and a doubled one as 2; atomic because bands
    // may run on different threads.
    std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
    std::mutex mutex;
    SplitRows(count, work, [&](int begin, int end) {
        if (threadsSeen) {
            std::lock_guard<std::mutex> lock(mutex);
            threadsSeen->insert(std::this_thread::get_id());
        }
        for (int i = begin; i < end; ++i) ++hits[std::size_t(i)];
    });
    for (auto& h : hits)
        if (h.load() != 1) return false;
    return true;
}

}  // namespace

TEST(ThreadSplit, BandsCoverEveryRowExactlyOnce) {
    for (int count : {1, 2, 3, 7, 64, 1000, 4097}) {
        EXPECT_TRUE(CoversOnce(count, 1)) << count;
        EXPECT_TRUE(CoversOnce(count, 1 << 20)) << count;
    }
    int calls = 0;
    SplitRows(0, 1 << 20, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ThreadSplit, SmallJobsStayOnTheCallerAndTheLimitIsHonoured) {
    std::set<std::thread::id> seen;
    EXPECT_TRUE(CoversOnce(100, 10, &seen));
    // Comparing the sets, not just their sizes, also catches a job handed whole to a single
    // helper.
    EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});

    SetSplitThreadLimit(1);
    EXPECT_EQ(SplitThreadLimit(), 1);
    seen.clear();
    EXPECT_TRUE(CoversOnce(1000, 1 << 20, &seen));
    EXPECT_EQ(seen.size(), 1u);
    // 0 is not a limit of no threads: it returns to the default, which is at least 1.
    SetSplitThreadLimit(0);
    EXPECT_GE(SplitThreadLimit(), 1);
}

TEST(ThreadSplit, ConcurrentAndNestedSplitsAllFinish) {
    // Several callers at once share the helpers; a split inside a band runs inline.
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                // Lives on the caller's stack and is written by helpers, so the outer split must
                // not return before its last band ends.
                std::atomic<int> inner{0};
                SplitRows(32, 1 << 20, [&](int begin, int end) {
                    for (int i = begin; i < end; ++i)
                        SplitRows(16, 1 << 20, [&](int b, int e) { inner += e - b; });
                });
                if (inner.load() != 32 * 16) ++failures;
            }
        });
    for (auto& c : callers) c.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ThreadSplit, PoolsFollowTheProcessorsTheProcessMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableProcessorCount(), CPU_COUNT(&all));
    // In a child pinned to one processor (two where it may use more), as taskset would pin it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by exit code: 0 for matching counts, 1 for wrong ones, 2 if pinning failed.
    // _exit skips the exit handlers and buffered output copied from the parent.
    if (child == 0) {
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        int wanted = CPU_COUNT(&all) >= 2 ? 2 : 1;
        // Takes the lowest processors allowed: from a mask of 3, 5 and 7 it pins to 3 and 5.
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        if (sched_setaffinity(0, sizeof pinned, &pinned) != 0) _exit(2);
        SetSplitThreadLimit(0);
        _exit(UsableProcessorCount() == wanted && SplitThreadLimit() == wanted ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Linux lists one directory a thread here; the dot test drops "." and "..".
int ThreadsOfThisProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// Runs in a fresh process (a death test re-runs the program), so the pool starts empty and no
// other test's helpers are counted.
[[noreturn]] void SplitTwiceWithAnIdleSpellBetween() {
    SetHelperIdleExpiry(std::chrono::milliseconds(50));
    const int before = ThreadsOfThisProcess();
    std::atomic<int> rows{0};
    SplitRows(64, 1 << 20, [&](int begin, int end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rows += end - begin;
    });
    if (rows != 64) _exit(1);
    if (ThreadsOfThisProcess() <= before) _exit(2);  // the split had helpers
    // Polls for up to 500 x 10 ms, five seconds against an expiry of 50 ms, so a slow machine does
    // not fail the test.
    for (int i = 0; i < 500 && ThreadsOfThisProcess() > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ThreadsOfThisProcess() != before) _exit(3);  // idle helpers ended
    // and come back for the next split
    rows = 0;
    SplitRows(64, 1 << 20, [&](int begin, int end) { rows += end - begin; });
    _exit(rows == 64 ? 0 : 4);
}

}  // namespace

TEST(ThreadSplitDeathTest, HelpersStartWithWorkAndEndWhenIdle) {
    if (UsableProcessorCount() < 2) GTEST_SKIP() << "one processor: splits never leave the caller";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SplitTwiceWithAnIdleSpellBetween(), ::testing::ExitedWithCode(0), "");
}
