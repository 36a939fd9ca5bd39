#pragma once
// A timer that calls a virtual method of its owner. All timers of the thread share one
// dispatcher and one map from timer id to owner, made by the first FCTimerNotify and
// dropped with the last one. Window thread only: nothing here is locked.
#include <cstdint>

class FCTimerNotify {
public:
    FCTimerNotify();
    FCTimerNotify(const FCTimerNotify&) = delete;
    FCTimerNotify& operator=(const FCTimerNotify&) = delete;
    // Stops the timer.
    virtual ~FCTimerNotify();
    virtual void OnTimer() = 0;

    // Intervals below this are raised to it: a shorter one would only keep the event loop
    // spinning, and no animation here needs finer steps.
    static constexpr int kMinimumIntervalMs = 10;

    // Stops a running timer, then starts one firing every `milliseconds`. When the timer
    // cannot be had (a negative interval, no application object, another thread than the
    // window thread) the id stays 0 and nothing is registered.
    void StartTimer(int milliseconds);
    void StopTimer();
    std::uintptr_t GetTimerId() const { return m_timerId; }
    bool IsTimerRunning() const { return m_timerId != 0; }

    // Test hooks: the number of live FCTimerNotify objects and whether the shared map exists.
    static int InstanceCount();
    static bool DispatcherExists();

private:
    std::uintptr_t m_timerId = 0;
};
