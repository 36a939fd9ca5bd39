/*
 * Opens the file, passes its descriptor to the desktop portal and turns two separate answers into
 * one report. The method reply only tells whether the portal accepted the call; the user's choice
 * comes afterwards as a Response signal on a request object. PortalRequest joins both: a failed
 * call or the signal reports through it, whichever is first, and it then deletes itself.
 */
#include "platform/shell/open_with_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

#include "platform/shell/session_bus.h"

namespace platform {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
constexpr int kPortalAnswerMs = 5000;
// The portal's Response codes: 0 a program was chosen, 1 the user cancelled, 2 anything else.
constexpr uint kResponseOther = 2;

// Waits for the Response signal of one request; reports once and deletes itself.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    explicit PortalRequest(std::function<void(PortalOpenResult)> done) : m_done(std::move(done)) {}

    // The flag is set before the callback runs, so a second answer, or one arriving while the
    // callback is busy, is dropped. Deletion is deferred because this runs inside a slot or signal
    // handler.
    void Report(PortalOpenResult result) {
        if (m_reported) return;
        m_reported = true;
        if (m_done) m_done(result);
        deleteLater();
    }

public slots:
    // Codes 0 and 1 both count as handled: a user who cancelled has seen the chooser and should
    // not be shown another.
    void OnResponse(uint response, const QVariantMap&) {
        Report(response == kResponseOther ? PortalOpenResult::Unavailable : PortalOpenResult::Handled);
    }

private:
    std::function<void(PortalOpenResult)> m_done;
    bool m_reported = false;
};

}  // namespace

QString PortalParentOf(unsigned long long windowId, const QString& platformName) {
    // Only X11 window ids have this form. On "xcb", id 27262979 becomes "x11:1a00003"; id 0 means
    // no window and gives an empty parent.
    if (platformName != QLatin1String("xcb") || windowId == 0) return QString();
    return QStringLiteral("x11:") + QString::number(windowId, 16);
}

void OpenWithPortal(const QString& path, const QString& parentWindow, std::function<void(PortalOpenResult)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!ServiceReachable(bus, kPortal)) {
        if (done) done(PortalOpenResult::Unavailable);
        return;
    }
    // Close-on-exec keeps the descriptor from leaking into programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (done) done(PortalOpenResult::Unavailable);
        return;
    }
    QDBusUnixFileDescriptor descriptor(fd);  // keeps its own duplicate
    ::close(fd);

    auto* request = new PortalRequest(std::move(done));
    const QString token = QStringLiteral("glimmora_%1").arg(QRandomGenerator::global()->generate());
    // Subscribed before the call is sent, since a Response arriving earlier would be lost. The
    // random token makes the object path differ between requests.
    bus.connect(kPortal, PortalRequestPath(bus, token), QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), request, SLOT(OnResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                       QStringLiteral("OpenFile"));
    QVariantMap options;
    // Asks for the chooser even where a default program is set.
    options.insert(QStringLiteral("ask"), true);
    options.insert(QStringLiteral("handle_token"), token);
    call << parentWindow << QVariant::fromValue(descriptor) << options;
    // The time limit covers only the method reply, not how long the user takes to choose. The
    // watcher is a child of the request and goes with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalAnswerMs), request);
    QPointer<PortalRequest> alive(request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [alive](QDBusPendingCallWatcher* w) {
        // A successful reply reports nothing, as the result is still to come through OnResponse.
        if (alive && w->isError()) alive->Report(PortalOpenResult::Unavailable);
        w->deleteLater();
    });
}

}  // namespace platform

#include "open_with_portal.moc"
