#pragma once
// A desktop session of the test's own for the wallpaper tests: a session bus started with
// dbus-run-session, a GSettings store in a key file below the test's folder, and a stand-in
// for the desktop portal's wallpaper interface that records what it was asked.
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QVariantMap>

#include <atomic>

#include "support/wait_limits.h"

// The bus lives while cat (its only client program) reads its input; closing that ends both.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        m_process.start("dbus-run-session",
                        {"--", "sh", "-c", "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
        if (!m_process.waitForStarted(kRequestWaitMs)) return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(kRequestWaitMs)) {
        }
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kRequestWaitMs)) {
            m_process.terminate();
            m_process.waitForFinished(kRequestWaitMs);
        }
    }
    QString Address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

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
