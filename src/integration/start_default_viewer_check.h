#pragma once
// The start-up question "is the viewer still the default viewer?", asked of the association
// component on a thread of its own so the window never waits for it. The main window owns one.
#include <QObject>

#include <thread>

// Posted to the main window when the viewer is not the default and the prompt may be shown.
inline constexpr unsigned kAskDefaultViewerMessage = 0x8200;

class CStartDefaultViewerCheck {
public:
    CStartDefaultViewerCheck() = default;
    // Waits for a running check to end.
    ~CStartDefaultViewerCheck();
    CStartDefaultViewerCheck(const CStartDefaultViewerCheck&) = delete;
    CStartDefaultViewerCheck& operator=(const CStartDefaultViewerCheck&) = delete;

    // Window thread, once per start. Starts the check only when this process gets the association
    // mutex at once (an /install start or another viewer's check holds it otherwise); the mutex is
    // held until the check has ended. The answer reaches `window`'s thread: set_default_viewer
    // takes it, and when it is 0 and default_viewer_start_tip is on, `window` is posted
    // 0x8200 as a skin::CWindowMessageEvent. True when the check was started.
    bool Start(QObject* window);
    bool IsRunning() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
};
