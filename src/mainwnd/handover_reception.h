#pragma once
// How the main window answers a hand-over from another viewer process.
#include <QByteArray>
#include <QString>

class IHandoverWindow {
public:
    virtual ~IHandoverWindow() = default;
    virtual bool IsClosing() const = 0;
    // Topmost and at once not topmost again: in front without staying there.
    virtual void BringForward() = 0;
    virtual void PostOpenSettings() = 0;
    // Shows a minimised window again, otherwise brings it forward.
    virtual void RestoreWindow() = 0;
    virtual void PostLockscreenSet() = 0;
    // Comes to the foreground and opens the file (message 0x81FF).
    virtual void OpenHandedOverFile(const QString& path) = 0;
};

// Returns the answer for the sender: 1 when taken, 0 when refused.
qint64 ReceiveHandover(IHandoverWindow& window, quint32 tag, const QByteArray& data);
