/*
 * Checks how component names become library file names, and how processes are found and ended by
 * the path of their program file. The process test starts two private copies of sleep, waits until
 * both are listed, ends one by path and checks that the other still runs. waitpid both reaps the
 * children and tells how the target ended.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/component_loader.h"
#include "platform/system/process_list.h"

TEST(ComponentLoader, DesignNamesMapToSharedLibrariesInTheProgramFolder) {
    // The .dll ending becomes .so, lib goes before the last path part and a backslash turns into a
    // slash.
    EXPECT_EQ(platform::ComponentFileName("Tessaly.dll"), "libTessaly.so");
    EXPECT_EQ(platform::ComponentFileName("imaging\\Pelorus.dll"), "imaging/libPelorus.so");
    EXPECT_EQ(platform::ComponentFileName("Norvane.dll"), "libNorvane.so");
    platform::Component missing("NoSuchComponent.dll");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.Symbol("anything"), nullptr);
}

namespace {

// A private copy of a real program: ending processes by its path can reach only ours.
QString CopyOfSleep(const QTemporaryDir& dir, const QString& name) {
    const QString copy = dir.filePath(name);
    if (!QFile::copy("/bin/sleep", copy)) return {};
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return copy;
}

pid_t StartProgram(const QString& program) {
    // Encoded before the fork, so the child has only the exec left to do.
    const QByteArray path = QFile::encodeName(program);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(path.constData(), "sleep", "60", nullptr);
        ::_exit(127);
    }
    return pid;
}

// A generous upper bound for a fresh process to show up: ends as soon as it does.
bool WaitUntilListed(const QString& program, pid_t pid) {
    QElapsedTimer t;
    t.start();
    // Between fork and exec the child still runs the test program, so it is not listed under its
    // own file at once.
    while (!platform::ProcessesRunning(program).contains(pid)) {
        if (t.elapsed() > 60000) return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace

TEST(ProcessList, FindsAndEndsProcessesOfAProgramFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = CopyOfSleep(dir, "target");
    const QString bystander = CopyOfSleep(dir, "bystander");
    ASSERT_FALSE(target.isEmpty());
    ASSERT_FALSE(bystander.isEmpty());
    const pid_t targetPid = StartProgram(target);
    const pid_t bystanderPid = StartProgram(bystander);
    // A failed fork gives -1, and kill with -1 would signal every process the user may signal.
    ASSERT_GT(targetPid, 0);
    ASSERT_GT(bystanderPid, 0);
    // A target that has not reached exec would be missed by the call that ends it, and waitpid
    // would then last as long as the sleep.
    ASSERT_TRUE(WaitUntilListed(target, targetPid));
    ASSERT_TRUE(WaitUntilListed(bystander, bystanderPid));
    EXPECT_EQ(platform::ProcessesRunning(target), QList<qint64>{targetPid}) << "only the program file asked for";

    platform::TerminateProcessesByPath(target);
    int status = 0;
    ASSERT_EQ(::waitpid(targetPid, &status, 0), targetPid);
    // A sleep that ran out by itself would exit normally and fail here.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(::waitpid(bystanderPid, &status, WNOHANG), 0) << "another program file's process is left running";
    EXPECT_TRUE(platform::ProcessesRunning(bystander).contains(bystanderPid));

    ::kill(bystanderPid, SIGKILL);
    ::waitpid(bystanderPid, &status, 0);
    EXPECT_TRUE(platform::ProcessesRunning("/no/such/program").isEmpty());
}
