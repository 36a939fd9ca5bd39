#pragma once
// Test helpers for the tray channel: a listener that records what reaches it, and the tray's
// end of the channel on a thread of its own, so this thread's end can send to it and wait.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/channel.h"
#include "ipc/channel_listener.h"
#include "ipc/ipc_message.h"
#include "ipc/ipc_message_mgr.h"
#include "ipc/tray_messages.h"

namespace test_tray_end {

using namespace std::chrono_literals;

inline const QString kChannel = ipc_channel::kTrayChannel;

// Runs the event loop until `done`; the bound only keeps a broken build from hanging.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void PumpFor(std::chrono::milliseconds span) {
    PumpUntil([] { return false; }, span);
}

struct Received {
    int32_t routing;
    uint32_t type;
    std::vector<int32_t> ints;
    std::string text;
};

// Records what reaches it; thread-safe so a test can read what another thread's listener saw.
class Recorder : public IChannelListener2 {
public:
    explicit Recorder(int routingId) : m_routing(routingId) {}
    void OnMessage(const IPC::Message& message) override {
        IPC::Message copy(message);
        Received r{copy.routing_id(), copy.type(), {}, {}};
        if (copy.type() == tray_messages::kTypeFileTypeChoice) copy.ReadString(&r.text);
        int32_t v;
        while (copy.ReadInt(&v)) r.ints.push_back(v);
        std::lock_guard<std::mutex> lock(m_lock);
        m_seen.push_back(r);
        if (onMessage) onMessage();
    }
    int GetRoutingId() override { return m_routing; }
    void OnPeerGone(bool shutdown) override {
        peerGone = true;
        peerGoneShutdown = shutdown;
    }
    std::vector<Received> Seen() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }
    std::function<void()> onMessage;
    std::atomic<bool> peerGone{false};
    std::atomic<bool> peerGoneShutdown{false};

private:
    int m_routing;
    std::mutex m_lock;
    std::vector<Received> m_seen;
};

// The tray's end of the channel on a thread of its own, so the viewer's end can send to it
// from this thread and wait for the answer.
class ServerThread {
public:
    explicit ServerThread(int routingId = tray_messages::kRoutingTray) : recorder(routingId) {
        m_thread.reset(QThread::create([this] {
            CChannel channel;
            connected = channel.Connect(kChannel, false);
            channel.AddListener(&recorder);
            QObject anchor;
            m_anchor = &anchor;
            m_channel = &channel;
            ready = true;
            QEventLoop loop;
            QObject::connect(&anchor, &QObject::destroyed, &loop, &QEventLoop::quit);
            m_loop = &loop;
            loop.exec();
            channel.RemoveListener(&recorder);
            channel.Disconnect();
        }));
        m_thread->start();
        while (!ready) std::this_thread::sleep_for(1ms);
    }
    ~ServerThread() { Stop(); }
    // Runs `work` on the server thread with its channel and waits for it.
    void Run(const std::function<void(CChannel&)>& work) {
        std::atomic<bool> done{false};
        QMetaObject::invokeMethod(m_anchor, [&] {
            work(*m_channel);
            done = true;
        });
        PumpUntil([&] { return done.load(); });
    }
    void Stop() {
        if (!m_thread) return;
        QMetaObject::invokeMethod(m_anchor, [this] { m_loop->quit(); });
        m_thread->wait();
        m_thread.reset();
    }
    Recorder recorder;
    std::atomic<bool> connected{false};

private:
    std::atomic<bool> ready{false};
    QObject* m_anchor = nullptr;
    CChannel* m_channel = nullptr;
    QEventLoop* m_loop = nullptr;
    std::unique_ptr<QThread> m_thread;
};

}  // namespace test_tray_end
