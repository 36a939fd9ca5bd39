#pragma once
// One end of a message channel: a listening endpoint under its own name, the peer it looks
// up by the peer's name, the listener map, the watch timer and the queued sender thread.
// Lives on the thread that opens it (a thread with an event loop); Send may be called from
// any thread. Owned by CChannel.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "ipc/ipc_message.h"
#include "platform/system/handover_channel.h"

class IChannelListener;

namespace ipc_channel {
// Copy-data tags: delivered after the sender is released, or while it waits.
inline constexpr quint32 kTagPosted = 0x8888;
inline constexpr quint32 kTagImmediate = 0x8889;
inline constexpr int kWatchTimerId = 100;
inline constexpr int kWatchIntervalMs = 1000;
inline constexpr int kSendTimeoutMs = 5000;
inline constexpr int kSenderStopWaitMs = 10000;
}  // namespace ipc_channel

class CChannelImpl : public QObject {
public:
    explicit CChannelImpl(const QString& ownName);
    ~CChannelImpl() override;

    // Listens under the own name and starts watching for the peer; true when listening.
    bool Open(const QString& peerName);
    // Sends now, waiting at most the send time-out for the peer's answer. Answers whether a
    // peer was known. A broadcast (routing id 0) also reaches this end's own listeners.
    bool SendImpl(const IPC::Message& message, bool wait);
    // Copies the message into the send queue; the sender thread sends it later.
    void Enqueue(const IPC::Message& message);
    // Stops the watch timer and the sender thread and closes the endpoint. Runs once.
    void Shutdown();

    void AddListener(IChannelListener* listener);
    void RemoveListener(IChannelListener* listener);
    // The session is ending: peers that go now are reported with shutdown set.
    void OnSessionEnding() { m_shutdown = true; }

    int WatchTimerId() const { return m_watchTimer; }
    QString OwnName() const { return m_ownName; }
    QString OwnSocketPath() const { return m_endpoint.SocketPath(); }
    bool IsPeerKnown() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    qint64 OnCopyData(quint32 tag, const QByteArray& data);
    void Deliver(const QByteArray& block);
    void ForEachListener(const std::function<void(IChannelListener*)>& call);
    std::optional<platform::HandoverPeer> CurrentPeer();
    void LookUpPeerLocked();  // m_peerLock held
    void OnWatchTimer();
    void SenderLoop();
    void StopSender();

    QString m_ownName;
    QString m_peerName;
    mutable std::mutex m_peerLock;  // the peer is looked up by the window and the sender thread
    std::optional<platform::HandoverPeer> m_peer;
    platform::HandoverEndpoint m_endpoint;
    int m_watchTimer = 0;  // kWatchTimerId while watching
    int m_qtTimer = 0;
    bool m_disconnecting = false;
    bool m_shutdown = false;

    std::mutex m_listenerLock;
    std::map<IChannelListener*, int> m_listeners;

    std::mutex m_queueLock;
    std::condition_variable m_queueSignal;
    std::deque<IPC::Message> m_queue;
    bool m_stop = false;
    std::thread m_sender;
};
