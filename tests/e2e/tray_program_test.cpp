// The real viewer and the real tray program talking over their channel: the tray's quit
// request runs the viewer's quit sequence, the viewer notices a tray that goes, and the complete
// exit asks the tray to quit before stopping it.
#include "e2e/viewer_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include "app/app_ids.h"
#include "ipc/channel.h"
#include "ipc/ipc_message_mgr.h"
#include "platform/system/folders.h"
#include "platform/system/handover_channel.h"
#include "platform/system/named_mutex.h"
#include "platform/system/process_list.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

// The tray program, started by the test itself (so the viewer does not start one).
class TrayProcess {
public:
    TrayProcess(const QString& program, const QProcessEnvironment& env) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {"--from=main"});
        m_process.waitForStarted(kProgramWaitMs);
    }
    ~TrayProcess() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(kRequestWaitMs);
    }
    // Serving the channel, and holding the tray mutex.
    bool WaitUntilServing() {
        return WaitFor([&] {
            if (m_process.state() == QProcess::NotRunning) return false;
            for (const auto& peer : platform::FindReceivers(ipc_channel::ServerName(ipc_channel::kTrayChannel)))
                if (peer.pid == m_process.processId()) return platform::IsMutexPresent(app_ids::kTrayMutex);
            return false;
        }, kProgramWaitMs);
    }
    bool WaitForExit(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }
    bool EndedNormally() const {
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    void Terminate() { m_process.terminate(); }
    qint64 Pid() const { return m_process.processId(); }
    QByteArray Output() { return m_output += m_process.readAll(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// A program folder of the test's own with copies of the two programs: a complete exit stops
// every tray program started from the same file, and other tests' trays must not be among them.
QString PrivateProgramFolder(TempRoot& root) {
    const QString folder = root.path() + "/program/";
    QDir().mkpath(folder);
    for (const char* program : {"glimmora", "GlimmoraTray"}) {
        QFile::copy(StagedProgram(program), folder + program);
        QFile(folder + program).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    for (const char* shared : {"locales", "resources", "imaging", "libNorvane.so"})
        QFile::link(StagedProgram(shared), folder + shared);
    return folder;
}

QString MainLog(TempRoot& root) {
    QFile log(root.dataFolder() + "main.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

void WriteConfig(TempRoot& root, const QByteArray& extra = {}) {
    root.writeFile("data/Glimmora/config.ini", "[app]\nlast_position=0_0_1000_700\ndefault_viewer_start_tip=0\n" + extra);
}

bool ConfigSaved(TempRoot& root) {
    QFile config(root.dataFolder() + "config.ini");
    // The file the test wrote has no zoom limit; the viewer's save writes every key.
    return config.open(QIODevice::ReadOnly) && config.readAll().contains("max_zoom_ratio=");
}

// A status-area host on the session's display (trayer, in scripts/install-deps.sh), ended with the test.
class StatusArea {
public:
    explicit StatusArea(ViewerSession& s) : m_session(s) {
        m_trayer.setProcessEnvironment(s.Environment());
        m_trayer.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "28",
                                  "--SetDockType", "true", "--transparent", "false", "--tint", "0x202020"});
    }
    ~StatusArea() {
        m_trayer.terminate();
        m_trayer.waitForFinished(kRequestWaitMs);
    }
    bool Started() { return m_trayer.waitForStarted(kProgramWaitMs); }
    // The tray's icon once embedded at the bottom of the screen; empty when none appears.
    QString TrayIcon() {
        QString icon;
        WaitFor([&] {
            QByteArray ids;
            m_session.X({"search", "--class", "GlimmoraTray"}, &ids);
            for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
                const QRect r = m_session.WindowGeometry(id.trimmed());
                if (r.width() > 4 && r.height() > 4 && r.bottom() >= kScreenHeight - 40) icon = id.trimmed();
            }
            return !icon.isEmpty();
        });
        return icon;
    }

private:
    ViewerSession& m_session;
    QProcess m_trayer;
};

}  // namespace

TEST(TrayProgram, ClosingTheTrayIsNoticedByTheViewerWithinAboutASecond) {
    TempRoot root;
    WriteConfig(root);
    root.writeFile("data/Glimmora/main.log.on", "");
    TrayProcess tray(StagedProgram("GlimmoraTray"), ViewerEnvironment());
    ASSERT_TRUE(tray.WaitUntilServing()) << tray.Output().constData();
    ViewerProcess viewer;
    ASSERT_TRUE(viewer.WaitForWindow());
    QThread::msleep(300);
    EXPECT_FALSE(MainLog(root).contains("tray channel peer gone"));

    tray.Terminate();
    ASSERT_TRUE(tray.WaitForExit(kProgramWaitMs));
    EXPECT_TRUE(tray.EndedNormally());
    EXPECT_TRUE(tray.Output().contains("asked to end by the system"));
    QElapsedTimer noticed;
    noticed.start();
    ASSERT_TRUE(WaitFor([&] { return MainLog(root).contains("tray channel peer gone, shutdown=0"); }, kReactionWaitMs))
        << MainLog(root).toStdString();
    EXPECT_LT(noticed.elapsed(), 2500) << "the viewer looks for its peer every second";
    EXPECT_TRUE(viewer.IsRunning()) << "a tray that goes leaves the viewer running";
}

TEST(TrayProgram, TheCompleteExitAsksTheTrayToQuitBeforeStoppingIt) {
    TempRoot root;
    WriteConfig(root, "completely_exit=1\n");
    const QString program = PrivateProgramFolder(root);
    TrayProcess tray(program + "GlimmoraTray", ViewerEnvironment());
    ASSERT_TRUE(tray.WaitUntilServing()) << tray.Output().constData();
    TrayProcess second(program + "GlimmoraTray", ViewerEnvironment());
    ASSERT_TRUE(second.WaitForExit(kProgramWaitMs)) << "a second tray ends at once";
    EXPECT_TRUE(second.EndedNormally()) << second.Output().constData();

    ViewerProcess viewer({}, ViewerEnvironment(), program + "glimmora");
    ASSERT_TRUE(viewer.WaitForWindow());
    ASSERT_EQ(::kill(pid_t(viewer.Pid()), SIGTERM), 0);  // the close button's way out
    ASSERT_TRUE(viewer.WaitForExit(kProgramWaitMs));
    EXPECT_EQ(viewer.ExitCode(), 0);
    ASSERT_TRUE(tray.WaitForExit(kProgramWaitMs));
    // Ended by the viewer's message, not by the stop that follows it.
    EXPECT_TRUE(tray.EndedNormally());
    EXPECT_TRUE(tray.Output().contains("quit requested by the viewer")) << tray.Output().constData();
    EXPECT_FALSE(platform::IsMutexPresent(app_ids::kTrayMutex));
}

TEST(TrayProgram, QuitFromTheTrayMenuRunsTheViewersQuitSequence) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    WindowManager wm(s.Display());
    ASSERT_TRUE(wm.WaitUntilManaging());
    s.WriteConfig();
    StatusArea area(s);
    ASSERT_TRUE(area.Started()) << "trayer is in scripts/install-deps.sh";

    TrayProcess tray(StagedProgram("GlimmoraTray"), s.Environment());
    ASSERT_TRUE(tray.WaitUntilServing()) << tray.Output().constData();
    ASSERT_TRUE(s.Start());
    // The tray's icon, embedded in the status area.
    const QString icon = area.TrayIcon();
    ASSERT_FALSE(icon.isEmpty()) << "no tray icon in the status area";
    const QRect place = s.WindowGeometry(icon);
    ASSERT_EQ(s.X({"mousemove", QString::number(place.center().x()), QString::number(place.center().y()), "click", "3"}), 0);
    // The menu opens above the icon: a dark card with three entries.
    QImage shot;
    ASSERT_TRUE(WaitFor([&] {
        shot = s.Screenshot();
        const QRgb above = shot.isNull() ? 0 : shot.pixel(place.center().x() - 30, place.top() - 30);
        return ColourDistance(above, qRgb(0x30, 0x30, 0x30)) < 12;
    })) << "no menu above the icon";
    const QString shotPath = QStringLiteral(GLIMMORA_TEST_BIN_DIR) + "/tray_menu.png";
    shot.save(shotPath);

    ASSERT_TRUE(s.X({"key", "--delay", "60", "Up", "Return"}) == 0);  // the last entry: quit
    ASSERT_TRUE(s.Viewer().WaitForExit(kProgramWaitMs)) << "the viewer did not quit";
    EXPECT_EQ(s.Viewer().ExitCode(), 0);
    EXPECT_TRUE(ConfigSaved(s.Root())) << "the quit sequence saves the settings";
    ASSERT_TRUE(tray.WaitForExit(kProgramWaitMs));
    EXPECT_TRUE(tray.EndedNormally());
    EXPECT_TRUE(tray.Output().contains("quit from the menu, viewer asked=1")) << tray.Output().constData();
}

TEST(TrayProgram, ATrayWhoseRuntimeFolderWentEndsByItself) {
    TempRoot root;
    WriteConfig(root);  // the data folder a viewer makes before it starts the tray
    TrayProcess tray(StagedProgram("GlimmoraTray"), ViewerEnvironment());
    ASSERT_TRUE(tray.WaitUntilServing()) << tray.Output().constData();
    // As when the session's folder is removed at log-out, or a test's folder at its end.
    ASSERT_TRUE(QDir(platform::RuntimeFolder()).removeRecursively());
    ASSERT_TRUE(tray.WaitForExit(kReactionWaitMs));
    EXPECT_TRUE(tray.EndedNormally());
    EXPECT_TRUE(tray.Output().contains("the runtime folder has gone")) << tray.Output().constData();
}

TEST(TrayProgram, ATrayStartedByTheViewerHoldsNoneOfTheViewersStreams) {
    // Whoever reads the viewer's output up to its end must not wait for the tray, which outlives it.
    TempRoot root;
    WriteConfig(root);
    const QString program = PrivateProgramFolder(root);
    ViewerProcess viewer({}, ViewerEnvironment(), program + "glimmora");
    ASSERT_TRUE(viewer.WaitForWindow());
    QList<qint64> trays;
    ASSERT_TRUE(WaitFor([&] { return !(trays = platform::ProcessesRunning(program + "GlimmoraTray")).isEmpty(); },
                        kProgramWaitMs));
    for (const int fd : {0, 1, 2}) {
        const QString stream = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(trays.front()).arg(fd));
        EXPECT_EQ(stream, "/dev/null") << "stream " << fd;
    }
    platform::TerminateProcessesByPath(program + "GlimmoraTray");  // the tray this test's viewer started
}

TEST(TrayProgram, TheTrayMenuTakesAScreenshotToo) {
    // Where no global hot key can be had (Wayland), the menu is the way to a screenshot.
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    WindowManager wm(s.Display());
    ASSERT_TRUE(wm.WaitUntilManaging());
    s.WriteConfig();
    StatusArea area(s);
    ASSERT_TRUE(area.Started());
    TrayProcess tray(StagedProgram("GlimmoraTray"), s.Environment());
    ASSERT_TRUE(tray.WaitUntilServing()) << tray.Output().constData();
    const QString icon = area.TrayIcon();
    ASSERT_FALSE(icon.isEmpty()) << "no tray icon in the status area";
    const QRect place = s.WindowGeometry(icon);
    // The overlay: one more window of the tray's, shown over the whole screen.
    const auto trayWindows = [&] {
        QByteArray ids;
        s.X({"search", "--onlyvisible", "--pid", QString::number(tray.Pid()), "--name", ""}, &ids);
        return int(QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts).size());
    };
    const int before = trayWindows();
    const auto overlayShown = [&] { return trayWindows() > before; };
    ASSERT_EQ(s.X({"mousemove", QString::number(place.center().x()), QString::number(place.center().y()), "click", "3"}), 0);
    QThread::msleep(400);  // the menu opens
    ASSERT_EQ(s.X({"key", "--delay", "60", "Up", "Up", "Return"}), 0);  // above quit: the screenshot
    ASSERT_TRUE(WaitFor(overlayShown, kReactionWaitMs)) << "no screenshot overlay";
    ASSERT_EQ(s.X({"key", "Escape"}), 0);
    EXPECT_TRUE(WaitFor([&] { return !overlayShown(); }, kReactionWaitMs)) << "Escape leaves the overlay";
}

TEST(TrayProgram, ATrayStartedAfterItsViewersFoldersWentDoesNotMakeThemAnew) {
    // A viewer that ends right after asking for its tray (a test's, or a session's end) leaves a
    // tray starting into folders that are gone: it must not make them again and live on there.
    TempRoot root;
    const QString gone = root.path() + "/gone";
    QProcessEnvironment env = ViewerEnvironment();
    env.insert("GLIMMORA_ROOT", gone);
    TrayProcess tray(StagedProgram("GlimmoraTray"), env);
    ASSERT_TRUE(tray.WaitForExit(kProgramWaitMs)) << "the tray lives on";
    EXPECT_TRUE(tray.EndedNormally());
    EXPECT_TRUE(tray.Output().contains("no data folder")) << tray.Output().constData();
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST(TrayProgram, ATrayWhoseDataFolderWentEndsByItself) {
    // The test's (or the session's) data folder removed while the runtime folder stays: this
    // tray's viewer is gone all the same, and the tray does not make the folder again.
    TempRoot root;
    WriteConfig(root);
    TrayProcess tray(StagedProgram("GlimmoraTray"), ViewerEnvironment());
    ASSERT_TRUE(tray.WaitUntilServing()) << tray.Output().constData();
    ASSERT_TRUE(QDir(root.dataFolder()).removeRecursively());
    ASSERT_TRUE(tray.WaitForExit(kReactionWaitMs));
    EXPECT_TRUE(tray.EndedNormally());
    EXPECT_TRUE(tray.Output().contains("the data folder has gone")) << tray.Output().constData();
    EXPECT_FALSE(QFileInfo::exists(root.dataFolder()));
}
