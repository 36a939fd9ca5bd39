// The real viewer crashing on purpose (GLIMMORA_TEST_CRASH) once its window is up: the uploader
// found where the handler looks, the report it writes, the handler's own short report when no
// uploader reports, and the end of the process with the signal it got. Also the exit
// sequence's trimming of the crash folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <fstream>

#include <unistd.h>

#include "app/crash_filter.h"
#include "halvard.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"
#include "support/wait_limits.h"
#include "support/window_manager.h"
#include "support/xvfb_display.h"

namespace {

struct Outcome {
    bool ended = false;
    bool crashed = false;
    int signal = 0;  // for a crash: the signal that ended it
    qint64 pid = 0;
    QString output;
};

// Runs a viewer until it ends by itself.
Outcome RunUntilItEnds(const QString& program, const QString& crash, QProcessEnvironment env = ViewerEnvironment()) {
    env.insert("GLIMMORA_TEST_CRASH", crash);
    // A crash on purpose is no sanitizer finding: in a sanitizer build its handlers stay out.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
    QProcess viewer;
    viewer.setProcessEnvironment(env);
    viewer.setProcessChannelMode(QProcess::MergedChannels);
    viewer.start(program, {});
    Outcome outcome;
    if (!viewer.waitForStarted(kProgramWaitMs)) return outcome;
    outcome.pid = viewer.processId();
    outcome.ended = viewer.waitForFinished(kProgramWaitMs);
    if (!outcome.ended) {
        viewer.kill();
        viewer.waitForFinished();
    }
    outcome.crashed = viewer.exitStatus() == QProcess::CrashExit;
    outcome.signal = outcome.crashed ? viewer.exitCode() : 0;
    outcome.output = QString::fromLocal8Bit(viewer.readAll());
    return outcome;
}

QString CrashFolderOf(const TempRoot& root) { return root.dataFolder() + "temp/crash/"; }

QStringList Dumps(const TempRoot& root) {
    return QDir(CrashFolderOf(root)).entryList({"*.dmp"}, QDir::Files, QDir::Name);
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A program folder of the test's own at root/<relative>: the staged viewer (a hard link, or a
// copy on another file system) with links to its locales and resources. Nothing else, so no
// uploader unless the test puts one.
QString MakeProgramFolder(const TempRoot& root, const QString& relative) {
    const QString folder = root.path() + "/" + relative;
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/glimmora";
    if (::link(QFile::encodeName(StagedProgram("glimmora")).constData(), QFile::encodeName(program).constData()) != 0) {
        EXPECT_TRUE(QFile::copy(StagedProgram("glimmora"), program));
    }
    for (const char* data : {"locales", "resources"})
        EXPECT_TRUE(QFile::link(StagedProgram(data), folder + "/" + data));
    return program;
}

// A stand-in uploader: writes its arguments, one a line, to <itself>.args, then exits `code`.
void PutRecordingUploader(const QString& path, int code, QFile::Permissions permissions = {}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit " + QByteArray::number(code) + "\n");
    file.close();
    if (permissions == QFile::Permissions{})
        permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(file.setPermissions(permissions));
}

QStringList RecordedArguments(const QString& uploader) {
    return ReadText(uploader + ".args").split('\n', Qt::SkipEmptyParts);
}

// The thread sections of a report, in order: "Thread TID "name" …" up to the next one.
QStringList ThreadSections(const QString& report) {
    const qsizetype libraries = report.indexOf("\nLoaded libraries:");
    QStringList sections = report.left(libraries).split("\nThread ");
    sections.removeFirst();  // the head of the report
    return sections;
}

struct CrashKind {
    const char* name;
    int signal;
    const char* signalName;
    const char* function;
    const char* threadName;  // of the crashing thread
};
const CrashKind kCrashKinds[] = {
    {"segv", SIGSEGV, "SIGSEGV", "GlimmoraTestCrashSegv", "glimmora"},
    {"abort", SIGABRT, "SIGABRT", "GlimmoraTestCrashAbort", "glimmora"},
    {"fpe", SIGFPE, "SIGFPE", "GlimmoraTestCrashFpe", "glimmora"},
    {"segv-thread", SIGSEGV, "SIGSEGV", "GlimmoraTestCrashSegv", "crash-worker"},
};

int YamaScope() {
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    int value = 0;
    return scope >> value ? value : 0;
}

// The staged viewer and uploader on a real display: the report names the signal, the
// faulting function in the crashing thread (shown first), every other thread, and the
// libraries.
TEST(ViewerCrash, UploaderReportsTheFaultAndEveryThread) {
    // Scope 1 is what the handler's PR_SET_PTRACER is for; 2 lets only a privileged tracer in, 3 none.
    if (YamaScope() >= 3 || (YamaScope() == 2 && ::geteuid() != 0))
        GTEST_SKIP() << "Yama ptrace_scope " << YamaScope() << ": the uploader may not trace the viewer here";
    XvfbDisplay display(800, 600);
    if (!display.IsRunning()) GTEST_SKIP() << "Xvfb could not start";
    WindowManager windowManager(display.Name());
    for (const CrashKind& kind : kCrashKinds) {
        SCOPED_TRACE(kind.name);
        TempRoot root;
        QProcessEnvironment env = ViewerEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display.Name());
        const Outcome outcome = RunUntilItEnds(StagedProgram("glimmora"), kind.name, env);
        ASSERT_TRUE(outcome.ended) << outcome.output.toStdString();
        ASSERT_TRUE(outcome.crashed);
        EXPECT_EQ(outcome.signal, kind.signal);

        const QStringList dumps = Dumps(root);
        ASSERT_EQ(dumps.size(), 1) << outcome.output.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{10,}-%1\\.dmp$").arg(outcome.pid)).match(dumps[0]).hasMatch())
            << dumps[0].toStdString();
        const QString report = ReadText(CrashFolderOf(root) + dumps[0]);
        SCOPED_TRACE(report.toStdString());
        EXPECT_FALSE(report.contains("short:")) << "the handler's own report instead of the uploader's";
        EXPECT_TRUE(report.contains("source: glimmoramain\n"));
        EXPECT_TRUE(report.contains("version: " + ProgramFileVersion() + "\n"));
        EXPECT_TRUE(report.contains(QStringLiteral("signal: %1 (%2)\n").arg(kind.signal).arg(kind.signalName)));
        EXPECT_TRUE(report.contains("crashed at: ")) << "the instruction from the signal's context";

        const QStringList threads = ThreadSections(report);
        ASSERT_GE(threads.size(), 2);
        EXPECT_TRUE(report.contains(QStringLiteral("threads: %1\n").arg(threads.size())));
        // Every thread of the process while it crashed, each once; the crashing one first.
        QStringList tids;
        for (const QString& section : threads) tids << section.section(' ', 0, 0).section(':', 0, 0);
        EXPECT_EQ(tids.removeDuplicates(), 0);
        const QString crashedHead = threads[0].section('\n', 0, 0);
        EXPECT_TRUE(crashedHead.endsWith(QStringLiteral("\"%1\" (crashed):").arg(kind.threadName))) << crashedHead.toStdString();
        EXPECT_TRUE(report.contains("crashing thread: " + tids[0] + "\n"));
        // The main thread is among the others when another thread crashed.
        EXPECT_TRUE(tids.contains(QString::number(outcome.pid)));
        EXPECT_TRUE(threads[0].contains(QString(kind.function) + "()")) << threads[0].toStdString();
        EXPECT_TRUE(threads[0].contains("test_crash.cpp:")) << "file and line from DWARF";
        EXPECT_TRUE(report.contains("CTaviselApp::InitInstance()")) << "the window thread's stack";
        bool witnessSeen = false;
        for (int i = 1; i < threads.size(); ++i) witnessSeen = witnessSeen || threads[i].contains("GlimmoraTestCrashWitness");
        EXPECT_TRUE(witnessSeen) << "the second thread's stack";
        EXPECT_TRUE(report.contains(QRegularExpression("\nLoaded libraries:\n(.*\n)*  0x[0-9a-f]{16}-0x[0-9a-f]{16} /\\S*libc\\.so\\.6\n")));
    }
}

// With the uploader only in Utils/ beside the program, that second candidate is started with
// the fixed command line; a later candidate (the parent folder's) is not.
TEST(ViewerCrash, UploaderInUtilsIsTheOneStarted) {
    TempRoot root;
    const QString program = MakeProgramFolder(root, "install/prog");
    const QString utils = root.path() + "/install/prog/Utils/Halvard";
    const QString parent = root.path() + "/install/Halvard";
    PutRecordingUploader(utils, HALVARD_REPORTED);
    PutRecordingUploader(parent, HALVARD_REPORTED);

    const Outcome outcome = RunUntilItEnds(program, "segv");
    ASSERT_TRUE(outcome.ended && outcome.crashed) << outcome.output.toStdString();
    EXPECT_EQ(outcome.signal, SIGSEGV);
    EXPECT_FALSE(QFile::exists(parent + ".args"));
    const QStringList arguments = RecordedArguments(utils);
    ASSERT_EQ(arguments.size(), 6) << arguments.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression("^--pep=[1-9]\\d*$").match(arguments[0]).hasMatch()) << arguments[0].toStdString();
    EXPECT_EQ(arguments[1], "--pid=" + QString::number(outcome.pid));
    EXPECT_TRUE(QRegularExpression("^--tid=[1-9]\\d*$").match(arguments[2]).hasMatch()) << arguments[2].toStdString();
    EXPECT_EQ(arguments.mid(3), QStringList({"--src=glimmoramain", "--ver=" + ProgramFileVersion(), "--rep=0"}));
    // It said it reported: the handler adds nothing of its own.
    EXPECT_TRUE(Dumps(root).isEmpty());
}

// Where no uploader reports, the handler writes its short report; the process still ends with
// the signal.
TEST(ViewerCrash, HandlerWritesItsOwnReportWhenNoUploaderReports) {
    const QFile::Permissions writableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeOther;
    struct Case {
        const char* what;
        int uploaderCode;  // -1: no uploader at all
        QFile::Permissions permissions;
        bool uploaderRuns;
    };
    const Case cases[] = {
        {"no uploader anywhere", -1, {}, false},
        {"the uploader may not trace the process", HALVARD_TRACE_REFUSED, {}, true},
        {"the uploader could not write its report", HALVARD_FOLDER_UNWRITABLE, {}, true},
        {"the uploader cannot be run", HALVARD_REPORTED, QFile::ReadOwner | QFile::WriteOwner, false},
        {"the uploader could have been replaced by anyone", HALVARD_REPORTED, writableByAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        const QString program = MakeProgramFolder(root, "install/prog");
        const QString uploader = root.path() + "/install/prog/Halvard";
        if (c.uploaderCode >= 0) PutRecordingUploader(uploader, c.uploaderCode, c.permissions);

        const Outcome outcome = RunUntilItEnds(program, "segv");
        ASSERT_TRUE(outcome.ended && outcome.crashed) << outcome.output.toStdString();
        EXPECT_EQ(outcome.signal, SIGSEGV);
        EXPECT_EQ(QFile::exists(uploader + ".args"), c.uploaderRuns);
        const QStringList dumps = Dumps(root);
        ASSERT_EQ(dumps.size(), 1);
        EXPECT_TRUE(dumps[0].endsWith(QStringLiteral("-%1.dmp").arg(outcome.pid))) << dumps[0].toStdString();
        const QString report = ReadText(CrashFolderOf(root) + dumps[0]);
        for (const QString& line : {QString("short: written by the viewer"), QString("\nsignal: 11 (SIGSEGV)\n"),
                                    "\nversion: " + ProgramFileVersion() + "\n", QString("\nfault address: 0x"),
                                    QStringLiteral("\nprocess: %1\n").arg(outcome.pid)})
            EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n" << report.toStdString();
    }
}

// A crash folder nothing can be written to (a file in its place): the uploader gives up with
// its exit code, the handler's report fails too, and the process still ends with the signal.
TEST(ViewerCrash, UnwritableCrashFolderStillEndsWithTheSignal) {
    TempRoot root;
    root.writeFile("data/Glimmora/temp/crash", "a file, not a folder");
    const Outcome outcome = RunUntilItEnds(StagedProgram("glimmora"), "segv");
    ASSERT_TRUE(outcome.ended) << "the process hung";
    ASSERT_TRUE(outcome.crashed) << outcome.output.toStdString();
    EXPECT_EQ(outcome.signal, SIGSEGV);
    EXPECT_TRUE(outcome.output.contains("Halvard: ")) << outcome.output.toStdString();
    EXPECT_EQ(ReadText(root.dataFolder() + "temp/crash"), "a file, not a folder");
    EXPECT_TRUE(QDir(root.dataFolder() + "temp").entryList({"*.dmp"}, QDir::Files).isEmpty());
}

// The exit sequence deletes the print file and keeps the ten newest of twelve dumps.
TEST(ViewerCrash, ExitSequenceKeepsTheTenNewestDumps) {
    TempRoot root;
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("%1-%2.dmp").arg(1798900000 + i * 600).arg(3000 + i);
        root.writeFile("data/Glimmora/temp/crash/" + names.back(), "report");
    }
    root.writeFile("data/Glimmora/temp/tempprint.jpg", "jpeg");
    ViewerProcess viewer;
    ASSERT_TRUE(viewer.WaitForWindow()) << viewer.Output().toStdString();
    ASSERT_EQ(::kill(pid_t(viewer.Pid()), SIGTERM), 0);  // the orderly way out
    ASSERT_TRUE(viewer.WaitForExit(kProgramWaitMs));
    EXPECT_EQ(Dumps(root), names.mid(2));
    EXPECT_FALSE(QFile::exists(root.dataFolder() + "temp/tempprint.jpg"));
}

}  // namespace
