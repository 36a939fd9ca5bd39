/*
 * Answers two questions for the portal and file manager helpers by asking the bus itself: whether
 * a service can be called, and where a portal request will appear.
 */
#include "platform/shell/session_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace platform {

bool ServiceReachable(QDBusConnection& bus, const QString& service) {
    if (!bus.isConnected() || !bus.interface()) return false;
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
    if (running.isValid() && running.value()) return true;
    // A service that is not running may still be started by the bus on its first call.
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(service);
}

QString PortalRequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    // A unique name such as ":1.42" becomes "1_42" in the path.
    if (sender.startsWith(':')) sender.remove(0, 1);
    sender.replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + '/' + token;
}

}  // namespace platform
