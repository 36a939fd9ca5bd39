#pragma once
// The two hand-over receivers of a running viewer. Both pass what they receive to the main
// window and return its answer; while there is no main window they answer 0.
#include <QByteArray>
#include <memory>

#include "platform/system/handover_channel.h"

// What receives hand-overs: the main window.
class IHandoverTarget {
public:
    virtual ~IHandoverTarget() = default;
    virtual qint64 OnCopyData(quintptr wParam, quint32 tag, const QByteArray& data) = 0;
};

void SetHandoverTarget(IHandoverTarget* target);
IHandoverTarget* GetHandoverTarget();

// Present only while `only_one_instance` is on.
class CIPCReceiver {
public:
    CIPCReceiver();
    bool IsListening() const { return !m_endpoint.SocketPath().isEmpty(); }

private:
    platform::HandoverEndpoint m_endpoint;
};

// Always present while the viewer runs.
class CIPCAlwaysReceiver {
public:
    CIPCAlwaysReceiver();
    bool IsListening() const { return !m_endpoint.SocketPath().isEmpty(); }

private:
    platform::HandoverEndpoint m_endpoint;
};
