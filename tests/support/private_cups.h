#pragma once
// A CUPS scheduler of the test's own: its configuration, spool, logs and socket in a folder of
// the test, one cups-pdf queue that writes its PDF files into that folder, and CUPS_SERVER
// pointing this process (and the programs it starts) at it. The scheduler runs in a mount
// namespace of its own in which the cups-pdf configuration is the test's private copy, so the
// system's printers, settings and the real home folder are never touched. Needs root (the
// private mount); IsRunning() says whether it came up.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/wait_limits.h"

class PrivateCups {
public:
    // `folder` must exist; it becomes readable for the scheduler's unprivileged filters.
    explicit PrivateCups(const QString& folder) : m_folder(folder) {
        if (::geteuid() != 0) return;
        for (const char* sub : {"etc/ppd", "spool/tmp", "state", "cache", "log", "pdf", "cups-pdf-spool"})
            QDir().mkpath(m_folder + "/" + sub);
        // The filters run as the scheduler's own user: they must reach the spool files. Only
        // the test's own folders below the temporary folder are opened up.
        const QString temp = QDir::tempPath() + "/";
        for (QString dir = m_folder; dir.startsWith(temp); dir = QFileInfo(dir).path())
            ::chmod(QFile::encodeName(dir).constData(), 0755);
        ::chmod(QFile::encodeName(m_folder + "/spool/tmp").constData(), 01777);
        Write("cupsd.conf", "Listen " + Socket() + "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                            "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        Write("cups-files.conf", "ServerRoot " + m_folder + "/etc\nRequestRoot " + m_folder + "/spool\nTempDir " +
                                     m_folder + "/spool/tmp\nStateDir " + m_folder + "/state\nCacheDir " + m_folder +
                                     "/cache\nAccessLog " + m_folder + "/log/access_log\nErrorLog " + m_folder +
                                     "/log/error_log\nPageLog " + m_folder + "/log/page_log\nSystemGroup root\n");
        // Every job, whoever sends it, lands in our folder.
        Write("cups-pdf.conf", "Out " + OutputFolder() + "\nAnonDirName " + OutputFolder() + "\nSpool " + m_folder +
                                   "/cups-pdf-spool\nLog " + m_folder + "/log\n");
        m_privateConf = QFile::encodeName(m_folder + "/cups-pdf.conf");
        const QByteArray privateConf = m_privateConf;
        m_process.setChildProcessModifier([privateConf] {
            // The backend reads only /etc/cups/cups-pdf.conf: in this namespace that is our copy.
            // Without it the scheduler must not start (the system's copy writes into homes).
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(privateConf.constData(), "/etc/cups/cups-pdf.conf", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(126);
        });
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("cupsd", {"-f", "-c", m_folder + "/cupsd.conf", "-s", m_folder + "/cups-files.conf"});
        if (!m_process.waitForStarted(kRequestWaitMs)) return;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(Socket()) && m_process.state() == QProcess::Running && t.elapsed() < kRequestWaitMs)
            QThread::msleep(25);
        m_running = QFileInfo::exists(Socket()) && m_process.state() == QProcess::Running;
        if (m_running) {
            m_oldServer = qgetenv("CUPS_SERVER");
            qputenv("CUPS_SERVER", QFile::encodeName(Socket()));
        }
    }
    ~PrivateCups() {
        if (m_running) {
            if (m_oldServer.isEmpty())
                qunsetenv("CUPS_SERVER");
            else
                qputenv("CUPS_SERVER", m_oldServer);
        }
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(kRequestWaitMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool IsRunning() const { return m_running; }
    QString Socket() const { return m_folder + "/cups.sock"; }
    QString OutputFolder() const { return m_folder + "/pdf"; }
    QString ErrorLog() const { return m_folder + "/log/error_log"; }

    // Adds an enabled cups-pdf queue and makes it the default destination.
    bool AddPdfQueue(const QString& name) {
        QProcess lpadmin;
        lpadmin.start("lpadmin", {"-p", name, "-E", "-v", "cups-pdf:/", "-P",
                                  "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
        if (!lpadmin.waitForFinished(kRequestWaitMs) || lpadmin.exitCode() != 0) return false;
        lpadmin.start("lpadmin", {"-d", name});
        return lpadmin.waitForFinished(kRequestWaitMs) && lpadmin.exitCode() == 0;
    }

    // The PDF files the queue has written so far.
    QStringList WrittenPdfs() const {
        QStringList out;
        for (const QFileInfo& f : QDir(OutputFolder()).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time))
            out << f.absoluteFilePath();
        return out;
    }

private:
    void Write(const QString& name, const QString& text) {
        QFile f(m_folder + "/" + name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
    }

    QString m_folder;
    QByteArray m_privateConf;
    QByteArray m_oldServer;
    QProcess m_process;
    bool m_running = false;
};
