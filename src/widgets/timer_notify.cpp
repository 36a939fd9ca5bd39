#include "widgets/timer_notify.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <map>

namespace {

class TimerDispatcher;

struct TimerRegistry {
    std::map<std::uintptr_t, FCTimerNotify*> timers;
    TimerDispatcher* dispatcher = nullptr;
    int dispatching = 0;      // depth of OnTimer calls in progress
    bool orphaned = false;    // the last owner went away during a dispatch
};

TimerRegistry* g_registry = nullptr;
int g_instances = 0;

void DestroyRegistry();

// Stands in for the thread timer procedure: Qt timers are tied to a QObject, so one
// object owns every timer and forwards each tick through the map.
class TimerDispatcher : public QObject {
protected:
    void timerEvent(QTimerEvent* event) override {
        TimerRegistry* registry = g_registry;
        if (!registry) return;
        const auto it = registry->timers.find(std::uintptr_t(event->timerId()));
        if (it == registry->timers.end()) return;  // stopped, or not one of ours
        FCTimerNotify* owner = it->second;
        ++registry->dispatching;
        owner->OnTimer();  // may stop the timer or destroy the owner, even the last one
        --registry->dispatching;
        if (registry->orphaned && registry->dispatching == 0) {
            // We are inside this object's own event handler: let the event loop delete it.
            registry->dispatcher->deleteLater();
            delete registry;
        }
    }
};

void DestroyRegistry() {
    TimerRegistry* registry = g_registry;
    g_registry = nullptr;
    if (!registry) return;
    if (registry->dispatching > 0) {
        // Still inside the dispatcher's own timerEvent: finish it there.
        registry->orphaned = true;
        return;
    }
    delete registry->dispatcher;
    delete registry;
}

}  // namespace

FCTimerNotify::FCTimerNotify() {
    ++g_instances;
    if (!g_registry) {
        g_registry = new TimerRegistry;
        g_registry->dispatcher = new TimerDispatcher;
    }
}

FCTimerNotify::~FCTimerNotify() {
    StopTimer();
    if (--g_instances == 0) DestroyRegistry();
}

void FCTimerNotify::StartTimer(int milliseconds) {
    StopTimer();
    TimerRegistry* registry = g_registry;
    if (!registry || milliseconds < 0 || !QCoreApplication::instance()) return;
    // Qt refuses (and warns about) timers on a thread other than the dispatcher's.
    if (registry->dispatcher->thread() != QThread::currentThread()) return;
    const int id = registry->dispatcher->startTimer(std::max(milliseconds, kMinimumIntervalMs));
    if (id <= 0) return;
    m_timerId = std::uintptr_t(id);
    registry->timers[m_timerId] = this;
}

void FCTimerNotify::StopTimer() {
    if (m_timerId == 0) return;
    if (TimerRegistry* registry = g_registry) {
        registry->timers.erase(m_timerId);
        registry->dispatcher->killTimer(int(m_timerId));
    }
    m_timerId = 0;
}

int FCTimerNotify::InstanceCount() { return g_instances; }

bool FCTimerNotify::DispatcherExists() { return g_registry != nullptr; }
