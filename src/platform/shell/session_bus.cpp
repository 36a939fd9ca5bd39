#include "platform/shell/session_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace platform {

bool ServiceReachable(QDBusConnection& bus, const QString& service) {
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
    if (running.isValid() && running.value()) return true;
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(service);
}

}  // namespace platform
