#pragma once
// The session bus as the shell helpers use it. Window thread only.
#include <QDBusConnection>
#include <QString>

namespace platform {

// True when `service` runs on `bus` or the bus can start it; false without a bus. Asked
// before a call so that a desktop without the service gets its fall-back at once.
bool ServiceReachable(QDBusConnection& bus, const QString& service);

}  // namespace platform
