#pragma once
// The feedback dialog's send worker: a runner of one thread for tasks queued from the window
// thread. The thread starts with the first task and ends when the list is empty.
#include <QString>

#include <functional>
#include <memory>

namespace feedback {

class CSendWorker {
public:
    CSendWorker();
    // Stops as Stop(kStopWaitMs) does.
    ~CSendWorker();
    CSendWorker(const CSendWorker&) = delete;
    CSendWorker& operator=(const CSendWorker&) = delete;

    // Appends a task and starts the thread when there is none. Any thread.
    void Queue(std::function<void()> task);
    // Drops the pending tasks and, unless called on the worker's own thread, waits for the
    // running one to end. When the wait runs out the thread is let go (it finishes on its own;
    // nothing of this object is touched by it) and the answer is false.
    bool Stop(int timeoutMs);
    bool HasThread() const;

    static constexpr int kStopWaitMs = 0xFFFFFF;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace feedback
