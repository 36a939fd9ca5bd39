#pragma once
// The process thread pool: a fixed set of std::thread workers shared by every task queue.
// Work items mirror what the queues need of a pool: create, submit, wait for the callbacks
// to finish, close.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace view_render {

class ThreadPool {
public:
    // The process-wide pool, started on first use and joined at exit.
    static ThreadPool& Instance();

    explicit ThreadPool(std::size_t workers);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // Runs what is still queued, then joins the workers.
    ~ThreadPool();

    void Submit(std::function<void()> job);
    std::size_t WorkerCount() const { return m_threads.size(); }

private:
    void WorkerLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// One piece of work: a callback that can be submitted any number of times.
class ThreadPoolWork : public std::enable_shared_from_this<ThreadPoolWork> {
public:
    static std::shared_ptr<ThreadPoolWork> Create(std::function<void()> callback,
                                                  ThreadPool* pool = nullptr);
    ThreadPoolWork(const ThreadPoolWork&) = delete;
    ThreadPoolWork& operator=(const ThreadPoolWork&) = delete;

    // Queues one run of the callback.
    void Submit();
    // Blocks until every submitted run has returned (queued runs are run, not dropped).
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
