#pragma once
// A hidden message window: private messages (number, wParam, lParam) posted or sent to it
// from any thread are delivered on the thread that created it, to its owner's OnMessage.
// A handle names a window for as long as it exists; handles are never reused, so a handle
// of a destroyed window simply stops working (posts fail, sends return 0 at once).
#include <QString>

#include <cstdint>
#include <thread>

class FCMessageWindowReceiver;

using FCWindowHandle = std::uint64_t;  // 0: no window
using FCMsgParam = std::intptr_t;
using FCMsgResult = std::intptr_t;

class FCMessageWindow {
public:
    FCMessageWindow() = default;
    FCMessageWindow(const FCMessageWindow&) = delete;
    FCMessageWindow& operator=(const FCMessageWindow&) = delete;
    // Messages still queued for the window are dropped; senders waiting on it get 0.
    virtual ~FCMessageWindow();

    // Messages reach this on the window's thread. The base answers 0, as an unhandled
    // private message does.
    virtual FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam);

    // Destroys the current window if there is one, then creates a fresh one on this thread.
    // Needs a Qt application object for delivery; the window thread must run an event loop.
    void Create(const QString& windowName = QString());
    // From here on the window takes no messages; what was queued for it is dropped.
    void Destroy();
    FCWindowHandle GetSafeHwnd() const { return m_hwnd; }

    // Thread-safe. False when the window does not exist.
    static bool PostMessage(FCWindowHandle window, std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam);
    // On the window's own thread a direct call of OnMessage; from another thread the message is
    // queued and the caller waits until the window thread has handled it (or answered early with
    // ReplyMessage), or until the window is destroyed. 0 when the window does not exist.
    static FCMsgResult SendMessage(FCWindowHandle window, std::uint32_t message, FCMsgParam wParam,
                                   FCMsgParam lParam);
    // Thread-safe: whether the window still exists.
    static bool IsWindow(FCWindowHandle window);
    // Inside the handling of a message sent from another thread: lets the sender go on now with
    // `result`. True when there was such a sender still waiting.
    static bool ReplyMessage(FCMsgResult result);
    // The calling thread's id as the system knows it.
    static std::intptr_t CurrentThreadId();

private:
    FCWindowHandle m_hwnd = 0;
    FCMessageWindowReceiver* m_receiver = nullptr;
    std::thread::id m_thread;
};
