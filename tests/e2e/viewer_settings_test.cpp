// The settings dialog in the real viewer under openbox: F5 opens it, and switching "only one
// window" on takes effect at once: a second viewer started with a picture hands it over to the
// running one, without a restart.
#include "e2e/viewer_session.h"

#include <QFile>

#include "support/qt_print.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

// The settings dialog's skin (setting.xml), in its own units: the shadow around the client area,
// the page list's rows, and the single-instance check box on the habits page.
constexpr int kShadow = 9;
const QSize kDialogSize(700, 470);
constexpr int kPageRowHeight = 40;
constexpr int kFirstPageRowTop = 48;
const QPoint kOnlyOneWindowBox(217, 325);

class SettingsSession : public ViewerSession {
public:
    // The settings dialog's client area on screen, once it shows.
    bool WaitForDialog(QPoint* client) {
        QRect place;
        if (!WaitFor([&] { return !WindowOfSize(kDialogSize + QSize(2 * kShadow, 2 * kShadow), &place).isEmpty(); }))
            return false;
        *client = place.topLeft() + QPoint(kShadow, kShadow);
        return true;
    }
    QByteArray StoredConfig() {
        QFile f(Root().dataFolder() + "config.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST(ViewerSettings, SingleInstanceSwitchedOnInTheDialogTakesTheNextViewersPictureAtOnce) {
    SettingsSession session;
    ASSERT_TRUE(session.HasDisplay());
    session.WriteConfig("only_one_instance=0\n");
    const QString first = session.Root().writeFile("pics/first.png", QByteArray());
    const QString second = session.Root().writeFile("pics/second.png", QByteArray());
    ASSERT_TRUE(SolidPicture(320, 200, QColor(200, 60, 40)).save(first));
    ASSERT_TRUE(SolidPicture(320, 200, QColor(40, 160, 200)).save(second));
    WindowManager manager(session.Display());
    ASSERT_TRUE(manager.WaitUntilManaging()) << "openbox did not start";
    ASSERT_TRUE(session.Start({first}));
    ASSERT_TRUE(session.WaitForCaptionStart("first.png ")) << session.Caption().toStdString();

    ASSERT_TRUE(session.Keys({"F5"}));
    QPoint dialog;
    ASSERT_TRUE(session.WaitForDialog(&dialog)) << "F5 opens the settings dialog";
    ASSERT_TRUE(session.ClickAt(dialog + QPoint(90, kFirstPageRowTop + kPageRowHeight + kPageRowHeight / 2)));
    QThread::msleep(200);
    ASSERT_TRUE(session.ClickAt(dialog + kOnlyOneWindowBox));
    // The option is written at once.
    ASSERT_TRUE(WaitFor([&] { return session.StoredConfig().contains("only_one_instance=1"); }))
        << session.StoredConfig().constData();

    // With the dialog still open, a second viewer hands its picture over and ends.
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {second}, kProgramWaitMs, session.Environment()), 0);
    EXPECT_TRUE(session.WaitForCaptionStart("second.png ")) << session.Caption().toStdString();
    EXPECT_TRUE(session.IsResponsive());
}

}  // namespace
