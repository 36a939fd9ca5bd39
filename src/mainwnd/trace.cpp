/*
 * Appends timing lines to the file named by GLIMMORA_TRACE, and stays silent when that variable is
 * empty or the file cannot be opened. The public functions all fetch the one Trace through
 * Instance(), which also tries to start a heartbeat timer that reports stalls of the application's
 * thread. Opening starts a stopwatch, PictureShown re-arms the paint flags, and FramePainted then
 * logs the first paint and the time since Opening.
 */
#include "mainwnd/trace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace glimmora_trace {
namespace {

using Clock = std::chrono::steady_clock;
// Taken during static initialisation, i.e. before main runs.
const Clock::time_point g_programStart = Clock::now();
// Pairs the steady clock's zero with wall time: adding a line's milliseconds to this value gives
// roughly when it happened.
const qint64 g_programStartEpochMs = QDateTime::currentMSecsSinceEpoch();

constexpr int kHeartbeatMs = 10;  // unless GLIMMORA_TRACE_BEAT_MS (1 to 10) says otherwise
constexpr qint64 kStallMs = 50;  // unless GLIMMORA_TRACE_STALL_MS says otherwise

// The default argument is evaluated at each call, so ElapsedMs() reads the clock afresh.
double ElapsedMs(Clock::time_point t = Clock::now()) {
    return std::chrono::duration<double, std::milli>(t - g_programStart).count();
}

struct Trace {
    std::unique_ptr<QFile> file;
    QPointer<QTimer> heartbeat;  // a child of the application, which deletes it
    Clock::time_point lastBeat;
    bool framePainted = false;
    bool fitPainted = false;
    bool opening = false;
    Clock::time_point openedAt;
    int shownSinceBeat = 0;
    qint64 stallMs = kStallMs;
    int beatMs = kHeartbeatMs;

    void Write(const QString& text, double ms) {
        file->write(QByteArray::number(ms, 'f', 1) + ' ' + text.toUtf8() + '\n');
        // Flushed per line, so lines already written are not left in QFile's buffer if the process
        // dies.
        file->flush();
    }
    void Write(const QString& text) { Write(text, ElapsedMs()); }

    // Started from the first call on the window thread, which owns the timer.
    void StartHeartbeat() {
        // A call made too early or from another thread leaves the timer unset; Instance() tries
        // again on the next call.
        if (heartbeat || !QCoreApplication::instance() ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        heartbeat = new QTimer(QCoreApplication::instance());
        heartbeat->setTimerType(Qt::PreciseTimer);
        heartbeat->setInterval(beatMs);
        lastBeat = Clock::now();
        QObject::connect(heartbeat, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            const qint64 gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastBeat).count();
            // With the defaults, a thread blocked for 180 ms delivers its beat late and gap is
            // about 180, above 50, so it is logged, stamped with the stall's end. A gap of exactly
            // 50 is not.
            if (gap > stallMs)
                Write(QStringLiteral("stall %1 ms (%2 pictures shown meanwhile)").arg(gap).arg(shownSinceBeat),
                      ElapsedMs(now));
            lastBeat = now;
            shownSinceBeat = 0;
        });
        heartbeat->start();
    }
};

// The lambda runs once, so a null result is also kept for the whole run.
Trace* Instance() {
    static Trace* trace = [] () -> Trace* {
        const QString path = qEnvironmentVariable("GLIMMORA_TRACE");
        if (path.isEmpty()) return nullptr;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return nullptr;
        auto* t = new Trace;  // lives to the end of the process
        t->file = std::move(file);
        bool given = false;
        const int beat = qEnvironmentVariableIntValue("GLIMMORA_TRACE_BEAT_MS", &given);
        if (given && beat >= 1 && beat <= kHeartbeatMs) t->beatMs = beat;
        const qint64 stall = qEnvironmentVariableIntValue("GLIMMORA_TRACE_STALL_MS", &given);
        // Needs beatMs settled first: a threshold no longer than the beat would report ordinary
        // beats. With a beat of 10, 10 is ignored and 11 accepted.
        if (given && stall > t->beatMs) t->stallMs = stall;
        t->Write(QStringLiteral("trace start %1").arg(g_programStartEpochMs), 0.0);
        return t;
    }();
    if (trace) trace->StartHeartbeat();
    return trace;
}

}  // namespace

bool Enabled() { return Instance() != nullptr; }

void Event(const QString& text) {
    if (Trace* t = Instance()) t->Write(text);
}

void Opening(const QString& path) {
    Trace* t = Instance();
    if (!t) return;
    t->opening = true;
    // A second Opening before any paint restarts the measurement.
    t->openedAt = Clock::now();
    t->Write(QStringLiteral("open ") + QFileInfo(path).fileName());
}

void PictureShown(const QString& path) {
    Trace* t = Instance();
    if (!t) return;
    ++t->shownSinceBeat;
    t->framePainted = false;
    t->fitPainted = false;
    t->Write(QStringLiteral("picture shown ") + (path.isEmpty() ? QStringLiteral("-") : QFileInfo(path).fileName()));
}

void FramePainted(bool hasFrame, bool complete) {
    Trace* t = Instance();
    if (!t || !hasFrame) return;
    if (!t->framePainted) {
        t->framePainted = true;
        const Clock::time_point now = Clock::now();
        t->Write(QStringLiteral("first frame painted"), ElapsedMs(now));
        // Cleared after one use, so a picture shown without Opening gets no step line.
        if (t->opening) {
            t->opening = false;
            t->Write(QStringLiteral("step %1 ms").arg(std::chrono::duration<double, std::milli>(now - t->openedAt).count(), 0, 'f', 1),
                     ElapsedMs(now));
        }
    }
    // Can follow the first-frame line within the same call when that paint is already complete.
    if (complete && !t->fitPainted) {
        t->fitPainted = true;
        t->Write(QStringLiteral("fit frame complete"));
    }
}

}  // namespace glimmora_trace
