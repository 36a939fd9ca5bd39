// The usage reports of the real viewer, read from Brindle's event file in the private data
// folder: the start and, one second later, the launch source; G, Ctrl+E and F2 as features; what is
// pending is in the file once the viewer has ended; and a viewer without Brindle runs on.
#include "e2e/viewer_session.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <csignal>

using namespace e2e;

namespace {

struct Event {
    QDateTime time;
    QByteArray what;  // "category\tevent"
};

QList<Event> EventsIn(const TempRoot& root) {
    QFile file(root.dataFolder() + "usage_events.log");
    QList<Event> events;
    if (!file.open(QIODevice::ReadOnly)) return events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0) continue;
        events.push_back({QDateTime::fromString(QString::fromLatin1(line.left(tab)), Qt::ISODateWithMs), line.mid(tab + 1)});
    }
    return events;
}

QList<QByteArray> WhatIn(const QList<Event>& events) {
    QList<QByteArray> what;
    for (const Event& e : events) what << e.what;
    return what;
}

QByteArray Listing(const QList<Event>& events) { return WhatIn(events).join(" | "); }

bool EndWithTheSystemsRequest(ViewerSession& s) {
    return ::kill(pid_t(s.Viewer().Pid()), SIGTERM) == 0 && s.Viewer().WaitForExit(kProgramWaitMs);
}

}  // namespace

TEST(ViewerStats, StartLaunchSourceAndFeaturesReachTheEventFile) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString picture = SavePicture(s.Root(), "pics/plain.png", SolidPicture(160, 120, QColor(30, 90, 200)));
    ASSERT_TRUE(s.Start({"--from=desktop", picture}));
    ASSERT_TRUE(s.WaitForCaptionStart("plain.png ( 160x120"));

    // ("main", "open") at once, ("main", "open_lnk") a second after the window started.
    ASSERT_TRUE(WaitFor([&] { return WhatIn(EventsIn(s.Root())).contains("main\topen_lnk"); }))
        << Listing(EventsIn(s.Root())).constData();
    QList<Event> events = EventsIn(s.Root());
    ASSERT_EQ(WhatIn(events), (QList<QByteArray>{"main\topen", "main\topen_lnk"}));
    ASSERT_TRUE(events[0].time.isValid() && events[1].time.isValid());
    EXPECT_GE(events[0].time.msecsTo(events[1].time), 950) << "timer 4098 runs a second after the start";

    // G on a picture without a GPS position still counts as the feature's use; F2 counts
    // before the resize dialog is answered.
    ASSERT_TRUE(s.Keys({"g"}));
    ASSERT_TRUE(WaitFor([&] { return WhatIn(EventsIn(s.Root())).contains("feature\tlocation"); }))
        << Listing(EventsIn(s.Root())).constData();
    // The enhancement button (Ctrl+E) counts each time it is pressed; a click on the picture
    // closes its panel again.
    ASSERT_TRUE(s.Keys({"ctrl+e"}));
    ASSERT_TRUE(WaitFor([&] { return WhatIn(EventsIn(s.Root())).contains("feature\tenhance"); }))
        << Listing(EventsIn(s.Root())).constData();
    const WindowPlace& p = s.Place();
    s.X({"mousemove", QString::number(p.x + 60), QString::number(p.y + 80), "click", "1"});
    ASSERT_TRUE(s.Keys({"F2"}));
    ASSERT_TRUE(WaitFor([&] { return WhatIn(EventsIn(s.Root())).contains("feature\tclip"); }))
        << Listing(EventsIn(s.Root())).constData();

    ASSERT_TRUE(EndWithTheSystemsRequest(s));
    EXPECT_EQ(s.Viewer().ExitCode(), 0);
    EXPECT_EQ(WhatIn(EventsIn(s.Root())),
              (QList<QByteArray>{"main\topen", "main\topen_lnk", "feature\tlocation", "feature\tenhance", "feature\tclip"}));
}

TEST(ViewerStats, ALaunchSourceInAnotherCaseIsUnknown) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    ASSERT_TRUE(s.Start({"--from=Desktop"}));
    ASSERT_TRUE(WaitFor([&] { return EventsIn(s.Root()).size() >= 2; })) << Listing(EventsIn(s.Root())).constData();
    EXPECT_EQ(WhatIn(EventsIn(s.Root())), (QList<QByteArray>{"main\topen", "main\topen_unknown"}));
    ASSERT_TRUE(EndWithTheSystemsRequest(s));
}

TEST(ViewerStats, WithoutBrindleTheViewerRunsOnAndReportsNothing) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    // A program folder of its own: everything the stage holds except Brindle.
    const QString folder = s.Root().path() + "/install";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDir stage(QFileInfo(StagedProgram("glimmora")).absolutePath());
    for (const QFileInfo& entry : stage.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == "glimmora") {
            ASSERT_TRUE(QFile::copy(entry.absoluteFilePath(), folder + "/glimmora"));  // its folder is the program folder
        } else if (!entry.fileName().startsWith("libBrindle")) {
            ASSERT_TRUE(QFile::link(entry.absoluteFilePath(), folder + "/" + entry.fileName()));
        }
    }
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(folder).absolutePath() + "/libBrindle.so")) << "nor in the folder above";
    const QString trace = s.Root().path() + "/trace.txt";
    QProcessEnvironment env = s.Environment();
    env.insert("GLIMMORA_TRACE", trace);
    const QString picture = SavePicture(s.Root(), "pics/plain.png", SolidPicture(160, 120, QColor(30, 90, 200)));
    s.Root().writeFile("data/Glimmora/main.log.on", "");

    SavePicture(s.Root(), "pics/second.png", SolidPicture(160, 120, QColor(200, 90, 30)));
    const auto traced = [&](const QByteArray& line) {
        QFile f(trace);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(line);
    };

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(folder + "/glimmora", {picture});
    ASSERT_TRUE(process.waitForStarted(kProgramWaitMs));
    ASSERT_TRUE(WaitFor([&] { return traced("launch source reported"); }, kProgramWaitMs))
        << "the start reports were attempted";
    // G makes a report; the step to the next picture after it shows the viewer still works.
    // (Right is pressed again while the folder may still be being collected.)
    ASSERT_TRUE(PressKeysInWindowOf(s.Display(), process.processId(), {"g", "Right"}));
    ASSERT_TRUE(WaitFor([&] {
        if (traced("open second.png")) return true;
        PressKeysInWindowOf(s.Display(), process.processId(), {"Right"});
        return WaitFor([&] { return traced("open second.png"); }, 500);
    })) << "a missing Brindle does not end the viewer";
    EXPECT_EQ(process.state(), QProcess::Running);

    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(kProgramWaitMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(s.Root().dataFolder() + "usage_events.log"));
    QFile log(s.Root().dataFolder() + "main.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("Brindle not found"), 1) << "said once, not at every report";
}
