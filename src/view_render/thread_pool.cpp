/*
 * Runs jobs on a fixed set of worker threads that share one queue under m_mutex. A ThreadPoolWork
 * wraps a callback: its Submit counts the run and hands the pool a job that calls RunOnce, which
 * runs the callback and lowers the count again for WaitForCallbacks. Shutdown lets the workers
 * drain the queue before joining them, and from then on Submit runs a job on the caller's own
 * thread.
 */
#include "view_render/thread_pool.h"

#include "platform/imaging/thread_split.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace view_render {

ThreadPool& ThreadPool::Instance() {
    // Enough workers that a few blocked hand-backs never starve the other queues.
    static ThreadPool pool(std::max<std::size_t>(4, std::size_t(imaging::UsableProcessorCount())));
    // Stored once, after the pool is built; the lambda calls Instance only later, so it does not
    // re-enter this initialisation.
    static const bool hooked = [] {
        ProcessPoolShutdownHook().store([] { Instance().Shutdown(); });
        return true;
    }();
    (void)hooked;
    return pool;
}

ThreadPool::ThreadPool(std::size_t workers) {
    workers = std::max<std::size_t>(1, workers);
    m_threads.reserve(workers);
    // Set before the first thread starts, because workers lower it as they end.
    m_liveWorkers = workers;
    for (std::size_t i = 0; i < workers; ++i) m_threads.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() { Shutdown(); }

void ThreadPool::Shutdown() {
    std::lock_guard<std::mutex> once(m_shutdownMutex);
    if (m_joined) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    const QCoreApplication* app = QCoreApplication::instance();
    const bool onAppThread = app && app->thread() == QThread::currentThread();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_liveWorkers > 0) {
            if (!onAppThread) {
                m_workerEnded.wait(lock);
                continue;
            }
            m_workerEnded.wait_for(lock, std::chrono::milliseconds(5));
            // Handlers run by sendPostedEvents may submit jobs, which takes m_mutex, so it is
            // released here.
            lock.unlock();
            QCoreApplication::sendPostedEvents();
            lock.lock();
        }
    }
    for (auto& thread : m_threads) thread.join();
    m_joined = true;
}

void ThreadPool::Submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tests for live workers rather than m_stopping, so jobs queued by jobs during shutdown
        // still run on a worker.
        if (m_liveWorkers > 0) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job();  // shut down: nothing in the background any more
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                // Stopping and drained. Decided under the lock a submitter takes, so a job is
                // either queued while a worker will still see it, or run by its submitter.
                --m_liveWorkers;
                m_workerEnded.notify_all();
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

std::shared_ptr<ThreadPoolWork> ThreadPoolWork::Create(std::function<void()> callback, ThreadPool* pool) {
    if (!callback) return nullptr;
    return std::shared_ptr<ThreadPoolWork>(
        new ThreadPoolWork(std::move(callback), pool ? pool : &ThreadPool::Instance()));
}

ThreadPoolWork::ThreadPoolWork(std::function<void()> callback, ThreadPool* pool)
    : m_callback(std::move(callback)), m_pool(pool) {}

void ThreadPoolWork::Submit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before queueing, so a wait that follows sees this run. The lock is dropped
        // before the pool is called, since after shutdown RunOnce runs right here and takes it
        // again.
        ++m_outstanding;
    }
    // The queued job keeps the work alive until its run has returned.
    m_pool->Submit([self = shared_from_this()] { self->RunOnce(); });
}

namespace {
// The work whose callback this thread is running.
thread_local const ThreadPoolWork* t_runningWork = nullptr;
}  // namespace

void ThreadPoolWork::RunOnce() {
    // After shutdown a callback that submits another work runs it nested on this thread, so the
    // outer work is put back afterwards.
    const ThreadPoolWork* outer = t_runningWork;
    t_runningWork = this;
    m_callback();
    t_runningWork = outer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_outstanding;
    }
    m_done.notify_all();
}

void ThreadPoolWork::WaitForCallbacks() {
    // With 3 runs outstanding, a call from inside one of them returns once the count is down to 1.
    const int own = t_runningWork == this ? 1 : 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this, own] { return m_outstanding <= own; });
}

int ThreadPoolWork::Outstanding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outstanding;
}

}  // namespace view_render
