#include "ipc/channel_impl.h"

#include <QThread>
#include <QTimerEvent>

#include <cerrno>

#include "ipc/channel_listener.h"
#include "log/log_utils.h"

using namespace ipc_channel;

namespace {

// Where failed sends are reported in the IPC log.
constexpr const char* kLogSource = "ipc-message\\message\\channelimpl.cpp";
constexpr int kLogLinePeer = 303;
constexpr int kLogLineSelf = 315;

void LogSendFailure(int line, int error) {
    LogUtils::LoggerImpl& log = LogUtils::LoggerImpl::Instance();
    if (!log.IsEnabled(LogUtils::kLevelInfo)) return;
    LogUtils::WriteInfo(line, kLogSource,
                        QStringLiteral("CChannelImpl::SendImpl, SendMessageTimeout failed, error=%1").arg(error));
}

}  // namespace

CChannelImpl::CChannelImpl(const QString& ownName) : m_ownName(ownName) {
    m_endpoint.SetDataHandler([this](quint32 tag, const QByteArray& data) { return OnCopyData(tag, data); });
}

CChannelImpl::~CChannelImpl() { Shutdown(); }

bool CChannelImpl::Open(const QString& peerName) {
    if (!m_endpoint.SocketPath().isEmpty()) return true;
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        m_peerName = peerName;
        LookUpPeerLocked();
    }
    if (!m_endpoint.ListenAsReceiver(m_ownName)) return false;
    m_qtTimer = startTimer(kWatchIntervalMs);
    m_watchTimer = kWatchTimerId;
    return true;
}

void CChannelImpl::LookUpPeerLocked() {
    // Like a window found by its name: the newest endpoint of that name, in any process.
    const auto found = platform::FindReceivers(m_peerName, platform::PeerScope::AnyProcess);
    if (!found.isEmpty()) m_peer = found.front();
}

std::optional<platform::HandoverPeer> CChannelImpl::CurrentPeer() {
    std::lock_guard<std::mutex> lock(m_peerLock);
    if (m_peer && !platform::IsPeerPresent(*m_peer)) m_peer.reset();
    if (!m_peer) LookUpPeerLocked();
    return m_peer;
}

bool CChannelImpl::IsPeerKnown() const {
    std::lock_guard<std::mutex> lock(m_peerLock);
    return m_peer.has_value();
}

bool CChannelImpl::SendImpl(const IPC::Message& message, bool wait) {
    const quint32 tag = wait ? kTagImmediate : kTagPosted;
    const QByteArray bytes(message.data(), message.size());
    const auto peer = CurrentPeer();
    if (peer) {
        errno = 0;
        if (platform::SendHandover(*peer, tag, bytes, kSendTimeoutMs) == 0)
            LogSendFailure(kLogLinePeer, errno ? errno : ETIMEDOUT);
    }
    if (message.routing_id() == 0) {
        // Broadcasts reach this end's own listeners too, on the window thread.
        if (QThread::currentThread() == thread()) {
            if (OnCopyData(tag, bytes) == 0) LogSendFailure(kLogLineSelf, EINVAL);
        } else if (!QMetaObject::invokeMethod(this, [this, tag, bytes] { OnCopyData(tag, bytes); },
                                              Qt::QueuedConnection)) {
            LogSendFailure(kLogLineSelf, EINVAL);
        }
    }
    return peer.has_value();
}

qint64 CChannelImpl::OnCopyData(quint32 tag, const QByteArray& data) {
    if (tag != kTagPosted && tag != kTagImmediate) return 1;  // not ours: ignored
    // Refused whole when it is not a message, before anything reaches a listener.
    if (!IPC::Message(data.constData(), int(data.size())).IsValid()) return 0;
    if (tag == kTagImmediate) {
        Deliver(data);
    } else {
        // Delivered after the sender has its answer, so a listener may send back at once.
        QMetaObject::invokeMethod(this, [this, data] { Deliver(data); }, Qt::QueuedConnection);
    }
    return 1;
}

void CChannelImpl::Deliver(const QByteArray& block) {
    const IPC::Message message(block.constData(), int(block.size()));
    if (!message.IsValid()) return;
    const int routing = message.routing_id();
    ForEachListener([&](IChannelListener* listener) {
        if (routing == 0 || listener->GetRoutingId() == routing) listener->OnMessage(message);
    });
}

void CChannelImpl::ForEachListener(const std::function<void(IChannelListener*)>& call) {
    // A copy: a listener may add or remove listeners from inside its call.
    std::map<IChannelListener*, int> listeners;
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        listeners = m_listeners;
    }
    for (const auto& entry : listeners) {
        {
            // One that another removed (and perhaps deleted) meanwhile is not called.
            std::lock_guard<std::mutex> lock(m_listenerLock);
            if (!m_listeners.count(entry.first)) continue;
        }
        call(entry.first);
    }
}

void CChannelImpl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_qtTimer && m_qtTimer != 0) OnWatchTimer();
    else QObject::timerEvent(event);
}

void CChannelImpl::OnWatchTimer() {
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        if (!m_peer) {
            LookUpPeerLocked();
            return;
        }
        if (platform::IsPeerPresent(*m_peer)) return;
    }
    // The peer has gone: stop watching for good and tell the listeners that care.
    killTimer(m_qtTimer);
    m_qtTimer = 0;
    m_watchTimer = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stop = true;
    }
    m_queueSignal.notify_all();
    ForEachListener([this](IChannelListener* listener) {
        if (auto* listener2 = dynamic_cast<IChannelListener2*>(listener)) listener2->OnPeerGone(m_shutdown);
    });
}

void CChannelImpl::AddListener(IChannelListener* listener) {
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners[listener] = 1;
}

void CChannelImpl::RemoveListener(IChannelListener* listener) {
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listeners.erase(listener);
}

void CChannelImpl::Enqueue(const IPC::Message& message) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_sender.joinable()) m_sender = std::thread([this] { SenderLoop(); });
        m_queue.push_back(message);
    }
    m_queueSignal.notify_one();
}

void CChannelImpl::SenderLoop() {
    for (;;) {
        std::unique_lock<std::mutex> lock(m_queueLock);
        m_queueSignal.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        const IPC::Message next = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        SendImpl(next, false);
    }
}

void CChannelImpl::StopSender() {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stop = true;
    }
    m_queueSignal.notify_all();
    // A send in progress ends within its own time-out, well inside the stop wait.
    if (m_sender.joinable()) m_sender.join();
}

void CChannelImpl::Shutdown() {
    if (m_disconnecting) return;
    m_disconnecting = true;
    if (m_qtTimer) killTimer(m_qtTimer);
    m_qtTimer = 0;
    m_watchTimer = 0;
    StopSender();
    m_endpoint.Close();
}
