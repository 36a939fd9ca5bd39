#pragma once
// The process-wide UI event bus. A sender builds an event on its own stack and hands it to
// every observer at once, synchronously, on the window thread. Observers tell events apart
// by a type number each event class draws from one process-wide counter the first time it
// is asked; the numbers depend on that order, so compare them, never store them.

class CUIEventParam {
public:
    virtual ~CUIEventParam() = default;
    virtual int GetEventType() const = 0;
};

// The next number of the process-wide counter (thread-safe).
int NextUIEventType();

// Gives an event class its own number: EventType() is that class's static number function.
template <class Derived>
class CUIEventOf : public CUIEventParam {
public:
    static int EventType() {
        static const int type = NextUIEventType();  // once, thread-safely
        return type;
    }
    int GetEventType() const override { return EventType(); }
};

// A picture has been shown (view rebuilt, window repainted, title updated).
class CUIEventViewImageChanged : public CUIEventOf<CUIEventViewImageChanged> {};

// The folder's list of pictures has been collected and the title and arrows were updated.
class CUIEventFolderImageCollected : public CUIEventOf<CUIEventFolderImageCollected> {};

// The zoomed size changed.
class CUIEventViewZoomChanged : public CUIEventOf<CUIEventViewZoomChanged> {
public:
    CUIEventViewZoomChanged(float ratio, float fitRatio) : m_ratio(ratio), m_fitRatio(fitRatio) {}
    float GetRatio() const { return m_ratio; }
    float GetFitRatio() const { return m_fitRatio; }

private:
    float m_ratio;
    float m_fitRatio;
};

// A receiver of UI events; registers itself for its whole lifetime. Window thread only.
class CUIEventObserver {
public:
    CUIEventObserver();
    CUIEventObserver(const CUIEventObserver&) = delete;
    CUIEventObserver& operator=(const CUIEventObserver&) = delete;
    virtual ~CUIEventObserver();
    // The event lives only for the call; do not keep a pointer to it.
    virtual void OnUIEvent(const CUIEventParam& event) = 0;

    // Whether the registry exists (it lives from the first observer to the last).
    static bool RegistryExists();
    static int ObserverCount();
};

// Calls OnUIEvent on every observer in ascending address order. Observers may go away or
// come into being while an event is delivered: one destroyed before its turn is skipped,
// one created during the delivery does not receive that event.
void SendUIEvent(const CUIEventParam& event);
