#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/component_loader.h"
#include "platform/system/process_list.h"

TEST(ComponentLoader, DesignNamesMapToSharedLibrariesInTheProgramFolder) {
    EXPECT_EQ(platform::ComponentFileName("Tessaly.dll"), "libTessaly.so");
    EXPECT_EQ(platform::ComponentFileName("imaging\\Pelorus.dll"), "imaging/libPelorus.so");
    EXPECT_EQ(platform::ComponentFileName("Norvane.dll"), "libNorvane.so");
    platform::Component missing("NoSuchComponent.dll");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Symbol("anything"), nullptr);
}

TEST(ProcessList, FindsAndEndsProcessesOfAProgramFile) {
    const QString sleepPath = "/bin/sleep";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    QList<qint64> found;
    for (int i = 0; i < 200 && !found.contains(pid); ++i) {
        QThread::msleep(10);
        found = platform::ProcessesRunning(sleepPath);
    }
    ASSERT_TRUE(found.contains(pid));
    platform::TerminateProcessesByPath(sleepPath);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(platform::ProcessesRunning("/no/such/program").isEmpty());
}
