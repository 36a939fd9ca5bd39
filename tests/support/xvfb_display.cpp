/*
 * Starts a private Xvfb server on a free display number and drives it with external X clients. The
 * constructor sets the name only once the server's socket exists, so a non-empty name marks
 * success. The helper functions take that name and hand it to each child process as DISPLAY;
 * PressKeysInWindowOf is built from RunOnDisplay calls, while ScreenshotOfDisplay runs its own
 * process and decodes the PNG it prints.
 */
#include "support/xvfb_display.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>

#include <unistd.h>

XvfbDisplay::XvfbDisplay(int width, int height) {
    // Several test programs run at once: each tries display numbers from its own offset.
    const int first = 100 + int(::getpid() % 400);
    // A pid of 1234 gives first = 134, so displays 134 to 173 are tried.
    for (int n = first; n < first + 40; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
        m_server.start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0",
                                QStringLiteral("%1x%2x24").arg(width).arg(height), "-nolisten", "tcp", "-noreset"});
        // If Xvfb cannot be started at all, another number would not help; the name stays empty.
        if (!m_server.waitForStarted(kProgramWaitMs)) return;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kProgramWaitMs) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                m_name = QStringLiteral(":%1").arg(n);
                return;
            }
            if (m_server.waitForFinished(25)) break;  // that number was taken after all
        }
        // After a time-out the server still runs, and a QProcess cannot be started again until its
        // current program has ended.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

XvfbDisplay::~XvfbDisplay() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

int RunOnDisplay(const QString& display, const QString& program, const QStringList& arguments, int timeoutMs,
                 QByteArray* output) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        // Lies outside the 0 to 255 range of ordinary exit codes; output is left untouched on this
        // path.
        return -1000;
    }
    if (output) *output = p.readAllStandardOutput();
    return p.exitCode();
}

bool PressKeysInWindowOf(const QString& display, qint64 pid, const QStringList& keys) {
    QByteArray ids;
    if (RunOnDisplay(display, "xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ""},
                     kRequestWaitMs, &ids) != 0)
        return false;
    // A toolkit may own helper windows besides the visible one: the one that takes the focus is it.
    // The toolkit's helper windows come first in the search; the newest window is the one shown.
    QStringList windows = QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts);
    std::reverse(windows.begin(), windows.end());
    for (const QString& window : windows) {
        // A window that cannot take the focus is skipped; the first that can gets the keys, and no
        // other is tried after it.
        if (RunOnDisplay(display, "xdotool", {"windowfocus", "--sync", window.trimmed()}, kRequestWaitMs) != 0) continue;
        return RunOnDisplay(display, "xdotool", QStringList{"key"} + keys) == 0;
    }
    return false;
}

QImage ScreenshotOfDisplay(const QString& display) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("import", {"-window", "root", "png:-"});
    if (!p.waitForFinished(kRequestWaitMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    QImage image;
    image.loadFromData(p.readAllStandardOutput(), "PNG");
    // Data that is not a PNG leaves the image null, and converting a null image keeps it null.
    return image.convertToFormat(QImage::Format_RGB32);
}
