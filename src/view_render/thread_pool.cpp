#include "view_render/thread_pool.h"

#include "platform/imaging/thread_split.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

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

ThreadPool::ThreadPool(std::size_t workers, std::chrono::milliseconds idleExpiry)
    : m_maxWorkers(std::max<std::size_t>(1, workers)), m_idleExpiry(idleExpiry) {}

ThreadPool::~ThreadPool() { Shutdown(); }

std::size_t ThreadPool::LiveWorkers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_liveWorkers;
}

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
            lock.unlock();
            QCoreApplication::sendPostedEvents();
            lock.lock();
        }
    }
    m_joined = true;
}

void ThreadPool::StartWorkerIfNeeded() {
    // Called under m_mutex. Each idle worker takes one queued job.
    if (m_jobs.size() <= m_idleWorkers || m_liveWorkers >= m_maxWorkers) {
        m_wake.notify_one();
        return;
    }
    try {
        // Detached: a worker's last step is giving up the lock after counting itself out, and
        // Shutdown waits for that count, so nothing outlives the pool.
        std::thread([this] { WorkerLoop(); }).detach();
        ++m_liveWorkers;
    } catch (const std::system_error&) {
        // No thread to be had: the workers there are take the job in turn.
        m_wake.notify_one();
    }
}

void ThreadPool::Submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // While stopping, the workers still there drain what is queued, this job included.
        if (!m_stopping || m_liveWorkers > 0) {
            m_jobs.push_back(std::move(job));
            if (!m_stopping) StartWorkerIfNeeded();
            else m_wake.notify_one();
            if (m_liveWorkers > 0) return;
            job = std::move(m_jobs.back());  // not even one worker could start
            m_jobs.pop_back();
        }
    }
    job();  // shut down: nothing in the background any more
}

void ThreadPool::WorkerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_wake.wait_for(lock, m_idleExpiry, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idleWorkers;
        if (m_jobs.empty()) {
            // Stopping and drained, or idle too long. Decided under the lock a submitter takes,
            // so a job is either queued while a worker will still see it, or a new worker starts.
            --m_liveWorkers;
            m_workerEnded.notify_all();
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job holds goes before the lock is taken again
        lock.lock();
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
