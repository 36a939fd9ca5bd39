#pragma once
// CChannel: one end of a named message channel, as client or server. Connect, Disconnect,
// AddListener and RemoveListener run on one thread with an event loop (the window thread);
// listeners are called there. Send may run on any thread.
#include <QString>

#include <memory>

class CChannelImpl;
class IChannelListener;
namespace IPC {
class Message;
}

namespace ipc_channel {
// The end names of a channel: "Glimmora.Client.MsgClass." / "Glimmora.Server.MsgClass." and the
// channel name, cut to 259 characters.
QString ClientName(const QString& channel);
QString ServerName(const QString& channel);
}  // namespace ipc_channel

class CChannel {
public:
    CChannel();
    ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // Listens under this end's name and looks for the other end; nothing when connected already.
    // False when this end cannot listen (the runtime folder is unusable).
    bool Connect(const QString& channel, bool asClient);
    void Disconnect();
    bool IsConnected() const { return m_impl != nullptr; }

    // Not queued: sends now (waiting at most 5 s for the peer) and answers whether a peer was
    // known. Queued: a copy goes to the sender thread; answers true. False when not connected.
    bool Send(const IPC::Message& message, bool queued, bool wait);
    void AddListener(IChannelListener* listener);
    void RemoveListener(IChannelListener* listener);

    // For the owner's session handling and for tests; null while not connected.
    CChannelImpl* Impl() const { return m_impl.get(); }

private:
    std::unique_ptr<CChannelImpl> m_impl;
};
