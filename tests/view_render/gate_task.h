#pragma once
// A task that holds its queue's only running place until released, so that what is queued
// behind it waits for the test to let it go.
#include "view_render/async_task.h"

#include <condition_variable>
#include <mutex>

class GateTask : public CAsyncTask {
public:
    void Execute() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_open.wait(lock, [this] { return m_released; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_open.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_released = false;
};
