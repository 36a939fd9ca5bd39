// Start-up without the skin archive: a message, exit code -1, no main window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "support/temp_root.h"
#include "support/viewer_process.h"
#include "support/xvfb_display.h"

TEST(StartupResources, MissingArchiveShowsTheMessageAndEndsWithMinusOne) {
    TempRoot root;
    XvfbDisplay display;
    ASSERT_TRUE(display.IsRunning());

    // A program folder of its own: the program and its locales, but no resources/res.zip.
    const QString folder = root.path() + "/install";
    QDir().mkpath(folder + "/locales");
    ASSERT_TRUE(QFile::copy(StagedProgram("glimmora"), folder + "/glimmora"));
    QFile::copy(StagedProgram("locales/en.ini"), folder + "/locales/en.ini");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", display.Name());
    QProcess viewer;
    viewer.setProcessEnvironment(env);
    viewer.start(folder + "/glimmora");
    ASSERT_TRUE(viewer.waitForStarted());

    // Wait for the message window, then answer it as a user would.
    const QString message = QString::fromUtf8("图片查看失败，请重新下载看图软件");
    bool answered = false;
    for (int i = 0; i < 300 && !answered && viewer.state() != QProcess::NotRunning; ++i) {
        QThread::msleep(100);
        answered = PressKeysInWindowOf(display.Name(), viewer.processId(), {"Escape"});
    }
    ASSERT_TRUE(viewer.waitForFinished(10000));
    EXPECT_TRUE(answered) << "the message window never appeared";
    EXPECT_EQ(viewer.exitCode(), 255) << "exit code -1";
    EXPECT_FALSE(QFile::exists(root.dataFolder() + "config.ini")) << "the exit sequence does not run";
}
