#include "popup_dialog/feedback_send_worker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace feedback {

// Everything the thread uses lives here, shared with it, so a thread let go by Stop never
// reaches a destroyed worker.
struct CSendWorker::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::function<void()>> pending;
    std::thread thread;
    std::thread::id threadId;
    bool running = false;  // the thread is in its loop
};

CSendWorker::CSendWorker() : m_shared(std::make_shared<Shared>()) {}

CSendWorker::~CSendWorker() { Stop(kStopWaitMs); }

void CSendWorker::Queue(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->pending.push_back(std::move(task));
    if (m_shared->running) return;
    if (m_shared->thread.joinable()) m_shared->thread.join();  // its loop has ended
    m_shared->running = true;
    std::shared_ptr<Shared> shared = m_shared;
    m_shared->thread = std::thread([shared] {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> l(shared->mutex);
                if (shared->pending.empty()) {
                    shared->running = false;
                    shared->finished.notify_all();
                    return;
                }
                task = std::move(shared->pending.front());
                shared->pending.pop_front();
            }
            task();
        }
    });
    m_shared->threadId = m_shared->thread.get_id();
}

bool CSendWorker::Stop(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->pending.clear();
    if (!m_shared->thread.joinable()) return true;
    if (std::this_thread::get_id() == m_shared->threadId) return true;
    const bool ended = m_shared->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                   [this] { return !m_shared->running; });
    std::thread thread = std::move(m_shared->thread);
    m_shared->threadId = {};
    lock.unlock();
    if (ended) {
        thread.join();
        return true;
    }
    // Forgotten, as a timed-out wait forgets a thread handle; it ends by itself.
    thread.detach();
    m_shared = std::make_shared<Shared>();
    return false;
}

bool CSendWorker::HasThread() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->thread.joinable();
}

}  // namespace feedback
