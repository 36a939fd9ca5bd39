#pragma once
// Running the test thread's event loop: until a condition holds, or just what is queued now.
// The limit only keeps a broken build from hanging the suite; no test depends on timing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class Predicate>
bool PumpUntil(Predicate done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Handles whatever is queued right now (and what that queues in turn), a few rounds.
inline void PumpPending(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
