#pragma once
// Keeps the crash handler in place against code loaded later: after every component load,
// and every few seconds on the window thread (Qt's plugins and the libraries they pull in load
// whenever they are first needed). There is no way to forbid a library its sigaction call;
// the handler is simply taken back at these crash-free points.
#include <QObject>

class CCrashFilterGuard : public QObject {
public:
    static constexpr int kCheckIntervalMs = 2000;

    // Window thread, with a Qt application object; checks once at once.
    CCrashFilterGuard();
    ~CCrashFilterGuard() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
};
