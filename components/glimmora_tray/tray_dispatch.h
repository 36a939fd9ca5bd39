#pragma once
// The tray program's listener on the channel (routing id 1): what each message of the viewer
// does. Runs on the window thread; the association calls and the quit go through the hooks
// it is handed, so they can be watched in tests.
#include <QObject>
#include <QString>

#include <functional>

#include "ipc/channel_listener.h"

class CTraySettings;

class CTrayDispatch : public QObject, public IChannelListener2 {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> quit;
        // An export of the association component taking a 32-bit integer, by name.
        std::function<void(const char* exportName, int value)> callIntExport;
        // "SetAssociation" with an association record ("|ext:v|").
        std::function<void(const QString& record)> setAssociation;
    };
    CTrayDispatch(CTraySettings& settings, Hooks hooks, QObject* parent = nullptr);

    void OnMessage(const IPC::Message& message) override;
    int GetRoutingId() override;
    void OnPeerGone(bool shutdown) override;

    // Hands the stored values to the tools once at start, as if the viewer had just sent them.
    void ApplyStored();

    void OnQuickIndexes(bool on);
    // One file type's default program; "open" stands for the whole viewer.
    void OnFileTypeChoice(const QString& extension, bool chosen);

    // ---- handed to the tray tools (screenshot hot key, lock-screen pictures) ----
    // Each stores the value and announces it; the tools connect to the signals.
    void OnHotKey(int hotKeyValue);
    void OnLockScreen(bool on);
    void OnLockScreenMinutes(int minutes);

signals:
    void hotKeyChanged(int hotKeyValue);
    void lockScreenChanged(bool on);
    void lockScreenMinutesChanged(int minutes);

private:
    CTraySettings& m_settings;
    Hooks m_hooks;
};

// An extension the association record can carry: 1 to 15 lower-case letters or digits.
bool IsRecordableExtension(const QString& extension);
