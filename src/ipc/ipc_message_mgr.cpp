/*
 * Guards the making and deleting of one shared object with a mutex and passes its other calls
 * straight to the channel it owns. The lock is released before the reference from Instance() is
 * used, so Destroy() has to come after the last such use.
 */
#include "ipc/ipc_message_mgr.h"

#include <mutex>

#include "ipc/channel_impl.h"

namespace {

std::mutex g_instanceLock;
CIPCMessageMgr* g_instance = nullptr;

}  // namespace

CIPCMessageMgr& CIPCMessageMgr::Instance() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) g_instance = new CIPCMessageMgr;
    return *g_instance;
}

void CIPCMessageMgr::Destroy() {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

bool CIPCMessageMgr::Connect() { return m_channel.Connect(ipc_channel::kTrayChannel, true); }

void CIPCMessageMgr::Disconnect() { m_channel.Disconnect(); }

void CIPCMessageMgr::AddListener(IChannelListener* listener) { m_channel.AddListener(listener); }

void CIPCMessageMgr::RemoveListener(IChannelListener* listener) { m_channel.RemoveListener(listener); }

void CIPCMessageMgr::OnSessionEnding() {
    // Without a channel implementation there is nothing to tell, so the call does nothing.
    if (CChannelImpl* impl = m_channel.Impl()) impl->OnSessionEnding();
}

bool CIPCMessageMgr::Send(const IPC::Message& message, bool queued, bool wait) {
    return m_channel.Send(message, queued, wait);
}
