#pragma once
// The tray program: its icon and menu (open the viewer, settings, quit), the server end of the
// viewer's channel and the dispatch of what arrives. Lives on the window thread.
#include <QObject>

#include <memory>

#include "ipc/channel.h"
#include "tray_dispatch.h"
#include "tray_tools.h"
#include "tray_settings.h"

class QMenu;
class QSystemTrayIcon;

class CTrayApp : public QObject {
public:
    // `dataFolder`: the identity of the viewer's data folder when the tray started
    // (platform::FolderIdentity); 0 to skip that check.
    explicit CTrayApp(quint64 dataFolder = 0);
    ~CTrayApp() override;

    // Serves the channel and shows the icon; false when the channel cannot be served.
    bool Start();
    // The menu's quit: asks a running viewer to quit (routing id 2, type 2), then ends.
    void QuitWithViewer();
    // Ends the tray program (once): leaves the channel and the event loop.
    void End();

    CTrayDispatch& Dispatch() { return *m_dispatch; }
    QMenu* Menu() const { return m_menu.get(); }

private:
    void StartViewer(const QStringList& arguments);
    // Ends the tray when its channel socket has gone with the runtime folder (the session ended):
    // nobody can reach it any more, and its mutex no longer keeps a second tray out.
    void CheckStillReachable();

    CTraySettings m_settings;
    std::unique_ptr<CTrayDispatch> m_dispatch;
    std::unique_ptr<tray_tools::TrayTools> m_tools;
    CChannel m_channel;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_ending = false;
    int m_reachableTimer = 0;
    quint64 m_dataFolder = 0;

protected:
    void timerEvent(QTimerEvent* event) override;
};
