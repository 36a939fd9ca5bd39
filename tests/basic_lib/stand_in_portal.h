#pragma once
// A stand-in for the desktop portal's wallpaper interface on a test's private session bus: it
// records what it was asked and answers with the Response the test chose.
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>
#include <QVariantMap>

#include <atomic>

// What the stand-in portal was asked, and how it answers.
struct PortalRecord {
    QMutex lock;
    int calls = 0;
    QString uri;
    QVariantMap options;
    std::atomic<uint> answer{0};  // the Response code: 0 done, 2 refused
};

// org.freedesktop.portal.Desktop on its own connection and thread, so that a blocking call
// from the code under test gets its answer.
class StandInPortal : public QThread {
public:
    StandInPortal(QString address, PortalRecord& record) : m_address(std::move(address)), m_record(record) {
        start();
        while (!m_ready.load() && isRunning()) QThread::msleep(5);
    }
    ~StandInPortal() override {
        quit();
        wait();
    }
    bool IsServing() const { return m_serving.load(); }

protected:
    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "stand-in-portal");
        Object object(m_record, bus);
        m_serving = bus.registerVirtualObject("/org/freedesktop/portal/desktop", &object) &&
                    bus.registerService("org.freedesktop.portal.Desktop");
        m_ready = true;
        exec();
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("stand-in-portal");
    }

private:
    class Object : public QDBusVirtualObject {
    public:
        Object(PortalRecord& record, QDBusConnection bus) : m_record(record), m_bus(bus) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.interface() != "org.freedesktop.portal.Wallpaper" || message.member() != "SetWallpaperURI" ||
                message.arguments().size() != 3)
                return false;
            QString sender = message.service().mid(1).replace('.', '_');
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments()[2]);
            {
                QMutexLocker hold(&m_record.lock);
                ++m_record.calls;
                m_record.uri = message.arguments()[1].toString();
                m_record.options = options;
            }
            const QString request = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                                    options.value("handle_token").toString();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QDBusMessage response =
                QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            response << m_record.answer.load() << QVariantMap();
            connection.send(response);
            return true;
        }

    private:
        PortalRecord& m_record;
        QDBusConnection m_bus;
    };

    QString m_address;
    PortalRecord& m_record;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_serving{false};
};
