/*
 * Cuts a row range into bands and runs them on the calling thread plus a lazily started pool of
 * helpers. SplitRows picks a thread count from the work size, posts one shared Job to the pool
 * once per helper wanted, then claims bands itself. Bands are handed out by an atomic counter, so
 * whichever thread is free takes the next. The caller returns once the count of finished bands
 * reaches the total.
 */
#include "platform/imaging/thread_split.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

namespace {

// Below this much work a split stays on the calling thread.
constexpr std::int64_t kMinParallelWork = 1 << 20;
// Each band should carry at least this much work, so handing it over pays.
constexpr std::int64_t kMinBandWork = 1 << 17;
constexpr int kMaxThreads = 16;

// Set once in each pool thread, so a split started from inside a band on a helper runs inline
// there.
thread_local bool t_isHelper = false;
std::atomic<int> g_limit{0};

int DefaultThreads() { return std::clamp(UsableProcessorCount(), 1, kMaxThreads); }

struct Job {
    // Points at the caller's function. A helper that dequeues the job after SplitRows has returned
    // finds no band left and never dereferences it; the shared_ptr keeps the counters alive for
    // it.
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int bands = 0;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    // Claims and runs bands until none are left.
    void Work() {
        for (;;) {
            const int band = next.fetch_add(1);
            if (band >= bands) return;
            // Neighbouring bands share a boundary, so nothing is skipped or repeated: count 10 in
            // 4 bands gives 0-2, 2-5, 5-7, 7-10. The 64-bit product cannot overflow.
            const int begin = int(std::int64_t(count) * band / bands);
            const int end = int(std::int64_t(count) * (band + 1) / bands);
            (*body)(begin, end);
            if (done.fetch_add(1) + 1 == bands) {
                // Taking the mutex keeps this notify from falling between the waiter's check of
                // done and its sleep, which would lose the wakeup.
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }
};

class Pool {
public:
    explicit Pool(int helpers) {
        for (int i = 0; i < helpers; ++i) m_threads.emplace_back([this] { Run(); });
    }
    int Helpers() const { return int(m_threads.size()); }
    void Post(const std::shared_ptr<Job>& job, int copies) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < copies; ++i) m_queue.push_back(job);
        }
        if (copies == 1) m_wake.notify_one();
        else m_wake.notify_all();
    }

private:
    void Run() {
        t_isHelper = true;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job->Work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_threads;
};

Pool& SharedPool() {
    // Never destroyed: helpers sleep until the process ends, so exit never waits on them.
    static Pool* pool = new Pool(DefaultThreads() - 1);
    return *pool;
}

}  // namespace

int UsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        if (allowed > 0) return allowed;
    }
    // Reached when the affinity call fails; hardware_concurrency may return 0 for unknown.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

int SplitThreadLimit() {
    const int limit = g_limit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, kMaxThreads) : DefaultThreads();
}

void SetSplitThreadLimit(int threads) { g_limit.store(std::max(0, threads), std::memory_order_relaxed); }

void SplitRows(int count, std::int64_t workPerItem, const std::function<void(int, int)>& body) {
    if (count <= 0) return;
    const std::int64_t total = std::int64_t(count) * std::max<std::int64_t>(workPerItem, 1);
    int threads = t_isHelper ? 1 : SplitThreadLimit();
    // At exactly 1 << 20 units of work, the division by kMinBandWork allows at most 8 threads.
    if (threads > 1 && total >= kMinParallelWork)
        threads = int(std::min<std::int64_t>({threads, std::int64_t(SharedPool().Helpers()) + 1, count,
                                              total / kMinBandWork}));
    else
        threads = 1;
    if (threads <= 1) {
        body(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    // A few bands per thread even out rows of uneven cost.
    job->bands = int(std::min<std::int64_t>(count, std::int64_t(threads) * 4));
    SharedPool().Post(job, threads - 1);
    job->Work();
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load() == job->bands; });
}

}  // namespace imaging
