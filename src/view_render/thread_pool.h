#pragma once
// The process thread pool: std::thread workers shared by every task queue, started when work
// arrives and ended after a while without any, so an idle viewer keeps no threads it does not use.
// Work items mirror what the queues need of a pool: create, submit, wait for the callbacks
// to finish, close.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace view_render {

class ThreadPool {
public:
    // The process-wide pool, started on first use. The exit sequence ends it with
    // ShutdownProcessPool() before static destruction: its jobs use other statics.
    static ThreadPool& Instance();

    // At most `workers` run at once; one idle for `idleExpiry` ends.
    explicit ThreadPool(std::size_t workers, std::chrono::milliseconds idleExpiry = std::chrono::seconds(20));
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // Shuts down, if that has not happened yet.
    ~ThreadPool();

    // Runs what is queued (and what those jobs queue in turn), then waits for the workers to end. A job
    // submitted afterwards runs at once on the submitting thread, so none is ever lost and none
    // outlives the caller. While waiting, events posted to the calling thread are delivered
    // when it is the application's thread, so a worker handing back to a window there is not
    // left waiting. Must not be called from one of the pool's own jobs.
    void Shutdown();

    void Submit(std::function<void()> job);
    // The most workers that run at once.
    std::size_t WorkerCount() const { return m_maxWorkers; }
    // Workers alive now (busy or waiting for work).
    std::size_t LiveWorkers() const;

private:
    void WorkerLoop();
    // Starts a worker when the queue holds more jobs than there are idle workers to take them.
    void StartWorkerIfNeeded();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_workerEnded;
    std::deque<std::function<void()>> m_jobs;
    const std::size_t m_maxWorkers;
    const std::chrono::milliseconds m_idleExpiry;
    bool m_stopping = false;
    std::size_t m_liveWorkers = 0;  // workers that may still take a job
    std::size_t m_idleWorkers = 0;  // of those, the ones waiting for one
    std::mutex m_shutdownMutex;     // one Shutdown waits, a second one waits for it
    bool m_joined = false;
};

// The exit sequence's step for the process pool: a no-op when no code made it. Reached through
// a pointer set when the pool starts, so that a program which never links the pool can still
// take this step.
inline std::atomic<void (*)()>& ProcessPoolShutdownHook() {
    static std::atomic<void (*)()> hook{nullptr};
    return hook;
}
inline void ShutdownProcessPool() {
    if (void (*shutdown)() = ProcessPoolShutdownHook().load()) shutdown();
}

// One piece of work: a callback that can be submitted any number of times.
class ThreadPoolWork : public std::enable_shared_from_this<ThreadPoolWork> {
public:
    static std::shared_ptr<ThreadPoolWork> Create(std::function<void()> callback,
                                                  ThreadPool* pool = nullptr);
    ThreadPoolWork(const ThreadPoolWork&) = delete;
    ThreadPoolWork& operator=(const ThreadPoolWork&) = delete;

    // Queues one run of the callback.
    void Submit();
    // Blocks until every submitted run has returned (queued runs are run, not dropped). Called
    // from inside one of its own runs (a run on the submitter once the pool is shut down, whose
    // callback hands back to its own thread), it does not wait for that run.
    void WaitForCallbacks();
    // Runs submitted and not yet returned.
    int Outstanding() const;

private:
    ThreadPoolWork(std::function<void()> callback, ThreadPool* pool);
    void RunOnce();

    std::function<void()> m_callback;
    ThreadPool* m_pool;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    int m_outstanding = 0;
};

using ThreadPoolWorkPtr = std::shared_ptr<ThreadPoolWork>;

}  // namespace view_render
