#include "view_render/async_task_queue.h"

#include "view_render/com_guard.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Runs on a pool worker: the work, then the synchronous hand-back to the window thread.
// The send returns at once when the queue's window is gone (the queue is waiting for us).
void RunTaskOnWorker(CAsyncTask* task, FCWindowHandle owner, std::int32_t taskId) {
    FCAutoInitializeCOM com;
    try {
        task->Execute();
    } catch (const std::bad_alloc&) {
        // Out of memory for this picture: the task ends with what it has (usually nothing),
        // which its window takes as a picture that could not be made.
    }
    FCMessageWindow::SendMessage(owner, CAsyncTaskQueue::MSG_TASK_FINISHED, taskId,
                                 FCMessageWindow::CurrentThreadId());
}

}  // namespace

CAsyncTaskQueue::CAsyncTaskQueue() { Create(); }

CAsyncTaskQueue::~CAsyncTaskQueue() {
    *m_alive = false;
    WaitRunning();
    Destroy();
    while (!m_pending.empty()) m_pending.pop_back();
    m_running.clear();
}

void CAsyncTaskQueue::AddTask(CAsyncTask* task) {
    if (!task) return;
    CAsyncTaskPtr owned = task->weak_from_this().lock();
    // If making the owner fails, the shared pointer deletes the task and the failure propagates.
    if (!owned) owned.reset(task);
    AddTask(std::move(owned));
}

void CAsyncTaskQueue::AddTask(CAsyncTaskPtr task) {
    if (!task || IsQueued(task.get())) return;
    m_pending.push_back(std::move(task));
    RunPending();
}

bool CAsyncTaskQueue::IsQueued(const CAsyncTask* task) const {
    auto running = m_running.find(task->GetTaskID());
    if (running != m_running.end() && running->second.get() == task) return true;
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [task](const CAsyncTaskPtr& p) { return p.get() == task; });
}

void CAsyncTaskQueue::RunPending() {
    if (m_running.size() >= GetMaxRunning()) return;
    while (!m_pending.empty()) {
        CAsyncTaskPtr task = m_pending.front();
        task->m_owner_wnd = GetSafeHwnd();
        OnBeforeRun(task);
        // The hook may have changed the pending list: take out this task, wherever it is now.
        if (!m_pending.empty() && m_pending.front() == task) {
            m_pending.pop_front();
        } else {
            auto it = std::find(m_pending.begin(), m_pending.end(), task);
            if (it != m_pending.end()) m_pending.erase(it);
        }
        const std::int32_t id = task->GetTaskID();
        m_running[id] = task;
        CAsyncTask* raw = task.get();
        const FCWindowHandle owner = task->m_owner_wnd;
        // The running map keeps the task alive until its completion has waited for this callback.
        task->m_work = view_render::ThreadPoolWork::Create([raw, owner, id] { RunTaskOnWorker(raw, owner, id); });
        task->m_work->Submit();
        task.reset();
        if (m_running.size() >= GetMaxRunning()) break;
    }
}

FCMsgResult CAsyncTaskQueue::OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) {
    switch (message) {
    case MSG_TASK_FINISHED:
        return OnTaskFinished(std::int32_t(wParam), std::intptr_t(lParam));
    case MSG_FORWARD_SEND: {
        const auto* record = reinterpret_cast<const ForwardSendRecord*>(wParam);
        if (record) SendMessage(record->window, record->message, record->wParam, record->lParam);
        return 0;
    }
    default:
        break;
    }
    return FCMessageWindow::OnMessage(message, wParam, lParam);
}

FCMsgResult CAsyncTaskQueue::OnTaskFinished(std::int32_t taskId, std::intptr_t senderThread) {
    // Let the worker return to the pool before the completion hook runs.
    if (senderThread != CurrentThreadId()) ReplyMessage(0);

    auto it = m_running.find(taskId);
    if (it != m_running.end()) {
        CAsyncTaskPtr task = it->second;  // alive through the hook, whatever the hook does
        const std::shared_ptr<bool> alive = m_alive;
        task->OnComplete();
        if (!*alive) return 0;  // the hook destroyed this queue
        if (task->m_work) {
            // The callback is past its send; wait for its last steps.
            task->m_work->WaitForCallbacks();
            task->m_work.reset();
        }
        auto again = m_running.find(taskId);
        if (again != m_running.end() && again->second == task) m_running.erase(again);
    }
    // An id we no longer know (handled already after WaitRunning) is ignored, but the next
    // pending task still gets its turn.
    RunPending();
    return 0;
}

void CAsyncTaskQueue::WaitRunning() {
    if (m_running.empty()) return;
    // Without the window a worker's hand-back returns at once instead of waiting for us.
    Destroy();
    std::vector<std::int32_t> ids;
    ids.reserve(m_running.size());
    for (auto& [id, task] : m_running) {
        ids.push_back(id);
        if (task->m_work) {
            task->m_work->WaitForCallbacks();
            task->m_work.reset();
        }
    }
    Create();
    // The completions run later, when this thread next handles its events.
    const std::intptr_t self = CurrentThreadId();
    for (std::int32_t id : ids) PostMessage(GetSafeHwnd(), MSG_TASK_FINISHED, id, self);
}

void CAsyncTaskQueue::CancelRunning() {
    for (auto& [id, task] : m_running) task->Cancel();
}

void CAsyncTaskQueue::ClearPending() {
    while (!m_pending.empty()) m_pending.pop_back();
}

void CAsyncTaskQueue::CancelAll() {
    ClearPending();
    CancelRunning();
}

void CAsyncTaskQueue::ForwardSend(FCWindowHandle queueWindow, const ForwardSendRecord& record) {
    SendMessage(queueWindow, MSG_FORWARD_SEND, reinterpret_cast<FCMsgParam>(&record), 0);
}
