/*
 * Delivers each event to a snapshot of the registered observers. Deliveries in progress are linked
 * from the innermost outwards through g_delivery, and an observer's destructor walks that chain to
 * blank its own entries. This lets observers send events or delete each other from inside
 * OnUIEvent.
 */
#include "widgets/ui_event.h"

#include <atomic>
#include <set>
#include <vector>

namespace {

std::atomic<int> g_nextEventType{1};

using ObserverSet = std::set<CUIEventObserver*>;  // ordered by address
ObserverSet* g_observers = nullptr;

// One delivery in progress; nested when an observer sends an event of its own.
struct Delivery {
    std::vector<CUIEventObserver*> pending;
    Delivery* outer = nullptr;
};
Delivery* g_delivery = nullptr;

}  // namespace

int NextUIEventType() { return g_nextEventType.fetch_add(1); }

CUIEventObserver::CUIEventObserver() {
    if (!g_observers) g_observers = new ObserverSet;
    g_observers->insert(this);
}

CUIEventObserver::~CUIEventObserver() {
    // Deliveries still walking towards this observer must not reach it.
    for (Delivery* d = g_delivery; d; d = d->outer) {
        for (CUIEventObserver*& observer : d->pending) {
            if (observer == this) observer = nullptr;
        }
    }
    if (!g_observers) return;
    g_observers->erase(this);
    if (g_observers->empty()) {
        delete g_observers;
        g_observers = nullptr;
    }
}

bool CUIEventObserver::RegistryExists() { return g_observers != nullptr; }

int CUIEventObserver::ObserverCount() { return g_observers ? int(g_observers->size()) : 0; }

void SendUIEvent(const CUIEventParam& event) {
    if (!g_observers) return;
    Delivery delivery;
    // The copy keeps the walk valid while observers come and go, even when the last one leaves and
    // the set itself is deleted.
    delivery.pending.assign(g_observers->begin(), g_observers->end());
    delivery.outer = g_delivery;
    g_delivery = &delivery;
    for (std::size_t i = 0; i < delivery.pending.size(); ++i) {
        if (CUIEventObserver* observer = delivery.pending[i]) observer->OnUIEvent(event);
    }
    // The record is on this call's stack, so it must be unlinked before returning.
    g_delivery = delivery.outer;
}
