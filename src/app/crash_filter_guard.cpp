/*
 * A callback after component loads and a repeating Qt timer both lead to ReassertCrashFilter,
 * which replaces only handlers that are no longer ours; the destructor withdraws the callback.
 */
#include "app/crash_filter_guard.h"

#include <QTimerEvent>

#include "app/crash_filter.h"
#include "platform/system/component_loader.h"

namespace {
void AfterComponentLoad() { ReassertCrashFilter(); }
}  // namespace

CCrashFilterGuard::CCrashFilterGuard() {
    platform::SetAfterComponentLoad(AfterComponentLoad);
    ReassertCrashFilter();
    m_timer = startTimer(kCheckIntervalMs);
}

CCrashFilterGuard::~CCrashFilterGuard() { platform::SetAfterComponentLoad(nullptr); }

void CCrashFilterGuard::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer) ReassertCrashFilter();
}
