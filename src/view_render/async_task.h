#pragma once
// A piece of slow work: Execute runs on a worker of the process thread pool, OnComplete
// afterwards on the queue's window thread. Created with new; shared-pointer owned once queued.
#include "view_render/message_window.h"
#include "view_render/thread_pool.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CAsyncTaskQueue;

class CAsyncTask : public std::enable_shared_from_this<CAsyncTask> {
public:
    // Takes the next task id of the process (1, 2, 3, ...).
    CAsyncTask();
    CAsyncTask(const CAsyncTask&) = delete;
    CAsyncTask& operator=(const CAsyncTask&) = delete;
    virtual ~CAsyncTask();

    // The work, on a worker thread. Must not touch window-thread data; long work should
    // look at IsKeepRunning now and then.
    virtual void Execute() = 0;
    // On the window thread, after Execute returned.
    virtual void OnComplete() {}
    // Asks a running Execute to stop early; it is not interrupted.
    virtual void Cancel() { m_keep_running.store(0, std::memory_order_relaxed); }

    int GetTaskID() const { return m_task_id; }
    bool IsKeepRunning() const { return m_keep_running.load(std::memory_order_relaxed) != 0; }
    // The flag IsKeepRunning reads, for work that watches it itself (lives as long as the task).
    const std::atomic<std::int32_t>* KeepRunningFlag() const { return &m_keep_running; }
    // The window of the queue that started the task; 0 before it is started.
    FCWindowHandle GetOwnerWindow() const { return m_owner_wnd; }
    // Whether the task has been started and its completion not yet handled.
    bool HasWork() const { return m_work != nullptr; }

private:
    friend class CAsyncTaskQueue;

    FCWindowHandle m_owner_wnd = 0;
    view_render::ThreadPoolWorkPtr m_work;
    const std::int32_t m_task_id;
    // Written by the window thread, read by the worker: a stale read only delays the stop.
    std::atomic<std::int32_t> m_keep_running{1};
};

using CAsyncTaskPtr = std::shared_ptr<CAsyncTask>;
