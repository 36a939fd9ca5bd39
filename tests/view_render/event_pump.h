#pragma once
// Runs the calling thread's event loop until a condition holds. The deadline only keeps a
// broken build from hanging the suite; no test depends on how long anything takes.
#include <QCoreApplication>

#include <chrono>
#include <thread>

template <class Predicate>
bool PumpUntil(Predicate done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Handles whatever is queued right now (and what that queues in turn), a few rounds.
inline void PumpPending() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
