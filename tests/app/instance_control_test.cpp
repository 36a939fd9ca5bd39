// The pending update, the tray program and the last viewer's complete exit.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_ids.h"
#include "app/instance_control.h"
#include "platform/system/folders.h"
#include "platform/system/named_mutex.h"
#include "platform/system/process_list.h"
#include "support/temp_root.h"

namespace {

// The tray program and the installer's settings live in the program folder, which for a
// test is the folder of the test program. Each test puts its own there and removes it again.
class ProgramFolderFiles : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& f : m_files) QFile::remove(f);
    }
    QString Put(const QString& name, const QByteArray& content, bool executable = false) {
        const QString path = platform::ProgramFolder() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        m_files << path;
        return path;
    }
    static bool WaitForFile(const QString& path) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !QFile::exists(path)) QThread::msleep(10);
        return QFile::exists(path);
    }
    QStringList m_files;
    TempRoot m_root;
};

}  // namespace

TEST_F(ProgramFolderFiles, UpdateIsPendingOnlyForTheExactStateWithoutAnUpdater) {
    EXPECT_FALSE(IsUpdatePending()) << "no installer settings";
    Put("config.ini", "[update]\nstate=morbaUpdate\n");
    EXPECT_TRUE(IsUpdatePending());
    Put("config.ini", "[update]\nstate=MorbaUpdate\n");
    EXPECT_FALSE(IsUpdatePending()) << "the value must match exactly";
    Put("config.ini", "[UPDATE]\nSTATE=morbaUpdate\n");
    EXPECT_TRUE(IsUpdatePending()) << "section and key names ignore case";
    platform::NamedMutex updater;
    ASSERT_TRUE(updater.Create(app_ids::kUpdaterMutex));
    EXPECT_FALSE(IsUpdatePending()) << "an updater runs";
}

// One test, as both halves put their own tray program in the one program folder.
TEST_F(ProgramFolderFiles, TrayProgramStartsUnlessItRunsAndTheLastCompleteExitStopsIt) {
    const QString out = m_root.path() + "/tray-args";
    // A stand-in tray program that records its arguments, one a line.
    Put(app_ids::kTrayProgram, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out.toUtf8() + ".tmp'\nmv '" +
                                   out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n",
        true);
    ASSERT_TRUE(StartTrayProgram("--need-upgrade-privilege-now --entry=main"));
    ASSERT_TRUE(WaitForFile(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "--need-upgrade-privilege-now\n--entry=main\n--from=main\n");
    f.close();
    QFile::remove(out);

    platform::NamedMutex tray;
    ASSERT_TRUE(tray.Create(app_ids::kTrayMutex));
    EXPECT_TRUE(IsTrayProgramRunning());
    EXPECT_FALSE(StartTrayProgram(""));
    tray.Close();
    platform::NamedMutex upgrading;
    ASSERT_TRUE(upgrading.Create(app_ids::kTrayUpgradeMutex));
    EXPECT_FALSE(StartTrayProgram(""));
    upgrading.Close();

    // A copy of a real program stands in for the tray program: its own program file, so
    // that stopping it by path touches nothing else.
    QFile sleepProgram("/bin/sleep");
    ASSERT_TRUE(sleepProgram.open(QIODevice::ReadOnly));
    const QString trayCopy = Put(app_ids::kTrayProgram, sleepProgram.readAll(), true);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(trayCopy.toLocal8Bit().constData(), "GlimmoraTray", "30", nullptr);
        ::_exit(127);
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && !platform::ProcessesRunning(trayCopy).contains(pid)) QThread::msleep(10);
    ASSERT_TRUE(platform::ProcessesRunning(trayCopy).contains(pid));
    CompleteExit();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "no other main window: the tray program is stopped";
}
