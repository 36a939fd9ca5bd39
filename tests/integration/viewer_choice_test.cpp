// The per-type test the settings dialog shows, read from the desktop's own defaults (GIO) on a
// private desktop: the viewer's entry is the default for JPEG, another program's for PNG.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "integration/file_association.h"
#include "support/private_desktop.h"
#include "support/temp_root.h"
#include "support/wait_limits.h"

TEST(ViewerChoice, OnlyTypesWhoseDefaultIsTheViewersEntryCount) {
    TempRoot root;
    PrivateDesktop desktop(root.path());
    if (!desktop.IsReady()) GTEST_SKIP() << "needs update-desktop-database";
    root.writeFile("xdg-data/applications/glimmora.desktop",
                   "[Desktop Entry]\nType=Application\nName=Glimmora\nExec=/bin/true %F\n"
                   "MimeType=image/jpeg;image/png;image/gif;\n");
    root.writeFile("xdg-config/mimeapps.list",
                   "[Default Applications]\nimage/png=test-viewer.desktop\nimage/jpeg=glimmora.desktop;\n"
                   "image/gif=missing.desktop;\n");
    desktop.ApplyToProcess();  // before GIO reads anything in this process

    const struct {
        const char* extension;
        bool ours;
    } cases[] = {
        {"jpg", true}, {"JPEG", true}, {"jpe", true}, {"png", false}, {"gif", false},
        {"tga", false}, {"zzz", false}, {"", false}, {"../jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsViewerChoiceFor(QString::fromLatin1(c.extension)), c.ours) << c.extension;

    // Another process (the association component in the tray program) changes the defaults: the
    // next question in this process sees it, without a restart.
    root.writeFile("xdg-config/mimeapps.list", "[Default Applications]\nimage/png=glimmora.desktop;\n");
    QElapsedTimer t;
    t.start();
    while (!IsViewerChoiceFor("png") && t.elapsed() < kReactionWaitMs) QThread::msleep(20);
    EXPECT_TRUE(IsViewerChoiceFor("png"));
    EXPECT_FALSE(IsViewerChoiceFor("jpg"));
}
