// Start-up without the skin archive: a message, exit code -1, no main window.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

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
    ASSERT_TRUE(viewer.waitForStarted(kProgramWaitMs));

    // Wait for the message window, then answer it as a user would. A first start on a fresh
    // machine may build the font cache before any window shows, and a window just mapped may
    // not take keys yet: the key is pressed again until the program has ended.
    bool answered = false;
    QElapsedTimer waited;
    waited.start();
    while (viewer.state() != QProcess::NotRunning && waited.elapsed() < kProgramWaitMs) {
        if (PressKeysInWindowOf(display.Name(), viewer.processId(), {"Escape"})) answered = true;
        viewer.waitForFinished(100);
    }
    ASSERT_EQ(viewer.state(), QProcess::NotRunning) << "still running after " << waited.elapsed() << " ms";
    EXPECT_TRUE(answered) << "the message window never appeared";
    EXPECT_EQ(viewer.exitCode(), 255) << "exit code -1";
    EXPECT_FALSE(QFile::exists(root.dataFolder() + "config.ini")) << "the exit sequence does not run";
}
