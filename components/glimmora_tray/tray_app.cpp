#include "tray_app.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimerEvent>

#include "ipc/channel_impl.h"
#include "ipc/ipc_message.h"
#include "ipc/ipc_message_mgr.h"
#include "ipc/tray_messages.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "platform/system/folders.h"
#include "tray_association.h"

namespace {

constexpr const char* kSection = "TRAY";
constexpr const char* kViewerProgram = "glimmora";
constexpr int kReachableCheckMs = 2000;
constexpr int kMenuGoneMs = 250;

QIcon TrayIcon() {
    QIcon icon;
    const QString folder = platform::ProgramFolder() + "resources/icons/";
    for (const int size : {16, 32, 48, 64, 128, 256}) icon.addFile(folder + QStringLiteral("glimmora-%1.png").arg(size));
    return icon;
}

// The look of the viewer's own menus: a dark card, light text, the warm highlight.
constexpr const char* kMenuStyle =
    "QMenu { background: #303030; border: 1px solid #4C4C4C; padding: 5px 1px 3px 1px; }"
    "QMenu::item { color: #E6E6E6; padding: 9px 28px 9px 20px; font-family: 'Noto Sans CJK SC'; font-size: 13px; }"
    "QMenu::item:selected { background: #4A3B30; }"
    "QMenu::separator { height: 1px; background: #4C4C4C; margin: 3px 8px; }";

}  // namespace

CTrayApp::CTrayApp(quint64 dataFolder) : m_settings(platform::DataFolder()), m_dataFolder(dataFolder) {
    CTrayDispatch::Hooks hooks;
    hooks.quit = [this] { End(); };
    hooks.callIntExport = tray_association::CallIntExport;
    hooks.setAssociation = tray_association::SetAssociation;
    m_dispatch = std::make_unique<CTrayDispatch>(m_settings, std::move(hooks));
    // The tools follow what the viewer tells the tray, the stored values first (ApplyStored).
    m_tools = std::make_unique<tray_tools::TrayTools>(platform::DataFolder() + "config.ini");
    connect(m_dispatch.get(), &CTrayDispatch::hotKeyChanged, m_tools.get(), &tray_tools::TrayTools::SetHotKey);
    connect(m_dispatch.get(), &CTrayDispatch::lockScreenChanged, m_tools.get(), &tray_tools::TrayTools::SetLockScreen);
    connect(m_dispatch.get(), &CTrayDispatch::lockScreenMinutesChanged, m_tools.get(),
            &tray_tools::TrayTools::SetLockScreenMinutes);
}

CTrayApp::~CTrayApp() {
    m_channel.RemoveListener(m_dispatch.get());
    m_channel.Disconnect();
}

bool CTrayApp::Start() {
    if (!m_channel.Connect(ipc_channel::kTrayChannel, false)) return false;
    m_channel.AddListener(m_dispatch.get());

    m_menu = std::make_unique<QMenu>();
    m_menu->setStyleSheet(kMenuStyle);
    QAction* open = m_menu->addAction(GetLanguageText(kSection, "OPEN"));
    QAction* settings = m_menu->addAction(GetLanguageText(kSection, "SETTINGS"));
    // The way to a screenshot where no global hot key can be had (Wayland), and beside it elsewhere.
    QAction* screenshot = m_menu->addAction(GetLanguageText(kSection, "SCREENSHOT"));
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(GetLanguageText(kSection, "QUIT"));
    // A running viewer comes forward; otherwise a new one opens.
    connect(open, &QAction::triggered, this, [this] { StartViewer({"--show-existing"}); });
    connect(settings, &QAction::triggered, this, [this] { StartViewer({"--setting"}); });
    // A moment for the closed menu to leave the screen before the screens are grabbed.
    connect(screenshot, &QAction::triggered, m_tools.get(),
            [this] { QTimer::singleShot(kMenuGoneMs, m_tools.get(), [this] { m_tools->Screenshot().Start(); }); });
    connect(quit, &QAction::triggered, this, [this] { QuitWithViewer(); });

    m_icon = std::make_unique<QSystemTrayIcon>(TrayIcon());
    m_icon->setToolTip(GetLanguageText(kSection, "TOOLTIP"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) StartViewer({"--show-existing"});
    });
    m_icon->show();
    connect(m_tools.get(), &tray_tools::TrayTools::Notice, m_icon.get(),
            [this](const QString& title, const QString& text) { m_icon->showMessage(title, text); });
    m_dispatch->ApplyStored();
    m_reachableTimer = startTimer(kReachableCheckMs);
    return true;
}

void CTrayApp::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_reachableTimer) CheckStillReachable();
    else QObject::timerEvent(event);
}

void CTrayApp::CheckStillReachable() {
    // The data folder removed (or removed and made anew by someone else, where the system gives
    // the new folder another inode): the viewer that started this tray is gone with it.
    if (m_dataFolder != 0 && platform::FolderIdentity(platform::DataFolder()) != m_dataFolder) {
        MYLOG_INFO(QStringLiteral("the data folder has gone, ending"));
        End();
        return;
    }
    const CChannelImpl* impl = m_channel.Impl();
    if (!impl || QFileInfo::exists(impl->OwnSocketPath())) return;
    MYLOG_INFO(QStringLiteral("the runtime folder has gone, ending"));
    End();
}

void CTrayApp::StartViewer(const QStringList& arguments) {
    // Started with an argument list, never through a shell.
    QProcess::startDetached(platform::ProgramFolder() + kViewerProgram, arguments);
}

void CTrayApp::QuitWithViewer() {
    const bool viewerKnown = m_channel.Send(
        IPC::Message(tray_messages::kRoutingViewer, tray_messages::kTypeCompleteExit, tray_messages::kPriority), false, false);
    MYLOG_INFO(QStringLiteral("quit from the menu, viewer asked=%1").arg(viewerKnown ? 1 : 0));
    End();
}

void CTrayApp::End() {
    if (m_ending) return;
    m_ending = true;
    if (m_icon) m_icon->hide();
    m_channel.RemoveListener(m_dispatch.get());
    m_channel.Disconnect();
    QApplication::quit();
}
