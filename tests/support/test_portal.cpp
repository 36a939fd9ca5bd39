// The desktop portal's "open with" for the tests: owns org.freedesktop.portal.Desktop on the
// session bus and answers OpenURI.OpenFile like the portal does (a request object, then its
// Response signal with the code given on the command line: 0 chosen, 1 cancelled, 2 failed).
// It writes what it was asked into the record file: the parent window, whether "ask" was set,
// and the bytes of the file behind the descriptor it was handed.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

class OpenUri : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    OpenUri(QString record, uint response) : m_record(std::move(record)), m_response(response) {}

public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QDBusUnixFileDescriptor& fd, const QVariantMap& options,
                             const QDBusMessage& call) {
        QByteArray content;
        QFile file;
        if (fd.isValid() && file.open(fd.fileDescriptor(), QIODevice::ReadOnly)) content = file.readAll();
        QFile f(m_record);
        if (f.open(QIODevice::WriteOnly))
            f.write("parent=" + parent.toUtf8() + "\nask=" + (options.value("ask").toBool() ? "true" : "false") +
                    "\ncontent=" + content + "\n");
        f.close();
        QString sender = call.service().mid(1).replace('.', '_');
        const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                             options.value("handle_token").toString();
        const uint response = m_response;
        // The answer comes after the reply, as from a chooser the user closes.
        QTimer::singleShot(100, [path, response, this] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << response << QVariantMap();
            QDBusConnection::sessionBus().send(signal);
            QFile done(m_record + ".done");
            if (done.open(QIODevice::WriteOnly)) done.close();
        });
        return QDBusObjectPath(path);
    }

private:
    QString m_record;
    uint m_response;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <record file> <response code>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    OpenUri portal(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).toUInt());
    if (!bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.portal.Desktop")) {
        std::fprintf(stderr, "cannot serve org.freedesktop.portal.Desktop\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "test_portal.moc"
