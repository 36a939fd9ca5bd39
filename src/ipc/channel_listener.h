#pragma once
// What a channel's owner implements to receive messages. Called on the thread that connected
// the channel, with a view that lives only for the call (copy the message to keep it).
namespace IPC {
class Message;
}

class IChannelListener {
public:
    virtual ~IChannelListener() = default;
    virtual void OnMessage(const IPC::Message& message) = 0;
    // Messages of this routing id reach the listener; broadcasts (routing id 0) reach all.
    virtual int GetRoutingId() = 0;
};

class IChannelListener2 : public IChannelListener {
public:
    // The peer went away; `shutdown` when the session is ending.
    virtual void OnPeerGone(bool shutdown) = 0;
};
