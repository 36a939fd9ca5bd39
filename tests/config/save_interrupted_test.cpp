// A save killed halfway must leave the old or the new file, whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "app_config.h"
#include "platform/system/profile_file.h"
#include "support/temp_root.h"

// A forked child saves without pause until it is killed, and the parent then inspects the file it
// left; each round continues with the file of the round before.
TEST(AppConfigSave, KilledInTheMiddleLeavesAWholeFile) {
    TempRoot root;
    // Padding makes each save long enough to be caught halfway.
    QByteArray padding;
    // 4000 lines of up to 49 bytes make about 195 KB.
    for (int i = 0; i < 4000; ++i) padding += "pad" + QByteArray::number(i) + "=" + QByteArray(40, 'p') + "\n";
    root.writeFile("data/Glimmora/config.ini", "[padding]\n" + padding);

    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        // The child never leaves its loop, so it neither runs the checks below nor destroys its
        // copy of root, which would act on the parent's folder.
        if (pid == 0) {
            auto config = CAppConfig::CreateForTest();
            for (int i = 0;; ++i) {
                config->view_margin = 10 + i % 2;
                config->max_zoom_ratio = 10 + i % 2;
                config->Save();
            }
        }
        // The delay grows from 5 to 82 ms, so the kills land at different points of a save.
        QThread::msleep(5 + round * 7);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const QString ini = CAppConfig::ConfigPath();
        // pad3999 is the last padding line and would be missing from a file cut short.
        EXPECT_EQ(platform::GetProfileString("padding", "pad3999", "", 64, ini), QString(40, 'p')) << round;
        const QString margin = platform::GetProfileString("app", "view_margin", "", 32, ini);
        // Empty means that no save had finished yet.
        EXPECT_TRUE(margin.isEmpty() || margin == "10" || margin == "11") << margin.toStdString();
        if (!margin.isEmpty())
            EXPECT_EQ(platform::GetProfileString("app", "user_set_default_viewer", "", 32, ini), "0")
                << "a file with the first key of the save must also have the last";
    }
}
