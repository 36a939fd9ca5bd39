// The staged Halvard against a live process of the test's own (a sleeping program): it stops
// every thread, writes the report, and lets the process go on; the ways it refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fstream>

#include "halvard.h"
#include "support/child_process.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {

// The state letter of /proc/PID/stat: 't' or 'T' while stopped.
char ProcessState(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold a ")", so the last one is
    // searched for. In "42 (sleep) S 1" the state is two characters further on.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

int YamaScope() {
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    int value = 0;
    // A kernel without Yama has no such file, which counts as 0, no restriction.
    return scope >> value ? value : 0;
}

// The zero --pep names no readable block, so the report is expected to say that the signal is
// unknown.
QStringList Arguments(qint64 pid, qint64 tid) {
    return {"--pep=0", "--pid=" + QString::number(pid), "--tid=" + QString::number(tid), "--src=glimmoramain",
            "--ver=9.8.7.6", "--rep=0"};
}

// Gives each test its own data folder and its own sleeping process, which TearDown ends whatever
// the result.
class HalvardProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(m_root.dataFolder() + "temp/crash"));
        // Five minutes is far longer than a test needs, so the process does not end by itself
        // while it is being examined. It has a single thread, which the report's thread count
        // relies on.
        m_target.start("sleep", {"300"});
        ASSERT_TRUE(m_target.waitForStarted());
    }
    void TearDown() override { EndChildProcess(m_target); }

    QStringList Files() const {
        // QDir::Hidden matters: the temporary file's name starts with a dot, and without the flag
        // a leftover one would go unnoticed.
        return QDir(m_root.dataFolder() + "temp/crash").entryList(QDir::Files | QDir::Hidden);
    }

    TempRoot m_root;
    QProcess m_target;
};

TEST_F(HalvardProcessTest, ReportsALiveProcessAndLetsItGo) {
    const qint64 pid = m_target.processId();
    // The id of a process's first thread equals the process id, so pid serves for both arguments.
    const int code = RunToEnd(StagedProgram("Halvard"), Arguments(pid, pid));
    // Skips only when Yama can explain the refusal; with scope 0 or no Yama the same exit code
    // fails the test below.
    if (code == HALVARD_TRACE_REFUSED && YamaScope() > 0)
        GTEST_SKIP() << "ptrace of a process that is not our descendant is refused here (Yama ptrace_scope "
                     << YamaScope() << ")";
    ASSERT_EQ(code, HALVARD_REPORTED);
    const QStringList files = Files();
    // Exactly one file, hidden ones included, shows that the temporary file was renamed and not
    // left beside the report.
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].endsWith("-" + QString::number(pid) + ".dmp")) << files[0].toStdString();
    QFile file(m_root.dataFolder() + "temp/crash/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    // "nanosleep" can only come from a stack walk that found symbols, and "libc.so.6" from the
    // list of mapped files. "(crashed)" marks the thread because its id was passed as --tid.
    for (const QString& part : {QString("version: 9.8.7.6\n"), QString("source: glimmoramain\n"),
                                "process: " + QString::number(pid) + "\n", QString("signal: unknown"),
                                QString("threads: 1\n"), "Thread " + QString::number(pid) + " \"sleep\" (crashed):",
                                QString("nanosleep"), QString("Loaded libraries:"), QString("libc.so.6")})
        EXPECT_TRUE(report.contains(part)) << part.toStdString() << "\n" << report.toStdString();
    // Let go again: the program sleeps on, not stopped.
    EXPECT_EQ(m_target.state(), QProcess::Running);
    // QProcess also calls a stopped child running, so the state has to be read from /proc.
    const char state = ProcessState(pid);
    EXPECT_TRUE(state != 't' && state != 'T') << "state " << state;
}

TEST_F(HalvardProcessTest, UnwritableCrashFolderIsAClearExitCodeAndStopsNothing) {
    // A file where the folder should be: unwritable for any user, root too.
    ASSERT_TRUE(QDir(m_root.dataFolder() + "temp/crash").removeRecursively());
    m_root.writeFile("data/Glimmora/temp/crash", "not a folder");
    const qint64 pid = m_target.processId();
    // Opening a path below a plain file fails, and Halvard tries the folder before it traces, so
    // this code is returned with the process untouched.
    EXPECT_EQ(RunToEnd(StagedProgram("Halvard"), Arguments(pid, pid)), HALVARD_FOLDER_UNWRITABLE);
    const char state = ProcessState(pid);
    EXPECT_TRUE(state != 't' && state != 'T') << "state " << state;
}

TEST_F(HalvardProcessTest, GoneProcessAndBadCommandLineWriteNothing) {
    const qint64 pid = m_target.processId();
    const qint64 gone = 999999999;  // above any pid the kernel hands out
    struct Case {
        QStringList arguments;
        int code;
    };
    // The second case drops the first argument, --pep, and the third passes none at all. Both are
    // refused while the command line is read, before the process or the folder is touched.
    const Case cases[] = {
        {Arguments(gone, gone), HALVARD_TRACE_REFUSED},
        {Arguments(pid, pid).mid(1), HALVARD_BAD_COMMAND_LINE},
        {{}, HALVARD_BAD_COMMAND_LINE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunToEnd(StagedProgram("Halvard"), c.arguments), c.code) << c.arguments.join(' ').toStdString();
    // For the process that is gone, the temporary file was created before the trace failed. An
    // empty folder shows that ReportFile's destructor removed it.
    EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
}

}  // namespace
