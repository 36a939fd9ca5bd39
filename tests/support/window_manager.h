#pragma once
// A window manager of the test's own (openbox) on the test's private display, ended with the
// test: end-to-end tests that need what a desktop's window manager does (focus, full screen,
// placement inside the work area).
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include "support/wait_limits.h"
#include "support/xvfb_display.h"

class WindowManager {
public:
    explicit WindowManager(const QString& display) : m_display(display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        m_process.setProcessEnvironment(env);
        m_process.start("openbox", {"--sm-disable"});
        m_process.waitForStarted(kProgramWaitMs);
    }
    ~WindowManager() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(kRequestWaitMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // The manager announces itself on the root window once it manages the screen.
    bool WaitUntilManaging() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kProgramWaitMs) {
            if (m_process.state() == QProcess::NotRunning) return false;
            QByteArray out;
            RunOnDisplay(m_display, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, kRequestWaitMs, &out);
            if (out.contains("window id")) return true;
            QThread::msleep(25);
        }
        return false;
    }

private:
    QString m_display;
    QProcess m_process;
};
