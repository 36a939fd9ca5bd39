#pragma once
// Runs tasks one at a time (GetMaxRunning) on the process thread pool and completes them on
// the thread that owns the queue. Every operation is called on that thread only.
#include "view_render/async_task.h"
#include "view_render/message_window.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class CAsyncTaskQueue : public FCMessageWindow {
public:
    // wParam = task id, lParam = id of the sending thread.
    static constexpr std::uint32_t MSG_TASK_FINISHED = 0x8081;
    // wParam = address of a ForwardSendRecord: the window thread sends that message for the worker.
    static constexpr std::uint32_t MSG_FORWARD_SEND = 0x8082;

    struct ForwardSendRecord {
        FCWindowHandle window;
        std::uint32_t message;
        FCMsgParam wParam;
        FCMsgParam lParam;
    };

    CAsyncTaskQueue();
    // Waits for running tasks, then drops every task without completing it.
    ~CAsyncTaskQueue() override;

    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override;
    // How many tasks may run at once; tasks wait in pending while the limit is reached.
    virtual unsigned GetMaxRunning() { return 1; }
    // Called with a task just before it is started (its owner window is already set).
    virtual void OnBeforeRun(const CAsyncTaskPtr& task) {}

    // Takes ownership of a task made with new (or shares it, when a shared pointer already owns
    // it), queues it at the back and starts what the limit allows. A task already in this queue
    // is not queued twice.
    void AddTask(CAsyncTask* task);
    void AddTask(CAsyncTaskPtr task);
    // Starts pending tasks while the running count is below the limit.
    void RunPending();
    // Blocks until every running task's Execute has returned. Their completions follow later,
    // from messages, when the thread next handles events.
    void WaitRunning();
    // Cancel() on every running task, in ascending id order.
    void CancelRunning();
    // Drops the pending tasks from the back; tasks nobody else holds are destroyed unrun.
    void ClearPending();
    // ClearPending, then CancelRunning.
    void CancelAll();

    std::size_t RunningCount() const { return m_running.size(); }
    std::size_t PendingCount() const { return m_pending.size(); }

    // For a worker: reaches `record.window` synchronously through the queue's window.
    static void ForwardSend(FCWindowHandle queueWindow, const ForwardSendRecord& record);

private:
    bool IsQueued(const CAsyncTask* task) const;
    FCMsgResult OnTaskFinished(std::int32_t taskId, std::intptr_t senderThread);

    std::map<std::int32_t, CAsyncTaskPtr> m_running;
    std::deque<CAsyncTaskPtr> m_pending;
    // Cleared by the destructor, so a handler can tell that a completion hook destroyed us.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
