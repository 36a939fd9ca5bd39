// The crash handler in a process of its own (each case forks one, so this test program keeps
// its own signal handling): it takes back the signals loaded code claims, its short report
// when no uploader is found, and the trimming of the crash folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "app/crash_filter.h"
#include "app/crash_filter_guard.h"
#include "platform/system/component_loader.h"
#include "support/temp_root.h"

namespace {

constexpr int kHijackerExit = 77;

// Runs `body` in a forked child; its wait status. The child ends with `body`'s exit code. Its
// faults are on purpose: a sanitizer's handlers are taken away first, so they neither report
// them nor run after ours.
int StatusOfChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(signal, SIG_DFL);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

[[gnu::noinline]] void FaultAt(uintptr_t address) {
    volatile uintptr_t where = address;
    *reinterpret_cast<volatile int*>(where) = 1;
}

void OtherHandler(int) { ::_exit(kHijackerExit); }

void Claim(int signal) {
    struct sigaction action {};
    action.sa_handler = OtherHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

QStringList Dumps(const TempRoot& root) {
    return QDir(root.dataFolder() + "temp/crash").entryList({"*.dmp"}, QDir::Files, QDir::Name);
}

QString ReadDump(const TempRoot& root, const QString& name) {
    QFile file(root.dataFolder() + "temp/crash/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class CrashFilterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(m_root.dataFolder() + "temp/crash")); }
    TempRoot m_root;
};

TEST(CrashUploaderPaths, TheFiveCandidatesInOrder) {
    struct Case {
        const char* programFolder;
        QStringList expected;
    };
    const Case cases[] = {
        {"/opt/glimmora/lib/",
         {"/opt/glimmora/lib/Halvard", "/opt/glimmora/lib/Utils/Halvard", "/opt/glimmora/Halvard",
          "/opt/glimmora/Utils/Halvard", "/opt/Halvard"}},
        // Near the root the parents run out at the root itself.
        {"/prog", {"/prog/Halvard", "/prog/Utils/Halvard", "/Halvard", "/Utils/Halvard", "/Halvard"}},
    };
    for (const Case& c : cases) {
        const CrashUploaderCandidates got = CrashUploaderPaths(c.programFolder);
        for (int i = 0; i < CrashUploaderCandidates::kCount; ++i)
            EXPECT_EQ(got.paths[i], c.expected[i]) << c.programFolder << " candidate " << i;
    }
}

TEST(CrashInfo, VersionIsTheProjectVersionInFourParts) {
    QString expected = QStringLiteral(GLIMMORA_PROJECT_VERSION);
    while (expected.count('.') < 3) expected += ".0";
    EXPECT_EQ(ProgramFileVersion(), expected);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(ProgramFileVersion()).hasMatch());
}

// Whatever claims a fatal signal after us, ReassertCrashFilter puts our handler back.
TEST_F(CrashFilterTest, ReassertTakesBackEveryFatalSignal) {
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        const int status = StatusOfChild([signal] {
            if (InstallCrashFilter() != 0) return 1;
            struct sigaction ours {};
            ::sigaction(signal, nullptr, &ours);
            Claim(signal);
            if (ReassertCrashFilter() != 1) return 2;
            struct sigaction now {};
            ::sigaction(signal, nullptr, &now);
            if (now.sa_sigaction != ours.sa_sigaction || !(now.sa_flags & SA_ONSTACK)) return 3;
            return ReassertCrashFilter() == 0 ? 0 : 4;  // nothing to take back a second time
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << " status " << status;
    }
}

// A component that installs its own SIGSEGV handler while it loads: with the guard in place
// our handler reports the later fault; without it the library's handler would have run.
TEST_F(CrashFilterTest, ComponentLoadedLaterDoesNotTakeOver) {
    for (const bool guarded : {true, false}) {
        const int status = StatusOfChild([guarded] {
            int argc = 1;
            char name[] = "crash_filter_test";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            InstallCrashFilter();
            SetCrashInfo("glimmoramain", 0);
            std::unique_ptr<CCrashFilterGuard> guard;
            if (guarded) guard = std::make_unique<CCrashFilterGuard>();
            platform::Component hijacker("GlimmoraTestHijack.dll");
            if (!hijacker.IsLoaded()) return 1;
            FaultAt(16);
            return 2;
        });
        if (guarded) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), SIGSEGV);
            const QStringList dumps = Dumps(m_root);
            ASSERT_EQ(dumps.size(), 1);
            EXPECT_TRUE(ReadDump(m_root, dumps[0]).contains("signal: 11 (SIGSEGV)"));
        } else {
            // The fixture is real: unguarded, the library's handler wins.
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(WEXITSTATUS(status), kHijackerExit);
        }
    }
}

// Outside code that claims a signal some time after loading: the window thread's periodic
// check takes it back before the fault.
TEST_F(CrashFilterTest, PeriodicCheckTakesBackALaterClaim) {
    const int status = StatusOfChild([] {
        int argc = 1;
        char name[] = "crash_filter_test";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        InstallCrashFilter();
        CCrashFilterGuard guard;
        Claim(SIGSEGV);
        QTimer::singleShot(CCrashFilterGuard::kCheckIntervalMs + 500, [] { FaultAt(16); });
        app.exec();
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(Dumps(m_root).size(), 1);
}

// No uploader beside this test program: the handler writes the short report itself, and the
// process still ends with the signal it got.
TEST_F(CrashFilterTest, ShortReportWithoutAnUploader) {
    const int status = StatusOfChild([] {
        InstallCrashFilter();
        SetCrashInfo("glimmoramain", 0, QStringLiteral("1.2.3.4"));
        FaultAt(16);
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const QStringList dumps = Dumps(m_root);
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{10,}-\\d+\\.dmp$").match(dumps[0]).hasMatch()) << dumps[0].toStdString();
    const QString report = ReadDump(m_root, dumps[0]);
    for (const char* line : {"source: glimmoramain\n", "version: 1.2.3.4\n", "signal: 11 (SIGSEGV)\n",
                             "fault address: 0x0000000000000010\n"})
        EXPECT_TRUE(report.contains(line)) << line << "\n" << report.toStdString();
    const QString pid = dumps[0].section('-', 1).section('.', 0, 0);
    EXPECT_TRUE(report.contains("process: " + pid + "\n")) << report.toStdString();
}

// A handler that was there before ours (a sanitizer's, say) still runs, after our report.
TEST_F(CrashFilterTest, HandlerInPlaceBeforeRunsAfterTheReport) {
    const int status = StatusOfChild([] {
        Claim(SIGSEGV);
        InstallCrashFilter();
        FaultAt(16);
        return 2;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), kHijackerExit);
    EXPECT_EQ(Dumps(m_root).size(), 1);
}

TEST_F(CrashFilterTest, TrimKeepsTheHighestNames) {
    struct Case {
        int files;
        int keep;
        int expectedLeft;
    };
    const Case cases[] = {{12, 10, 10}, {5, 10, 5}, {10, 10, 10}, {3, 0, 0}};
    for (const Case& c : cases) {
        QDir(m_root.dataFolder() + "temp/crash").removeRecursively();
        QStringList names;
        for (int i = 0; i < c.files; ++i) {
            names << QStringLiteral("%1-4242.dmp").arg(1798900000 + i * 37);
            m_root.writeFile("data/Glimmora/temp/crash/" + names.back(), "report");
        }
        // Not dumps: never counted, never removed.
        m_root.writeFile("data/Glimmora/temp/crash/notes.txt", "keep");
        m_root.writeFile("data/Glimmora/temp/crash/.1700000000-1.dmp.part", "keep");
        QDir().mkpath(m_root.dataFolder() + "temp/crash/1600000000-1.dmp");
        TrimCrashDumps(c.keep);
        EXPECT_EQ(Dumps(m_root), names.mid(c.files - c.expectedLeft)) << c.files << " keep " << c.keep;
        EXPECT_TRUE(QFile::exists(m_root.dataFolder() + "temp/crash/notes.txt"));
        EXPECT_TRUE(QFile::exists(m_root.dataFolder() + "temp/crash/.1700000000-1.dmp.part"));
        EXPECT_TRUE(QDir(m_root.dataFolder() + "temp/crash/1600000000-1.dmp").exists());
    }
}

TEST_F(CrashFilterTest, DeleteTempFilesRemovesThePrintFileAndTrims) {
    m_root.writeFile("data/Glimmora/temp/tempprint.jpg", "jpeg");
    m_root.writeFile("data/Glimmora/temp/other.jpg", "jpeg");
    for (int i = 0; i < 12; ++i)
        m_root.writeFile(QStringLiteral("data/Glimmora/temp/crash/%1-1.dmp").arg(1798900000 + i), "report");
    DeleteTempFiles();
    EXPECT_FALSE(QFile::exists(m_root.dataFolder() + "temp/tempprint.jpg"));
    EXPECT_TRUE(QFile::exists(m_root.dataFolder() + "temp/other.jpg"));
    const QStringList left = Dumps(m_root);
    ASSERT_EQ(left.size(), 10);
    EXPECT_EQ(left.front(), "1798900002-1.dmp");
    EXPECT_EQ(left.back(), "1798900011-1.dmp");
    DeleteTempFiles();  // nothing left to do is not an error
    EXPECT_EQ(Dumps(m_root).size(), 10);
}

}  // namespace
