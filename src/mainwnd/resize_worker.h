#pragma once
// The main window's background worker for resize-and-save jobs: a first-in-first-out list of
// jobs under one lock and at most one thread, started when a job is queued and none runs, and
// ending by itself when the list is empty. A job runs outside the lock. Jobs report back by
// posting to the window thread themselves. Queue and Stop: any thread.
#include <functional>
#include <memory>

class CResizeWorker {
public:
    using Job = std::function<void()>;

    CResizeWorker();
    // Stop with an effectively unbounded wait (16777215 ms).
    ~CResizeWorker();
    CResizeWorker(const CResizeWorker&) = delete;
    CResizeWorker& operator=(const CResizeWorker&) = delete;

    // Appends the job; starts the thread when none runs. False when the thread cannot start
    // (the job is dropped then).
    bool Queue(Job job);
    // Drops every pending job and, unless called on the worker thread, waits up to
    // `timeoutMs` for the running one. False on a time-out: the thread is forgotten, not ended,
    // and finishes its job on its own.
    bool Stop(unsigned timeoutMs);
    // True while the worker's thread exists (a job runs or is about to).
    bool IsRunning() const;
    // Waits up to `timeoutMs` until no thread of this worker runs a job any more, forgotten
    // ones included; true when none does. For the way out, after Stop gave up waiting.
    bool WaitAllEnded(unsigned timeoutMs);

private:
    struct Shared;
    static void RunJobs(const std::shared_ptr<Shared>& shared, unsigned generation);
    std::shared_ptr<Shared> m_shared;
};
