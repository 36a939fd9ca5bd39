// The desktop portal's screenshot for the tests: owns org.freedesktop.portal.Desktop on the
// session bus and answers Screenshot.Screenshot like the portal does (a request object, then its
// Response signal). Arguments: the response code (0 taken, 1 cancelled, 2 failed), the picture
// file whose URI a taken screenshot returns, and a record file where it writes whether the call
// asked for the interactive tool.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>

class ScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    ScreenshotPortal(uint response, QString picture, QString record)
        : m_response(response), m_picture(std::move(picture)), m_record(std::move(record)) {}

public slots:
    QDBusObjectPath Screenshot(const QString& parent, const QVariantMap& options, const QDBusMessage& call) {
        QFile f(m_record);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray("interactive=") + (options.value("interactive").toBool() ? "true" : "false") + "\n");
        f.close();
        const QString sender = call.service().mid(1).replace('.', '_');
        const QString path =
            "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
        const uint response = m_response;
        const QString uri = QUrl::fromLocalFile(m_picture).toString();
        // The answer comes after the reply, as from a tool the user closes.
        QTimer::singleShot(50, [path, response, uri] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            QVariantMap results;
            if (response == 0) results.insert("uri", uri);
            signal << response << results;
            QDBusConnection::sessionBus().send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    uint m_response;
    QString m_picture;
    QString m_record;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) return 2;
    ScreenshotPortal portal(args[1].toUInt(), args[2], args[3]);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots)) return 1;
    if (!bus.registerService("org.freedesktop.portal.Desktop")) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "screenshot_portal.moc"
