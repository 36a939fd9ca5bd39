#pragma once
// The session bus as the shell helpers use it. Window thread only.
#include <QDBusConnection>
#include <QString>

namespace platform {

// True when `service` runs on `bus` or the bus can start it; false without a bus. Asked
// before a call so that a desktop without the service gets its fall-back at once.
bool ServiceReachable(QDBusConnection& bus, const QString& service);

// The object path the desktop portal gives a request made on `bus` with the handle token
// `token` (the portal's documented naming rule), known before the call so that a listener for
// its Response is in place before any answer can come.
QString PortalRequestPath(const QDBusConnection& bus, const QString& token);

}  // namespace platform
