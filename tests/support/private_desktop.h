#pragma once
// A desktop of the test's own below a temporary folder: XDG data and config folders holding
// test programs (desktop entries whose Exec is a small script that writes the file it was given
// into the folder), their MIME index as installing them makes it, and a mimeapps.list naming
// the defaults for PNG and for folders. The machine's MIME database is linked in; its programs are not.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include "support/wait_limits.h"

class PrivateDesktop {
public:
    explicit PrivateDesktop(QString root) : m_root(std::move(root)) {
        QDir().mkpath(SystemData());
        QFile::link("/usr/share/mime", SystemData() + "/mime");
        Program("test-paint", "Test Paint", "image/png;image/jpeg;", "Icon=test-paint-icon\n");
        Program("test-viewer", "Test Viewer", "image/png;", "Icon=" + m_root + "/icons/viewer.png\n");
        Program("test-hidden", "Hidden Helper", "image/png;", "NoDisplay=true\n");
        Program("test-editor", "Test Editor", "text/plain;", "");
        Program("test-files", "Test Files", "inode/directory;", "");
        Write(m_root + "/xdg-config/mimeapps.list",
              "[Default Applications]\nimage/png=test-viewer.desktop\ninode/directory=test-files.desktop\n");
        m_indexed = QProcess::execute("update-desktop-database", {DataHome() + "/applications"}) == 0;
    }

    // False when the MIME index could not be made (update-desktop-database missing).
    bool IsReady() const { return m_indexed; }
    // Whether the desktop's own tool can be asked for the defaults (DefaultProgram).
    bool CanTellDefaults() const { return m_indexed && !QStandardPaths::findExecutable("xdg-mime").isEmpty(); }
    QString DataHome() const { return m_root + "/xdg-data"; }
    QString SystemData() const { return m_root + "/xdg-system"; }

    // A program installed for every user (in XDG_DATA_DIRS) that the system's own defaults make
    // the program for `defaultFor` (XDG_CONFIG_DIRS); false when its MIME index cannot be made.
    bool SystemProgram(const QString& id, const QString& types, const QString& defaultFor) {
        Write(SystemData() + "/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=/bin/true %f\nMimeType=" + types + "\n");
        QString defaults = "[Default Applications]\n";
        for (const QString& type : defaultFor.split(';', Qt::SkipEmptyParts)) defaults += type + "=" + id + ".desktop\n";
        Write(m_root + "/xdg-config-system/mimeapps.list", defaults);
        return QProcess::execute("update-desktop-database", {SystemData() + "/applications"}) == 0;
    }

    // For this process: before anything asks GIO, which reads the folders once.
    void ApplyToProcess() const {
        const QProcessEnvironment env = Environment(QProcessEnvironment());
        for (const QString& key : env.keys()) qputenv(key.toLocal8Bit(), env.value(key).toLocal8Bit());
    }
    QProcessEnvironment Environment(QProcessEnvironment env) const {
        env.insert("XDG_DATA_HOME", DataHome());
        env.insert("XDG_DATA_DIRS", SystemData());
        env.insert("XDG_CONFIG_HOME", m_root + "/xdg-config");
        env.insert("XDG_CONFIG_DIRS", m_root + "/xdg-config-system");
        return env;
    }

    // No desktop session named: the desktop's tools (xdg-mime) then read the MIME defaults files
    // themselves rather than asking a session's own settings.
    static QProcessEnvironment WithoutDesktopSession(QProcessEnvironment env) {
        for (const char* v : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                              "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                              "XDG_MENU_PREFIX"})
            env.remove(v);
        return env;
    }
    // The program xdg-mime names as the default for `type` in `env`; empty when none.
    static QString DefaultProgram(const QString& type, const QProcessEnvironment& env) {
        QProcess q;
        q.setProcessEnvironment(WithoutDesktopSession(env));
        q.start("xdg-mime", {"query", "default", type});
        q.waitForFinished(kRequestWaitMs);
        return QString::fromUtf8(q.readAllStandardOutput()).trimmed();
    }

    // What the program of that id (e.g. "test-paint") was started with; empty until it ran.
    QString LaunchedWith(const QString& id, int timeoutMs = kReactionWaitMs) const {
        const QString out = m_root + "/launched-" + id + ".txt";
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(out + ".done") && t.elapsed() < timeoutMs) QThread::msleep(20);
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void Program(const QString& id, const QString& name, const QString& types, const QString& extra) {
        const QString out = m_root + "/launched-" + id + ".txt";
        const QString script = m_root + "/bin/" + id + ".sh";
        Write(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + "'\ntouch '" + out + ".done'\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        Write(DataHome() + "/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script + " %f\nMimeType=" + types + "\n" +
                  extra);
    }
    static void Write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    }

    QString m_root;
    bool m_indexed = false;
};
