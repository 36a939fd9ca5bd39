#pragma once
// CIPCMessageMgr: the viewer's one end of the channel to the tray program, as client of the
// channel "ZuVID-be3d8fcf43482b49". Made on first use, destroyed by Destroy() in the fixed exit
// order. Use it on the window thread: listeners are called there.
#include "ipc/channel.h"

class IChannelListener;
namespace IPC {
class Message;
}

namespace ipc_channel {
inline constexpr const char* kTrayChannel = "ZuVID-be3d8fcf43482b49";
}

class CIPCMessageMgr {
public:
    static CIPCMessageMgr& Instance();
    static void Destroy();

    bool Connect();
    void Disconnect();
    void AddListener(IChannelListener* listener);
    void RemoveListener(IChannelListener* listener);
    // See CChannel::Send; false when not connected or no tray program listens.
    bool Send(const IPC::Message& message, bool queued, bool wait);
    // The session is ending: a tray that goes now is reported with the shutdown flag.
    void OnSessionEnding();
    CChannel& Channel() { return m_channel; }

    CIPCMessageMgr(const CIPCMessageMgr&) = delete;
    CIPCMessageMgr& operator=(const CIPCMessageMgr&) = delete;

private:
    CIPCMessageMgr() = default;
    ~CIPCMessageMgr() = default;

    CChannel m_channel;
};
