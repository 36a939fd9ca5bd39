#pragma once
// A private X server for end-to-end tests that need a real display.
#include <QImage>
#include <QProcess>
#include <QString>

#include "support/wait_limits.h"

class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1600, int height = 900);
    ~XvfbDisplay();
    bool IsRunning() const { return !m_name.isEmpty(); }
    // ":93" and so on.
    QString Name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// Runs xdotool (or another X client) against the display; its exit code.
int RunOnDisplay(const QString& display, const QString& program, const QStringList& arguments, int timeoutMs = kRequestWaitMs,
                 QByteArray* output = nullptr);
// The whole display as it is now (ImageMagick's import); a null image when it cannot be taken.
QImage ScreenshotOfDisplay(const QString& display);
// Focuses the first visible window of a process and types the keys; true when it was there.
bool PressKeysInWindowOf(const QString& display, qint64 pid, const QStringList& keys);
