#pragma once
// A D-Bus session bus of the test's own: a dbus-daemon with a configuration written here (no
// services it could start by itself, so nothing of the machine's desktop answers on it), ended
// with the test.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include "support/child_process.h"
#include "support/wait_limits.h"

class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QString& folder) {
        QDir().mkpath(folder);
        const QString config = folder + "/session.conf";
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                QFile::encodeName(folder) +
                "</listen>\n  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        f.close();
        m_daemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(kRequestWaitMs)) return;
        while (m_address.isEmpty() && m_daemon.waitForReadyRead(kRequestWaitMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus() { EndChildProcess(m_daemon); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The bus address for DBUS_SESSION_BUS_ADDRESS; empty when the daemon did not start.
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
