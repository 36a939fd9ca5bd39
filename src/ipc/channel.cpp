#include "ipc/channel.h"

#include "ipc/channel_impl.h"

namespace ipc_channel {
namespace {

constexpr int kNameBuffer = 260;  // with the terminator: 259 characters

QString EndName(const char* prefix, const QString& channel) {
    return (QLatin1String(prefix) + channel).left(kNameBuffer - 1);
}

}  // namespace

QString ClientName(const QString& channel) { return EndName("Glimmora.Client.MsgClass.", channel); }
QString ServerName(const QString& channel) { return EndName("Glimmora.Server.MsgClass.", channel); }

}  // namespace ipc_channel

CChannel::CChannel() = default;

CChannel::~CChannel() { Disconnect(); }

bool CChannel::Connect(const QString& channel, bool asClient) {
    if (m_impl) return true;
    const QString client = ipc_channel::ClientName(channel);
    const QString server = ipc_channel::ServerName(channel);
    auto impl = std::make_unique<CChannelImpl>(asClient ? client : server);
    if (!impl->Open(asClient ? server : client)) return false;
    m_impl = std::move(impl);
    return true;
}

void CChannel::Disconnect() {
    if (!m_impl) return;
    m_impl->Shutdown();
    m_impl.reset();
}

bool CChannel::Send(const IPC::Message& message, bool queued, bool wait) {
    if (!m_impl) return false;
    if (!queued) return m_impl->SendImpl(message, wait);
    m_impl->Enqueue(message);
    return true;
}

void CChannel::AddListener(IChannelListener* listener) {
    if (m_impl) m_impl->AddListener(listener);
}

void CChannel::RemoveListener(IChannelListener* listener) {
    if (m_impl) m_impl->RemoveListener(listener);
}
