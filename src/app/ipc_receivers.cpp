/*
 * Both receivers listen under their own fixed name and forward to one shared target pointer. The
 * pointer is not owned, so it has to be cleared before its target is destroyed.
 */
#include "app/ipc_receivers.h"

#include "app/app_ids.h"

namespace {
IHandoverTarget* g_target = nullptr;

qint64 Forward(quintptr wParam, quint32 tag, const QByteArray& data) {
    // A starting process reads 0 as "not taken" and carries on by itself.
    return g_target ? g_target->OnCopyData(wParam, tag, data) : 0;
}
}  // namespace

void SetHandoverTarget(IHandoverTarget* target) { g_target = target; }
IHandoverTarget* GetHandoverTarget() { return g_target; }

CIPCReceiver::CIPCReceiver() {
    m_endpoint.SetDataHandler([](quint32 tag, const QByteArray& data) { return Forward(0, tag, data); });
    m_endpoint.ListenAsReceiver(app_ids::kSingleInstanceReceiver);
}

CIPCAlwaysReceiver::CIPCAlwaysReceiver() {
    m_endpoint.SetDataHandler([](quint32 tag, const QByteArray& data) { return Forward(0, tag, data); });
    m_endpoint.ListenAsReceiver(app_ids::kAlwaysReceiver);
}
