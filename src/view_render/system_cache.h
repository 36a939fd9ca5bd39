#pragma once
// Warms the shared thumbnail cache for the pictures next to the current one, one task at a
// time, so that stepping to them finds a thumbnail ready; and answers the key frame's quick
// thumbnail questions. One per process, window thread only.
#include "image/obj_image.h"
#include "view_render/async_task_queue.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class CAsyncCreateSystemCache : public CAsyncTask {
public:
    explicit CAsyncCreateSystemCache(QString path);

    // Makes the picture's thumbnail in the shared cache (nothing else).
    void Execute() override;
    // Tells the attached key frame (WM_SYSTEM_THUMBNAIL_MADE), if one attached and still exists.
    void OnComplete() override;

    const QString& GetPath() const { return m_path; }
    // Window thread, while the task runs: the key frame that waits for this thumbnail.
    void SetTargetWindow(FCWindowHandle window) { m_target.store(window, std::memory_order_release); }
    FCWindowHandle GetTargetWindow() const { return m_target.load(std::memory_order_acquire); }

private:
    std::atomic<FCWindowHandle> m_target{0};
    QString m_path;
};

class CSystemCache : public CAsyncTaskQueue {
public:
    enum Direction { kNone = 0, kForward = 1, kBackward = 2 };

    // Made on first use; ReleaseInstance ends it in the program's exit order.
    static CSystemCache& Instance();
    static void ReleaseInstance();

    CSystemCache();
    ~CSystemCache() override;

    // 1 while preparing is switched on (preload_enable) and Start has been called, else 0.
    unsigned GetMaxRunning() override;
    void OnBeforeRun(const CAsyncTaskPtr& task) override;

    // Lets the queued tasks run, from the first call on.
    void Start();
    bool IsStarted() const { return m_started; }
    // Set by the next and previous commands just before they move.
    void SetDirection(int direction) { m_direction = direction; }
    int GetDirection() const { return m_direction; }

    // The folder list's position changed (or its folder was collected): queue the neighbours,
    // forward-looking after "next", backward after "previous", both ways otherwise. Names
    // already queued in this folder are not queued again.
    void SetCurrent(const QString& folder, int index, const std::deque<QString>& names);

    // The current picture's fit-size bitmap from an in-memory source or the shared cache.
    // True only for a final-quality result; a provisional (low-quality) one may still be in `out`.
    // Without `makeStandIn` nothing is decoded: only what the cache holds comes back.
    bool TryThumbnail(int fitWidth, int fitHeight, FCObjImage& out, bool makeStandIn = true);
    // The same for a file given with its turn and profile (see TryThumbnail). Any thread: reads
    // no window-thread state, so the stand-in can be made on a worker.
    static bool ThumbnailOfFile(const QString& path, int fitWidth, int fitHeight, int transform,
                                const QByteArray& colorProfile, FCObjImage& out, bool makeStandIn);
    // Attaches `window` to the running task that makes the current picture's thumbnail, so that
    // it hears when it is made. False when no such task runs.
    bool AttachWaiter(FCWindowHandle window);

    const std::set<QString>& DoneNames() const { return m_doneNames; }
    const QString& GetFolder() const { return m_folder; }
    // Hears the path of every task as it starts (logging, tests).
    void SetRunObserver(std::function<void(const QString& path)> observer) { m_runObserver = std::move(observer); }

private:
    int m_direction = kNone;
    std::set<QString> m_doneNames;
    QString m_folder;
    bool m_started = false;
    std::vector<std::weak_ptr<CAsyncCreateSystemCache>> m_started_tasks;
    std::function<void(const QString&)> m_runObserver;
};
