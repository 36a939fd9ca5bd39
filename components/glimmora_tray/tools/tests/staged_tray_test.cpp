// The staged tray program with its tools, as the viewer leaves it: started on a private X
// server with stored values (hot key Alt + D, the lock-screen slideshow on), it holds the key,
// sets the lock-screen picture, and the key opens the region screenshot, whose drag ends in a
// PNG in the pictures folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <iostream>

#include "ipc/hot_key_value.h"
#include "other_x_client.h"
#include "support/child_process.h"
#include "support/event_pump.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"
#include "support/wait_limits.h"
#include "support/xvfb_display.h"

namespace {

// Runs the real program as a child on a display, home and settings store of its own. The tests
// watch it from outside: through gsettings, xdotool, a competing key grab and the files it leaves.
class StagedTray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.IsRunning()) GTEST_SKIP() << "no Xvfb";
        const QString home = m_home.path();
        QDir().mkpath(home + "/config");
        // Names a pictures folder other than the usual one. Shots is not created here, so the
        // screenshot can land there only if the program reads this file and makes the folder.
        QFile dirs(home + "/config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Shots\"\n");
        dirs.close();
        QDir().mkpath(home + "/run");
        // A runtime directory must be accessible to its owner alone.
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = ViewerEnvironment();
        m_env.insert("DISPLAY", m_display.Name());
        m_env.insert("QT_QPA_PLATFORM", "xcb");
        m_env.insert("HOME", home);
        m_env.insert("XDG_CONFIG_HOME", home + "/config");
        m_env.insert("XDG_DATA_HOME", home + "/data");
        m_env.insert("XDG_CACHE_HOME", home + "/cache");
        m_env.insert("XDG_RUNTIME_DIR", home + "/run");
        // Keeps settings in a file below XDG_CONFIG_HOME, so the tray and the gsettings tool,
        // given the same environment, see the same values.
        m_env.insert("GSETTINGS_BACKEND", "keyfile");
        // Without these the child is not pointed at the session bus or Wayland display of whoever
        // runs the tests.
        m_env.remove("DBUS_SESSION_BUS_ADDRESS");
        m_env.remove("XDG_SESSION_TYPE");
        m_env.remove("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        EndChildProcess(m_tray);
        if (HasFailure()) std::cerr << m_tray.readAll().toStdString();
    }

    bool StartTray() {
        m_tray.setProcessEnvironment(m_env);
        // Joins both output streams, so the readAll in TearDown shows errors too.
        m_tray.setProcessChannelMode(QProcess::MergedChannels);
        m_tray.start(StagedProgram("GlimmoraTray"), {});
        // True means only that the process runs. It may not have taken the key yet, so callers
        // must wait for a visible effect.
        return m_tray.waitForStarted(kProgramWaitMs);
    }
    // The lock-screen picture as the desktop reads it.
    QString LockScreenPicture() {
        QProcess gsettings;
        gsettings.setProcessEnvironment(m_env);
        gsettings.start("gsettings", {"get", "org.gnome.desktop.screensaver", "picture-uri"});
        // An empty path matches no expected folder, so a polling caller simply asks again.
        if (!gsettings.waitForFinished(kRequestWaitMs)) return QString();
        QString uri = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
        return QUrl(uri.mid(1, uri.size() - 2)).toLocalFile();
    }
    unsigned long long RootWindow() {
        // The root window stays the same while the display lives, so one successful lookup is
        // enough. Zero means not known yet and leads to another try.
        if (m_rootWindow) return m_rootWindow;
        QByteArray info;
        RunOnDisplay(m_display.Name(), "xwininfo", {"-root"}, kRequestWaitMs, &info);
        const int at = info.indexOf("Window id: ");
        // Skips the 11 characters of the label and reads up to the next space. Base 16 accepts the
        // 0x prefix.
        if (at >= 0) m_rootWindow = info.mid(at + 11).split(' ').first().toULongLong(nullptr, 16);
        return m_rootWindow;
    }
    // A visible window of the tray program covering the whole display: the overlay.
    bool OverlayShown() {
        QByteArray ids;
        if (RunOnDisplay(m_display.Name(), "xdotool",
                         {"search", "--onlyvisible", "--pid", QString::number(m_tray.processId()), "--name", ""},
                         kRequestWaitMs, &ids) != 0)
            return false;
        // xdotool lists one decimal id per line while xwininfo gave a hexadecimal one, so the two
        // are compared as numbers.
        for (const QByteArray& id : ids.split('\n')) {
            // The search takes in the root window, which covers the display too.
            if (id.trimmed().isEmpty() || id.trimmed().toULongLong() == RootWindow()) continue;
            QByteArray geometry;
            RunOnDisplay(m_display.Name(), "xdotool", {"getwindowgeometry", QString::fromLatin1(id.trimmed())},
                         kRequestWaitMs, &geometry);
            // Must match the size given to m_display; change both together.
            if (geometry.contains("Geometry: 1024x768")) return true;
        }
        return false;
    }

    XvfbDisplay m_display{1024, 768};
    TempRoot m_root;
    QTemporaryDir m_home{QDir::tempPath() + "/glimmora-tray-home-XXXXXX"};
    QProcessEnvironment m_env;
    QProcess m_tray;
    unsigned long long m_rootWindow = 0;
};

TEST_F(StagedTray, StoredValuesRunTheToolsAndTheHotKeyTakesAScreenshot) {
    const QString walls = m_home.path() + "/walls";
    QDir().mkpath(walls);
    QImage wall(64, 48, QImage::Format_RGB32);
    wall.fill(qRgb(10, 120, 200));
    ASSERT_TRUE(wall.save(walls + "/wall.png"));
    // Both files are written before StartTray so that the program finds them as stored values. The
    // key stored here is the Alt + D pressed further down.
    m_root.writeFile("data/Glimmora/tray.ini",
                     "[tray]\nsniptool_hotkey=1092\nlockscreen_enable=1\nlockscreen_minutes=30\n");
    m_root.writeFile("data/Glimmora/config.ini", ("[lockscreen]\npicture_folder=" + walls + "\n").toUtf8());
    ASSERT_TRUE(StartTray());

    // The slideshow starts at once with the stored switch; the hot key is taken just before.
    ASSERT_TRUE(PumpUntil([&] { return LockScreenPicture().startsWith(m_root.dataFolder()); }, kProgramWaitMs))
        << LockScreenPicture().toStdString();
    // The picture set is a copy below the data folder, not the file in walls, so its pixels are
    // compared with the original.
    const QString copy = LockScreenPicture();
    EXPECT_TRUE(copy.startsWith(m_root.dataFolder() + "lockscreen/")) << copy.toStdString();
    EXPECT_EQ(QImage(copy).convertToFormat(QImage::Format_RGB32), wall);
    {
        // Only one client can hold a key combination on a window, so a refusal shows that it is
        // taken. The scope closes this connection before the key is pressed.
        OtherClient other(m_display.Name());
        EXPECT_FALSE(other.Grab(hot_key::kDefaultValue)) << "the tray holds Alt + D";
    }

    // Shows that the overlay found after the key press was not there before it.
    EXPECT_FALSE(OverlayShown());
    ASSERT_EQ(RunOnDisplay(m_display.Name(), "xdotool", {"key", "alt+d"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return OverlayShown(); }, kReactionWaitMs)) << "the hot key opens the overlay";
    // From (300, 200) to (420, 290) with a stop between: 420 - 300 = 120 wide and 290 - 200 = 90
    // high, the size expected of the PNG.
    ASSERT_EQ(RunOnDisplay(m_display.Name(), "xdotool",
                           {"mousemove", "300", "200", "mousedown", "1", "mousemove", "350", "240", "mousemove", "420",
                            "290", "mouseup", "1"}),
              0);
    const QString shots = m_home.path() + "/Shots";
    // A missing folder lists as empty, so the wait also covers the time before Shots exists.
    ASSERT_TRUE(PumpUntil([&] { return !QDir(shots).entryList({"Screenshot *.png"}, QDir::Files).isEmpty(); },
                          kReactionWaitMs));
    const QStringList kept = QDir(shots).entryList({"Screenshot *.png"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QImage(shots + "/" + kept.first()).size(), QSize(120, 90));
    EXPECT_TRUE(PumpUntil([&] { return !OverlayShown(); }, kReactionWaitMs)) << "the overlay closes";
    // The program must outlive its overlay window, to stay ready for the next key press.
    EXPECT_EQ(m_tray.state(), QProcess::Running);
}

}  // namespace
