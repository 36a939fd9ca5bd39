// Two real viewer processes: which one shows the picture, and who ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "app/handover_text.h"
#include "platform/system/handover_channel.h"
#include "platform/system/profile_file.h"
#include "support/qt_print.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {

// Fixture for tests that start real viewer processes and judge them from outside, by exit code,
// window caption, log text and files under a root made anew for each test. The two picture files
// hold plain text, so the tests look at the name in the caption and never at image content.
class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        m_pictureA = m_root.writeFile("pics/a.jpg", "not really a picture");
        // The space in the name checks that a path with a blank reaches the other viewer in one
        // piece.
        m_pictureB = m_root.writeFile("pics/b b.jpg", "not really a picture");
    }
    // Call it before the first viewer of a test starts, as the tests here do.
    void WriteConfig(const QByteArray& ini) { m_root.writeFile("data/Glimmora/config.ini", ini); }
    // /install and /uninstall write the desktop's defaults: the test's own, never the user's.
    QProcessEnvironment WithPrivateDesktopFolders(QProcessEnvironment env) const {
        env.insert("XDG_CONFIG_HOME", m_root.path() + "/xdg-config");
        env.insert("XDG_DATA_HOME", m_root.path() + "/xdg-data");
        return env;
    }
    // Gives an empty array while the log cannot be opened, so a polling caller just sees no match
    // yet.
    QByteArray Log() const {
        QFile f(m_root.dataFolder() + "main.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Polls about every 20 ms and returns as soon as the condition holds. The condition runs many
    // times, so it must be cheap and repeatable.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kReactionWaitMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (condition()) return true;
            QThread::msleep(20);
        }
        // One last look, for a condition that came true during the final sleep.
        return condition();
    }

    // The viewers are locals of the test bodies, so they are destroyed before this root.
    TempRoot m_root;
    QString m_pictureA;
    QString m_pictureB;
};

}  // namespace

TEST_F(Instances, SettingSwitchIsHandedToTheRunningViewerAndTheNewProcessEnds) {
    m_root.writeFile("data/Glimmora/main.log.on", "");
    ViewerProcess running;
    ASSERT_TRUE(running.WaitForWindow());
    // RunToEnd returns only once the second process is over; the log line and the still running
    // first viewer then show who took the request.
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {"--setting"}), 0);
    EXPECT_TRUE(WaitFor([&] { return Log().contains("settings dialog at page 0"); })) << Log().constData();
    EXPECT_TRUE(running.IsRunning());
}

TEST_F(Instances, SettingSwitchWithoutAnotherViewerOpensItsOwnWindow) {
    ViewerProcess alone({"--setting"});
    EXPECT_TRUE(alone.WaitForWindow());
    EXPECT_EQ(alone.Caption(), "Glimmora");
}

TEST_F(Instances, SingleInstanceModeHandsThePictureToTheRunningViewer) {
    WriteConfig("[app]\nonly_one_instance=1\n");
    ViewerProcess running({m_pictureA});
    ASSERT_TRUE(running.WaitForWindow());
    // The first viewer must already show a picture. Otherwise it would be idle and take the second
    // one even without only_one_instance.
    ASSERT_TRUE(WaitFor([&] { return running.Caption().startsWith("a.jpg - "); })) << running.Caption().toStdString();
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {m_pictureB}), 0);
    EXPECT_TRUE(WaitFor([&] { return running.Caption().startsWith("b b.jpg - "); })) << running.Caption().toStdString();
}

TEST_F(Instances, WithoutSingleInstanceOnlyAnIdleViewerTakesThePicture) {
    ViewerProcess showing({m_pictureA});
    ASSERT_TRUE(showing.WaitForWindow());
    ASSERT_TRUE(WaitFor([&] { return showing.Caption().startsWith("a.jpg - "); }));

    ViewerProcess second({m_pictureB});
    EXPECT_TRUE(second.WaitForWindow()) << "a viewer showing a picture is left alone";
    EXPECT_TRUE(WaitFor([&] { return second.Caption().startsWith("b b.jpg - "); }));
    EXPECT_TRUE(showing.Caption().startsWith("a.jpg - ")) << showing.Caption().toStdString();

    // Both earlier viewers show pictures by now, so this one opens a window of its own and is the
    // only idle one.
    ViewerProcess idle;
    ASSERT_TRUE(idle.WaitForWindow());
    // The first viewer already shows this same file, yet the idle one has to take it.
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {m_pictureA}), 0);
    EXPECT_TRUE(WaitFor([&] { return idle.Caption().startsWith("a.jpg - "); })) << idle.Caption().toStdString();
}

TEST_F(Instances, RunningViewerRefusesMalformedHandovers) {
    ViewerProcess running;
    ASSERT_TRUE(running.WaitForWindow());
    platform::HandoverPeer peer;
    ASSERT_TRUE(running.Peer(peer));
    struct Case { const char* what; quint32 tag; QByteArray payload; qint64 expected; };
    // The explicit lengths keep the zero bytes in the payload. Read as two-byte units, "ab\0"
    // leaves an odd byte over, and "a\0b\0" is just 'a' and 'b' with no zero unit after them. The
    // wrong-tag case carries the same payload as the good one, so only the tag can cause its
    // refusal. The good case comes last, to show that the viewer still accepts a handover after
    // four refusals.
    const Case cases[] = {
        {"three bytes", 0x22678201, QByteArray("ab\0", 3), 0},
        {"no terminating zero", 0x22678201, QByteArray("a\0b\0", 4), 0},
        {"one megabyte", 0x22678201, QByteArray(1 << 20, 'x'), 0},
        {"another tag", 0x1234, EncodeHandoverText(m_pictureA), 0},
        {"a whole text", 0x22678201, EncodeHandoverText(m_pictureA), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SendHandover(peer, c.tag, c.payload), c.expected) << c.what;
    EXPECT_TRUE(WaitFor([&] { return running.Caption().startsWith("a.jpg - "); }));
    EXPECT_TRUE(running.IsRunning());
}

TEST_F(Instances, InstallClampsTheSettingsAndEndsWithoutAWindow) {
    // Each number lies outside what the viewer keeps: 100 comes back as 32, -7 as 0, 250 as 100
    // and 5 as 1.
    WriteConfig("[app]\nmax_zoom_ratio=100\nview_margin=-7\nsave_jpeg_quality=250\nmouse_wheel_action=5\n"
                "show_wheel_favorite=0\n");
    QProcessEnvironment env = WithPrivateDesktopFolders(QProcessEnvironment::systemEnvironment());
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");  // no display at all: showing a window would fail
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {"/install"}, kProgramWaitMs, env), 0);
    const QString ini = m_root.dataFolder() + "config.ini";
    // A missing key reads as "?", so it fails the comparison instead of passing for a clamped
    // value.
    auto value = [&](const char* key) { return platform::GetProfileString("app", key, "?", 64, ini); };
    // The file written above lacks this key, so the value must come from the /install run.
    EXPECT_EQ(value("user_set_default_viewer"), "1");
    EXPECT_EQ(value("max_zoom_ratio"), "32");
    EXPECT_EQ(value("view_margin"), "0");
    EXPECT_EQ(value("save_jpeg_quality"), "100");
    EXPECT_EQ(value("mouse_wheel_action"), "1");
    EXPECT_TRUE(platform::FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c").isEmpty());
}

TEST_F(Instances, UninstallRemovesTheDataFolder) {
    WriteConfig("[app]\nview_margin=3\n");
    m_root.writeFile("data/Glimmora/temp/x.tmp", "x");
    // A neighbour of the data folder, to show that the removal does not reach its parent.
    m_root.writeFile("data/keep.txt", "outside the data folder");
    QProcessEnvironment env = WithPrivateDesktopFolders(ViewerEnvironment());
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {"/uninstall"}, kProgramWaitMs, env), 0);
    // QFile::exists is true for folders too, so this covers the folder itself along with the
    // nested temp file.
    EXPECT_FALSE(QFile::exists(m_root.dataFolder()));
    EXPECT_TRUE(QFile::exists(m_root.path() + "/data/keep.txt"));
}
