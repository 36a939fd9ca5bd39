#include "view_render/thread_pool.h"

#include <algorithm>

namespace view_render {

ThreadPool& ThreadPool::Instance() {
    // Enough workers that a few blocked hand-backs never starve the other queues.
    static ThreadPool pool(std::max<std::size_t>(4, std::thread::hardware_concurrency()));
    return pool;
}

ThreadPool::ThreadPool(std::size_t workers) {
    workers = std::max<std::size_t>(1, workers);
    m_threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) m_threads.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) thread.join();
}

void ThreadPool::Submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) return;  // stopping and drained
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
        ++m_outstanding;
    }
    // The queued job keeps the work alive until its run has returned.
    m_pool->Submit([self = shared_from_this()] { self->RunOnce(); });
}

void ThreadPoolWork::RunOnce() {
    m_callback();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_outstanding;
    }
    m_done.notify_all();
}

void ThreadPoolWork::WaitForCallbacks() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_outstanding == 0; });
}

int ThreadPoolWork::Outstanding() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outstanding;
}

}  // namespace view_render
