/*
 * Numbers tasks from one process-wide atomic counter; relaxed order suffices for distinct ids.
 */
#include "view_render/async_task.h"

namespace {
std::atomic<std::int32_t> g_next_task_id{1};
}

CAsyncTask::CAsyncTask() : m_task_id(g_next_task_id.fetch_add(1, std::memory_order_relaxed)) {}

CAsyncTask::~CAsyncTask() = default;
