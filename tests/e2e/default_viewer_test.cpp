// The real viewer and the real association component on a private desktop: /install and
// /uninstall as the desktop's own tool sees them, the start-up check and its mutex, and several
// viewers and installer starts at once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <memory>
#include <vector>

#include "app/app_ids.h"
#include "platform/system/named_mutex.h"
#include "support/private_desktop.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {

class DefaultViewer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_desktop.CanTellDefaults()) GTEST_SKIP() << "needs update-desktop-database and xdg-mime";
        ASSERT_TRUE(m_desktop.SystemProgram("system-photos", "image/jpeg;image/gif;", "image/jpeg;image/gif"));
        // The user's own file, with other programs' lines, a section of another tool and a comment.
        m_userFile = m_root.writeFile("xdg-config/mimeapps.list",
                                      "# kept by hand\n[Default Applications]\nimage/png=test-viewer.desktop\n"
                                      "inode/directory=test-files.desktop\n\n[X-Tool Settings]\nmode=fast\n");
        m_env = PrivateDesktop::WithoutDesktopSession(m_desktop.Environment(ViewerEnvironment()));
        m_root.writeFile("data/Glimmora/main.log.on", "");
        // As if the tray program ran: the viewers start none that would outlive the test.
        ASSERT_TRUE(m_trayPresent.Create(app_ids::kTrayMutex, true));
    }
    QString DefaultFor(const QString& type) const { return PrivateDesktop::DefaultProgram(type, m_env); }
    QByteArray Read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray Log() const { return Read(m_root.dataFolder() + "main.log"); }
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kReactionWaitMs) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < timeoutMs) QThread::msleep(20);
        return condition();
    }

    TempRoot m_root;
    PrivateDesktop m_desktop{m_root.path()};
    QProcessEnvironment m_env;
    QString m_userFile;
    platform::NamedMutex m_trayPresent;
};

}  // namespace

TEST_F(DefaultViewer, InstallMakesTheViewerTheDefaultAndUninstallGivesTheOldOnesBack) {
    const QByteArray before = Read(m_userFile);
    ASSERT_EQ(DefaultFor("image/jpeg"), "system-photos.desktop");
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {"/install"}, kProgramWaitMs, m_env), 0);
    for (const char* type : {"image/jpeg", "image/png", "image/gif", "image/webp", "image/tiff"})
        EXPECT_EQ(DefaultFor(type), "glimmora.desktop") << type;
    EXPECT_EQ(DefaultFor("inode/directory"), "test-files.desktop");
    const QByteArray taken = Read(m_userFile);
    EXPECT_TRUE(taken.startsWith("# kept by hand\n")) << taken.constData();
    EXPECT_TRUE(taken.contains("[X-Tool Settings]\nmode=fast\n")) << taken.constData();

    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {"/uninstall"}, kProgramWaitMs, m_env), 0);
    EXPECT_EQ(DefaultFor("image/jpeg"), "system-photos.desktop");
    EXPECT_EQ(DefaultFor("image/gif"), "system-photos.desktop");
    EXPECT_EQ(DefaultFor("image/png"), "test-viewer.desktop");
    EXPECT_EQ(Read(m_userFile).toStdString(), before.toStdString());
}

TEST_F(DefaultViewer, TheStartUpCheckRunsOnlyInTheProcessThatGetsTheMutex) {
    {
        platform::NamedMutex installer;  // as an /install start holds it while it registers
        ASSERT_TRUE(installer.Create(app_ids::kSetFileAssociationMutex));
        ASSERT_TRUE(installer.Wait(0));
        ViewerProcess second({}, m_env);
        ASSERT_TRUE(second.WaitForWindow());
        EXPECT_TRUE(WaitFor([&] { return Log().contains("default viewer check skipped"); })) << Log().constData();
    }
    QFile::remove(m_root.dataFolder() + "main.log");
    ViewerProcess alone({}, m_env);
    ASSERT_TRUE(alone.WaitForWindow());
    EXPECT_TRUE(WaitFor([&] { return Log().contains("default viewer check: 0"); })) << Log().constData();
}

TEST_F(DefaultViewer, ViewersAndInstallerStartsAtOnceEndWellAndLoseNoLine) {
    m_root.writeFile("data/Glimmora/config.ini", "[app]\ndefault_viewer_start_tip=0\n");
    std::vector<std::unique_ptr<ViewerProcess>> viewers;
    std::vector<std::unique_ptr<QProcess>> installs;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<ViewerProcess>(QStringList{}, m_env));
        auto install = std::make_unique<QProcess>();
        install->setProcessEnvironment(m_env);
        install->start(StagedProgram("glimmora"), {"/install"});
        installs.push_back(std::move(install));
    }
    for (auto& install : installs) {
        EXPECT_TRUE(install->waitForFinished(kProgramWaitMs));
        EXPECT_EQ(install->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(install->exitCode(), 0);
    }
    // A viewer that finds another one idle hands its (empty) request over and ends: each one
    // either shows its window or has ended by itself, and at least one shows its window.
    int windows = 0;
    for (auto& viewer : viewers) {
        if (viewer->WaitForWindow()) {
            ++windows;
            continue;
        }
        if (viewer->IsRunning()) EXPECT_TRUE(viewer->WaitForExit(kProgramWaitMs));
        EXPECT_EQ(viewer->ExitCode(), 0);
    }
    EXPECT_GE(windows, 1);
    const QByteArray after = Read(m_userFile);
    EXPECT_TRUE(after.startsWith("# kept by hand\n")) << after.constData();
    EXPECT_TRUE(after.contains("inode/directory=test-files.desktop\n")) << after.constData();
    EXPECT_TRUE(after.contains("[X-Tool Settings]\nmode=fast\n")) << after.constData();
    EXPECT_EQ(DefaultFor("image/jpeg"), "glimmora.desktop");
}
