// The desktop portal's wallpaper interface: a call that answers with a request object, whose
// Response signal says what the desktop did.
#include "basic_lib/wallpaper_desktop.h"

#include "platform/shell/session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

namespace basic_lib {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// Applies to the method call and to the wait for the signal separately, so the two together can
// take about 20 seconds.
constexpr int kPortalWaitMs = 10000;

// Receives the request's Response signal and ends the wait.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    int response = -1;  // -1 until it arrives
    QEventLoop loop;
public Q_SLOTS:
    // Quitting a loop that is not running yet has no effect, so the stored code, not the loop,
    // tells whether the answer has come.
    void OnResponse(uint code, const QVariantMap&) {
        response = int(code);
        loop.quit();
    }
};

}  // namespace

// Without a bus connection, or when the query itself fails, the result is false. Only a name that
// has an owner now counts; a service the bus could start on demand does not.
bool IsWallpaperPortalAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kPortalService).value();
}

// The style is ignored: none of the options sent below carries it.
WallpaperOutcome SetWallpaperThroughPortal(const QString& path, int) {
    WallpaperOutcome outcome;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The token becomes part of a D-Bus object path, where only letters, digits and underscores
    // are allowed; Id128 gives 32 hex digits without braces or dashes.
    const QString token = QStringLiteral("glimmora") + QUuid::createUuid().toString(QUuid::Id128);
    PortalResponse response;
    // Listening before the call: the answer may come before the call returns.
    const QString requestPath = platform::PortalRequestPath(bus, token);
    bus.connect(kPortalService, requestPath, kRequestInterface, QStringLiteral("Response"), &response,
                SLOT(OnResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Wallpaper"),
                                                       QStringLiteral("SetWallpaperURI"));
    // The token must be the one the request path was computed from, or the signal would come from
    // another object than the one listened to.
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("show-preview"), false},
                              {QStringLiteral("set-on"), QStringLiteral("background")}};
    call << QString() << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) << options;
    // A normal reply only means that the request was accepted; whether the picture was set is
    // known from the Response signal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(kPortalService, requestPath, kRequestInterface, QStringLiteral("Response"), &response,
                       SLOT(OnResponse(uint, QVariantMap)));
        outcome.Fail(QStringLiteral("SetWallpaperURI"), int(QDBusError(reply).type()));
        return outcome;
    }
    // A portal older than handle tokens names its own request object.
    QString answeredPath = requestPath;
    if (!reply.arguments().isEmpty()) {
        const QString returned = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
        if (!returned.isEmpty() && returned != requestPath) {
            answeredPath = returned;
            bus.connect(kPortalService, answeredPath, kRequestInterface, QStringLiteral("Response"), &response,
                        SLOT(OnResponse(uint, QVariantMap)));
        }
    }
    if (response.response < 0) {
        // The loop is the timer's receiver, so a timer still pending when this function returns
        // dies with it. On a timeout the response stays -1.
        QTimer::singleShot(kPortalWaitMs, &response.loop, &QEventLoop::quit);
        // Painting, timers and bus messages go on during the wait, but clicks and keys are held
        // back, so the user cannot start another action in the middle of this one.
        response.loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // When both paths are equal the second disconnect finds nothing to remove, which does no harm.
    for (const QString& listened : {requestPath, answeredPath})
        bus.disconnect(kPortalService, listened, kRequestInterface, QStringLiteral("Response"), &response,
                       SLOT(OnResponse(uint, QVariantMap)));
    // 0: done; 1: the user cancelled; 2: the desktop refused; -1: no answer in time.
    if (response.response == 0)
        outcome.applied = true;
    else
        outcome.Fail(QStringLiteral("Response"), response.response);
    return outcome;
}

}  // namespace basic_lib

#include "wallpaper_portal.moc"
