/*
 * Gets screen pictures in two ways: by reading each screen directly, or by asking the desktop
 * portal over D-Bus. The portal path is asynchronous: PortalScreenshot() subscribes to the
 * request's Response signal, sends the call and returns, and a ScreenshotRequest later passes the
 * outcome to the callback. That object owns itself and ends with its first report.
 */
#include "screen_grab.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

#include "platform/shell/session_bus.h"

// Defined here and declared again in region_screenshot.cpp, which logs to the same category.
Q_LOGGING_CATEGORY(lcScreenGrab, "glimmora.tray.screenshot")

namespace tray_tools {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// The user takes the picture in the portal's own tool, so its answer may take long.
constexpr int kPortalCallMs = 10000;

// Waits for the Response of one portal request; reports once and deletes itself.
class ScreenshotRequest : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotRequest(std::function<void(const QImage&, bool)> done) : m_done(std::move(done)) {}

    // Both a call error and a Response can end up here; the first one wins, so the callback runs
    // at most once. Deletion is deferred because this runs inside the object's own slot or its
    // watcher's handler.
    void Report(const QImage& picture, bool failed) {
        if (m_reported) return;
        m_reported = true;
        if (m_done) m_done(picture, failed);
        deleteLater();
    }

public slots:
    // 0 taken, 1 cancelled by the user, 2 anything else.
    void OnResponse(uint response, const QVariantMap& results) {
        if (response != 0) {
            // A cancel by the user gives a null image with failed false; any other non-zero code
            // gives failed true.
            Report(QImage(), response != 1);
            return;
        }
        const QUrl uri(results.value(QStringLiteral("uri")).toString());
        // A URI that is no local file and a file that cannot be decoded both end as a null image,
        // reported as failed.
        const QImage picture = uri.isLocalFile() ? QImage(uri.toLocalFile()) : QImage();
        if (picture.isNull()) qCWarning(lcScreenGrab) << "the portal's screenshot cannot be read:" << uri;
        Report(picture, picture.isNull());
    }

private:
    std::function<void(const QImage&, bool)> m_done;
    bool m_reported = false;
};

}  // namespace

std::vector<ScreenPicture> GrabScreens() {
    std::vector<ScreenPicture> pictures;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Window 0 stands for the whole screen rather than a single window.
        QPixmap picture = screen->grabWindow(0);
        if (picture.isNull()) {
            qCWarning(lcScreenGrab) << "screen" << screen->name() << "cannot be read";
            continue;
        }
        pictures.push_back({screen, picture});
    }
    return pictures;
}

// Either sign is enough: a program running on the xcb platform inside a Wayland session is caught
// by the session type.
bool ScreenNeedsPortal() {
    // Under XWayland the X server sees only the X programs' windows: the screen is the compositor's.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

void PortalScreenshot(std::function<void(const QImage& picture, bool failed)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!platform::ServiceReachable(bus, kPortal)) {
        qCWarning(lcScreenGrab) << "no desktop portal to take a screenshot";
        // Here the callback runs before PortalScreenshot() returns, so callers must have their
        // state ready before the call.
        if (done) done(QImage(), true);
        return;
    }
    auto* request = new ScreenshotRequest(std::move(done));
    // Choosing the token ourselves makes the request's object path known before the call is sent.
    // Subscribing to that path first means that even a very quick Response is not missed.
    const QString token = QStringLiteral("glimmora_%1").arg(QRandomGenerator::global()->generate());
    bus.connect(kPortal, platform::PortalRequestPath(bus, token), QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), request, SLOT(OnResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("interactive"), true},
                              {QStringLiteral("modal"), true}};
    // The empty string is the parent window: the portal's dialog is tied to none.
    call << QString() << options;
    // The timeout limits only the reply to the method call, not the time the user takes, as the
    // picture comes with the later Response signal. The watcher is a child of the request and goes
    // with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalCallMs), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
        // A successful reply needs no action here; after an error no Response is to be expected,
        // so the request is ended now.
        if (w->isError()) {
            qCWarning(lcScreenGrab) << "the portal refused the screenshot:" << w->error().message();
            request->Report(QImage(), true);
        }
        w->deleteLater();
    });
}

}  // namespace tray_tools

#include "screen_grab.moc"
