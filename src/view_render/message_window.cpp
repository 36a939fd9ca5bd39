#include "view_render/message_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <unistd.h>

namespace {

QEvent::Type MessageEventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// What a cross-thread sender waits on.
struct SendState {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    FCMsgResult result = 0;

    bool Complete(FCMsgResult value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (done) return false;
            done = true;
            result = value;
        }
        answered.notify_all();
        return true;
    }
    FCMsgResult Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [this] { return done; });
        return result;
    }
};

class MessageEvent : public QEvent {
public:
    MessageEvent(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam, std::shared_ptr<SendState> send)
        : QEvent(MessageEventType()), m_message(message), m_wParam(wParam), m_lParam(lParam),
          m_send(std::move(send)) {}
    // An event dropped undelivered (its window was destroyed) still releases its sender.
    ~MessageEvent() override {
        if (m_send) m_send->Complete(0);
    }

    std::uint32_t m_message;
    FCMsgParam m_wParam;
    FCMsgParam m_lParam;
    std::shared_ptr<SendState> m_send;
};

// The cross-thread send being handled on this thread, for ReplyMessage.
thread_local SendState* t_inboundSend = nullptr;

}  // namespace

// The Qt object behind a message window; lives on the thread that created it.
class FCMessageWindowReceiver : public QObject {
public:
    explicit FCMessageWindowReceiver(FCMessageWindow* owner) : m_owner(owner) {}

    FCMsgResult Dispatch(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam, SendState* inbound) {
        FCMessageWindow* owner = m_owner.load();
        if (!owner) return 0;
        SendState* previous = t_inboundSend;
        t_inboundSend = inbound;
        ++m_dispatching;
        const FCMsgResult result = owner->OnMessage(message, wParam, lParam);
        --m_dispatching;
        t_inboundSend = previous;
        return result;
    }

    bool event(QEvent* e) override {
        if (e->type() != MessageEventType()) return QObject::event(e);
        auto* message = static_cast<MessageEvent*>(e);
        const FCMsgResult result =
            Dispatch(message->m_message, message->m_wParam, message->m_lParam, message->m_send.get());
        if (message->m_send) message->m_send->Complete(result);
        return true;
    }

    std::atomic<FCMessageWindow*> m_owner;
    int m_dispatching = 0;  // window thread only
};

namespace {

struct WindowEntry {
    FCMessageWindowReceiver* receiver;
    std::thread::id thread;
};

struct WindowRegistry {
    std::mutex mutex;
    std::unordered_map<FCWindowHandle, WindowEntry> windows;
    FCWindowHandle next = 1;
};

WindowRegistry& Registry() {
    // Never destroyed: windows held by static objects may go away after this would have.
    static WindowRegistry* registry = new WindowRegistry;
    return *registry;
}

}  // namespace

FCMessageWindow::~FCMessageWindow() { Destroy(); }

FCMsgResult FCMessageWindow::OnMessage(std::uint32_t, FCMsgParam, FCMsgParam) { return 0; }

void FCMessageWindow::Create(const QString& windowName) {
    Destroy();
    auto* receiver = new FCMessageWindowReceiver(this);
    receiver->setObjectName(windowName);
    WindowRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    m_hwnd = registry.next++;
    registry.windows.emplace(m_hwnd, WindowEntry{receiver, std::this_thread::get_id()});
    m_receiver = receiver;
    m_thread = std::this_thread::get_id();
}

void FCMessageWindow::Destroy() {
    if (!m_receiver) return;
    // Messages still arriving from here on reach no one.
    m_receiver->m_owner.store(nullptr);
    {
        WindowRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.windows.erase(m_hwnd);
    }
    // Drop the queued messages now, which releases their senders: a sender must never wait on
    // a window that is gone. A window destroyed from inside its own handler is deleted once
    // that handler has returned; one destroyed from another thread goes on its own thread.
    QCoreApplication::removePostedEvents(m_receiver, MessageEventType());
    if (std::this_thread::get_id() != m_thread || m_receiver->m_dispatching > 0)
        m_receiver->deleteLater();
    else
        delete m_receiver;
    m_receiver = nullptr;
    m_hwnd = 0;
}

bool FCMessageWindow::PostMessage(FCWindowHandle window, std::uint32_t message, FCMsgParam wParam,
                                  FCMsgParam lParam) {
    WindowRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    if (it == registry.windows.end()) return false;
    // Under the lock: the receiver cannot be deleted before the event is queued.
    QCoreApplication::postEvent(it->second.receiver, new MessageEvent(message, wParam, lParam, nullptr));
    return true;
}

FCMsgResult FCMessageWindow::SendMessage(FCWindowHandle window, std::uint32_t message, FCMsgParam wParam,
                                         FCMsgParam lParam) {
    WindowRegistry& registry = Registry();
    FCMessageWindowReceiver* receiver = nullptr;
    std::shared_ptr<SendState> state;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.windows.find(window);
        if (it == registry.windows.end()) return 0;
        receiver = it->second.receiver;
        if (it->second.thread != std::this_thread::get_id()) {
            state = std::make_shared<SendState>();
            QCoreApplication::postEvent(receiver, new MessageEvent(message, wParam, lParam, state));
        }
    }
    if (!state) {
        // Our own thread: only we can destroy the window, so the receiver stays valid here.
        return receiver->Dispatch(message, wParam, lParam, nullptr);
    }
    return state->Wait();
}

bool FCMessageWindow::IsWindow(FCWindowHandle window) {
    if (window == 0) return false;
    WindowRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.windows.count(window) != 0;
}

bool FCMessageWindow::ReplyMessage(FCMsgResult result) {
    return t_inboundSend && t_inboundSend->Complete(result);
}

std::intptr_t FCMessageWindow::CurrentThreadId() { return std::intptr_t(::gettid()); }
