/*
 * Sends events to observers that log what they receive, and checks the order of delivery, the life
 * of the shared registry and the numbering of event classes. SendUIEvent delivers synchronously,
 * so a log is complete as soon as the call returns. Hooks on the observers delete, add or send
 * during delivery to test a list that changes under the sender. Observers register for as long as
 * they live, so a test that leaves one behind would upset those that expect no registry.
 */
#include "widgets/ui_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The address serves only as an identity and is not dereferenced, since the observer may be
// deleted by the time the log is read.
struct Received {
    const void* observer;
    int type;
};

class Observer : public CUIEventObserver {
public:
    explicit Observer(std::vector<Received>* log) : m_log(log) {}
    // Logs before the hook runs, because the hook may delete this observer or send another event.
    // The log therefore shows the order of arrival, nested events included.
    void OnUIEvent(const CUIEventParam& event) override {
        m_log->push_back(Received{this, event.GetEventType()});
        if (event.GetEventType() == CUIEventViewZoomChanged::EventType()) {
            // The downcast rests on each event class having a type number of its own.
            const auto& zoom = static_cast<const CUIEventViewZoomChanged&>(event);
            lastRatio = zoom.GetRatio();
            lastFit = zoom.GetFitRatio();
        }
        // A copy, so a hook that deletes this observer does not delete itself while running.
        if (auto hook = onEvent) hook(event);
    }
    std::function<void(const CUIEventParam&)> onEvent;
    float lastRatio = 0;
    float lastFit = 0;

private:
    // Not owned; the log has to outlive the observer, so tests declare it first.
    std::vector<Received>* m_log;
};

// Event classes of this test only, so their first use happens here.
class FirstAskedLater : public CUIEventOf<FirstAskedLater> {};
// Declared second but asked first, so numbers handed out in order of declaration would fail the
// test.
class FirstAskedEarlier : public CUIEventOf<FirstAskedEarlier> {};

std::vector<const void*> Observers(const std::vector<Received>& log) {
    std::vector<const void*> result;
    for (const Received& r : log) result.push_back(r.observer);
    return result;
}

}  // namespace

TEST(UIEventBus, SendingWithoutObserversDoesNothing) {
    ASSERT_FALSE(CUIEventObserver::RegistryExists());
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_FALSE(CUIEventObserver::RegistryExists());
}

TEST(UIEventBus, EveryObserverGetsTheEventOnceInAddressOrderBeforeSendReturns) {
    std::vector<Received> log;
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < 5; ++i) observers.push_back(std::make_unique<Observer>(&log));
    std::vector<const void*> expected;
    for (auto& o : observers) expected.push_back(o.get());
    // Allocation order need not be address order, so the expected list is sorted. std::less gives
    // a total order even for unrelated pointers, which a plain < does not promise.
    std::sort(expected.begin(), expected.end(), std::less<const void*>());

    SendUIEvent(CUIEventViewZoomChanged(2.5f, 0.25f));

    EXPECT_EQ(Observers(log), expected);
    for (const Received& r : log) EXPECT_EQ(r.type, CUIEventViewZoomChanged::EventType());
    for (auto& o : observers) {
        EXPECT_FLOAT_EQ(o->lastRatio, 2.5f);
        EXPECT_FLOAT_EQ(o->lastFit, 0.25f);
    }
}

TEST(UIEventBus, RegistryGoesWithTheLastObserverAndComesBackWithTheNext) {
    std::vector<Received> log;
    {
        Observer a(&log);
        Observer b(&log);
        EXPECT_EQ(CUIEventObserver::ObserverCount(), 2);
    }
    EXPECT_FALSE(CUIEventObserver::RegistryExists());
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_TRUE(log.empty());

    Observer c(&log);
    EXPECT_TRUE(CUIEventObserver::RegistryExists());
    EXPECT_EQ(CUIEventObserver::ObserverCount(), 1);
    SendUIEvent(CUIEventFolderImageCollected());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].observer, &c);
}

TEST(UIEventTypes, OneNumberPerClassDrawnInOrderOfFirstRequest) {
    // Nothing has asked these two yet: the one asked first draws the lower number, and both
    // come from the same counter as the system's events.
    const int earlier = FirstAskedEarlier::EventType();
    const int later = FirstAskedLater::EventType();
    // Exactly one apart only because no other class asks for its first number between the two
    // calls.
    EXPECT_EQ(later, earlier + 1);

    const int image = CUIEventViewImageChanged::EventType();
    const int folder = CUIEventFolderImageCollected::EventType();
    const int zoom = CUIEventViewZoomChanged::EventType();
    const std::vector<int> all{earlier, later, image, folder, zoom};
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
    }

    // Every instance, asked through the base, reports its class's number.
    CUIEventViewZoomChanged z1(1, 1), z2(3, 0.5f);
    CUIEventViewImageChanged i1;
    // Base pointers make the calls virtual, so the number has to come from the object's own class.
    const CUIEventParam* events[] = {&z1, &z2, &i1};
    EXPECT_EQ(events[0]->GetEventType(), zoom);
    EXPECT_EQ(events[1]->GetEventType(), zoom);
    EXPECT_EQ(events[2]->GetEventType(), image);
    EXPECT_EQ(FirstAskedEarlier().GetEventType(), earlier);
}

TEST(UIEventBus, ObserversComingAndGoingDuringDelivery) {
    std::vector<Received> log;
    std::vector<Observer*> sorted;
    for (int i = 0; i < 4; ++i) sorted.push_back(new Observer(&log));
    // Sorted by address, which is the delivery order, so the names below say who is reached when.
    std::sort(sorted.begin(), sorted.end(), std::less<Observer*>());
    Observer* first = sorted[0];
    Observer* second = sorted[1];
    Observer* third = sorted[2];
    Observer* fourth = sorted[3];

    // The first removes itself and the third, and brings in a new observer.
    std::unique_ptr<Observer> added;
    // Runs as a copy held by OnUIEvent, so it can go on after deleting its own observer. The new
    // observer may be given the address of one just deleted and still must not get the event being
    // delivered.
    first->onEvent = [&](const CUIEventParam&) {
        delete first;
        delete third;
        added = std::make_unique<Observer>(&log);
    };
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(Observers(log), (std::vector<const void*>{first, second, fourth}));
    // Four, less the two deleted, plus the one added.
    EXPECT_EQ(CUIEventObserver::ObserverCount(), 3);

    // The next event reaches exactly those still there, the new one included.
    log.clear();
    SendUIEvent(CUIEventViewImageChanged());
    // The new observer's address can fall anywhere among the others, so the order has to be worked
    // out again.
    std::vector<const void*> expected{second, fourth, added.get()};
    std::sort(expected.begin(), expected.end(), std::less<const void*>());
    EXPECT_EQ(Observers(log), expected);

    delete second;
    delete fourth;
    added.reset();
    EXPECT_FALSE(CUIEventObserver::RegistryExists());
}

TEST(UIEventBus, LastObserverRemovingItselfDuringDeliveryEndsTheRegistry) {
    std::vector<Received> log;
    auto* only = new Observer(&log);
    // The registry loses its last entry while the send is still walking it.
    only->onEvent = [&](const CUIEventParam&) { delete only; };
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(CUIEventObserver::RegistryExists());

    Observer next(&log);
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back().observer, &next);
}

TEST(UIEventBus, AnEventSentFromAHandlerReachesEveryoneBeforeTheOuterOneGoesOn) {
    std::vector<Received> log;
    std::vector<Observer*> sorted{new Observer(&log), new Observer(&log), new Observer(&log)};
    std::sort(sorted.begin(), sorted.end(), std::less<Observer*>());
    Observer* low = sorted[0];
    Observer* mid = sorted[1];
    Observer* high = sorted[2];
    const int image = CUIEventViewImageChanged::EventType();
    const int folder = CUIEventFolderImageCollected::EventType();
    low->onEvent = [&](const CUIEventParam& e) {
        // The check on the type ends the recursion: the inner event comes back to this same
        // observer, which would otherwise send again without end.
        if (e.GetEventType() == image) SendUIEvent(CUIEventFolderImageCollected());
    };
    // The inner delivery removes an observer that neither delivery has reached yet.
    mid->onEvent = [&](const CUIEventParam& e) {
        if (e.GetEventType() == folder) delete high;
    };

    SendUIEvent(CUIEventViewImageChanged());

    std::vector<std::pair<const void*, int>> got;
    for (const Received& r : log) got.emplace_back(r.observer, r.type);
    // low logs the image event and sends the folder event from its hook; low and mid get that one,
    // and mid deletes high. Only then does the outer delivery go on to mid. high appears nowhere,
    // though it was registered when both sends began.
    const std::vector<std::pair<const void*, int>> expected{
        {low, image}, {low, folder}, {mid, folder}, {mid, image}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CUIEventObserver::ObserverCount(), 2);
    delete low;
    delete mid;
}
