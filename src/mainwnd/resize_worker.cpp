#include "mainwnd/resize_worker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "log/my_log.h"

// What the thread and the owner share; the thread keeps it alive, so a forgotten thread can
// finish after the worker object is gone.
struct CResizeWorker::Shared {
    std::mutex lock;
    std::condition_variable ended;
    std::deque<Job> jobs;
    bool running = false;
    std::thread::id threadId;
    unsigned generation = 0;  // which thread the owner still waits for
    int threads = 0;          // threads alive, forgotten ones included
};

CResizeWorker::CResizeWorker() : m_shared(std::make_shared<Shared>()) {}

CResizeWorker::~CResizeWorker() { Stop(16777215u); }

bool CResizeWorker::Queue(Job job) {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->jobs.push_back(std::move(job));
    if (m_shared->running) return true;
    try {
        const unsigned generation = ++m_shared->generation;
        std::thread thread([shared = m_shared, generation] { RunJobs(shared, generation); });
        m_shared->threadId = thread.get_id();
        m_shared->running = true;
        ++m_shared->threads;
        thread.detach();  // it ends by itself; Stop waits for it through `ended`
    } catch (const std::system_error& e) {
        MYLOG_INFO(QStringLiteral("the resize thread cannot start: %1").arg(QString::fromLocal8Bit(e.what())));
        m_shared->jobs.pop_back();
        return false;
    }
    return true;
}

bool CResizeWorker::Stop(unsigned timeoutMs) {
    std::unique_lock<std::mutex> guard(m_shared->lock);
    m_shared->jobs.clear();
    if (!m_shared->running || m_shared->threadId == std::this_thread::get_id()) return true;
    const unsigned waitingFor = m_shared->generation;
    const bool done = m_shared->ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        return !m_shared->running || m_shared->generation != waitingFor;
    });
    if (done) return true;
    // Forget the thread: it finishes its job and ends; a later job starts a new one.
    m_shared->running = false;
    m_shared->threadId = {};
    ++m_shared->generation;
    return false;
}

bool CResizeWorker::IsRunning() const {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->running;
}

bool CResizeWorker::WaitAllEnded(unsigned timeoutMs) {
    std::unique_lock<std::mutex> guard(m_shared->lock);
    return m_shared->ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_shared->threads == 0; });
}

void CResizeWorker::RunJobs(const std::shared_ptr<Shared>& shared, unsigned generation) {
    for (;;) {
        CResizeWorker::Job job;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            // A forgotten thread takes no further jobs: they belong to its successor.
            if (shared->generation != generation || shared->jobs.empty()) {
                if (shared->generation == generation) {
                    shared->running = false;
                    shared->threadId = {};
                }
                --shared->threads;
                shared->ended.notify_all();
                return;
            }
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        job();
    }
}
