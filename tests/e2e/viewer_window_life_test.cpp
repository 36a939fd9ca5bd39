// The staged viewer on a real X server as the desktop sees it: a normal top-level window (not
// announced as a modal dialog), and asked by the system to end (SIGTERM, as when the session
// ends) it leaves as the close button does, saving what changed during the run.
#include "e2e/viewer_session.h"

#include <csignal>

#include "platform/system/profile_file.h"
#include "support/qt_print.h"

using namespace e2e;

namespace {

// The viewer's visible windows that carry its caption.
QStringList MainWindowsOf(ViewerSession& s) {
    QByteArray ids;
    s.X({"search", "--onlyvisible", "--pid", QString::number(s.Viewer().Pid()), "--name", ""}, &ids);
    QStringList found;
    for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
        QByteArray name;
        if (s.X({"getwindowname", id.trimmed()}, &name) == 0 && QString::fromUtf8(name).trimmed() == s.Caption())
            found << id.trimmed();
    }
    return found;
}

}  // namespace

TEST(ViewerWindowLife, IsANormalWindowAndSavesItsPlaceWhenTheSystemAsksItToEnd) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString picture = SavePicture(s.Root(), "pics/a.jpg", SolidPicture(120, 90, QColor(200, 40, 40)));
    ASSERT_TRUE(s.Start({picture}));
    ASSERT_TRUE(s.WaitForCaptionStart("a.jpg ( 120x90")) << s.Caption().toStdString();

    const QStringList windows = MainWindowsOf(s);
    ASSERT_EQ(windows.size(), 1);
    for (const QString& id : windows) {
        QByteArray state;
        RunOnDisplay(s.Display(), "xprop", {"-id", id, "_NET_WM_STATE"}, kRequestWaitMs, &state);
        EXPECT_FALSE(state.contains("_NET_WM_STATE_MODAL")) << state.constData();
    }

    // The user moves the window; the system then asks the viewer to end.
    ASSERT_EQ(s.X({"windowmove", "--sync", windows.front(), "70", "40"}), 0);
    ASSERT_TRUE(WaitFor([&] {
        QByteArray geometry;
        s.X({"getwindowgeometry", "--shell", windows.front()}, &geometry);
        return geometry.contains("X=70\n") && geometry.contains("Y=40\n");
    }));
    ASSERT_EQ(::kill(pid_t(s.Viewer().Pid()), SIGTERM), 0);
    ASSERT_TRUE(s.Viewer().WaitForExit(kProgramWaitMs));
    EXPECT_EQ(s.Viewer().ExitCode(), 0);
    const QString config = s.Root().dataFolder() + "config.ini";
    const QString place = platform::GetProfileString("app", "last_position", "", 256, config);
    EXPECT_TRUE(place.startsWith("70_40_")) << place.toStdString();
}
