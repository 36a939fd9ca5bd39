// The staged viewer on a real X server when files change under it or input is wrong: it keeps
// answering, shows the missing-file or load-error state, and goes on stepping.
#include "e2e/viewer_session.h"

#include <QDir>
#include <QFile>

using namespace e2e;

namespace {

// How many pixels of the rectangle are not the canvas colour.
int NonCanvasPixels(const QImage& screen, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (ColourDistance(screen.pixel(x, y), kCanvas.rgb()) > 6) ++count;
    return count;
}

// The missing-file tip: a 180 x 50 box centred in the view, canvas everywhere else.
void ExpectMissingFileTip(ViewerSession& s) {
    const QImage screen = s.SettledScreenshot();
    ASSERT_FALSE(screen.isNull());
    const QRect area = s.Place().ImageArea();
    const QRect tip(area.x() + (area.width() - 180) / 2, area.y() + (area.height() - 50) / 2, 180, 50);
    EXPECT_GT(NonCanvasPixels(screen, tip.adjusted(4, 4, -4, -4)), 180 * 50 / 4);
    const QRect above(area.x() + 100, area.y() + 10, area.width() - 200, tip.top() - area.y() - 20);
    EXPECT_EQ(NonCanvasPixels(screen, above), 0);
}

QString Picture(ViewerSession& s, const QString& relative, QColor colour, int w = 200, int h = 100) {
    return SavePicture(s.Root(), relative, SolidPicture(w, h, colour));
}

}  // namespace

TEST(ViewerBadInput, PictureDeletedWhileShownThenRightAndLeft) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    Picture(s, "pics/b1.jpg", Qt::red, 210);
    const QString b2 = Picture(s, "pics/b2.jpg", Qt::green, 220);
    Picture(s, "pics/b3.jpg", Qt::blue, 230);
    ASSERT_TRUE(s.Start({b2}));
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.startsWith("b2.jpg ( 220x100") && c.contains("2/3"); }))
        << s.Caption().toStdString();
    ASSERT_TRUE(QFile::remove(b2));

    ASSERT_TRUE(s.Keys({"Right"}));
    EXPECT_TRUE(s.WaitForCaption([](const QString& c) { return c.startsWith("b3.jpg ( 230x100") && c.contains("3/3"); }))
        << s.Caption().toStdString();
    // Back onto the deleted one: its name without a size, and the missing-file tip.
    ASSERT_TRUE(s.Keys({"Left"}));
    EXPECT_TRUE(s.WaitForCaption([](const QString& c) { return c.startsWith("b2.jpg - ") && c.contains("2/3"); }))
        << s.Caption().toStdString();
    ExpectMissingFileTip(s);
    ASSERT_TRUE(s.Keys({"Left"}));
    EXPECT_TRUE(s.WaitForCaptionStart("b1.jpg ( 210x100")) << s.Caption().toStdString();
    EXPECT_TRUE(s.IsResponsive());
}

TEST(ViewerBadInput, FolderRemovedWhileShown) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString c1 = Picture(s, "gone/c1.jpg", Qt::red, 210);
    Picture(s, "gone/c2.jpg", Qt::green, 220);
    ASSERT_TRUE(s.Start({c1}));
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.startsWith("c1.jpg ( 210x100") && c.contains("1/2"); }))
        << s.Caption().toStdString();
    ASSERT_TRUE(QDir(s.Root().path() + "/gone").removeRecursively());

    // Zoom and actual size on the picture still in memory, then a step into the void.
    ASSERT_TRUE(s.Keys({"plus", "slash", "Right"}));
    EXPECT_TRUE(s.WaitForCaptionStart("c2.jpg - ")) << s.Caption().toStdString();
    ExpectMissingFileTip(s);
    // Nothing to zoom or rotate: the keys are harmless.
    ASSERT_TRUE(s.Keys({"plus", "ctrl+r", "Left"}));
    EXPECT_TRUE(s.WaitForCaptionStart("c1.jpg - ")) << s.Caption().toStdString();
    EXPECT_TRUE(s.IsResponsive());
}

TEST(ViewerBadInput, UndecodablePictureShowsTheLoadErrorAndSteppingGoesOn) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString bad = s.Root().writeFile("pics/e1.jpg", QByteArray("\xFF\xD8\xFF\xE0 truncated", 15));
    Picture(s, "pics/e2.jpg", Qt::green, 220);
    ASSERT_TRUE(s.Start({bad}));
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.startsWith("e1.jpg - ") && c.contains("1/2"); }))
        << s.Caption().toStdString();
    // The error item writes the file name in the upper half of the view and the reason below it.
    const QImage screen = s.SettledScreenshot();
    const QRect area = s.Place().ImageArea();
    const int middle = area.y() + area.height() / 2;
    EXPECT_GT(NonCanvasPixels(screen, QRect(area.x(), middle - 40, area.width(), 40)), 20);
    EXPECT_GT(NonCanvasPixels(screen, QRect(area.x(), middle, area.width(), 40)), 20);
    EXPECT_EQ(NonCanvasPixels(screen, QRect(area.x() + 80, area.y() + 10, area.width() - 160, 100)), 0);
    ASSERT_TRUE(s.Keys({"Right"}));
    EXPECT_TRUE(s.WaitForCaptionStart("e2.jpg ( 220x100")) << s.Caption().toStdString();
}

// A path that names no file is never taken as the picture: the second viewer hands over an
// empty text, the idle one only comes forward and stays on its welcome screen.
TEST(ViewerBadInput, HandOverOfAMissingPathLeavesTheIdleViewerReadyForTheNext) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString real = Picture(s, "pics/real.jpg", Qt::blue, 240);
    ASSERT_TRUE(s.Start());
    ASSERT_EQ(s.Caption(), "Glimmora");
    const QImage welcome = s.SettledScreenshot();

    const QString missing = s.Root().path() + "/nowhere/missing.jpg";
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {missing}, kProgramWaitMs, s.Environment()), 0);
    EXPECT_EQ(platform::FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c").size(), 1);
    EXPECT_EQ(s.Caption(), "Glimmora");
    EXPECT_TRUE(s.SettledScreenshot() == welcome) << "the welcome screen stays as it was";

    // Still idle, so it takes the next real picture.
    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {real}, kProgramWaitMs, s.Environment()), 0);
    EXPECT_TRUE(s.WaitForCaptionStart("real.jpg ( 240x100")) << s.Caption().toStdString();
    EXPECT_EQ(platform::FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c").size(), 1);
}

// A file renamed back and forth while the viewer starts and collects its folder is listed under
// its old name (then shown as missing), or not at all. Either way stepping goes on.
TEST(ViewerBadInput, FileRenamedWhileCollecting) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QString first = Picture(s, "many/d0000.jpg", Qt::red, 64, 48);
    const int count = 3000;
    for (int i = 1; i < count; ++i)
        ASSERT_TRUE(QFile::link(first, s.Root().path() + QString("/many/d%1.jpg").arg(i, 4, 10, QChar('0'))));
    const QString oldName = s.Root().path() + "/many/d0001.jpg", newName = s.Root().path() + "/many/zz.jpg";
    ViewerProcess viewer({first}, s.Environment());
    bool renamed = false;
    auto collected = [&] { return viewer.Caption().contains(QString("1/%1").arg(count)); };
    int failedRenames = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 20; ++i) {
            if (renamed ? QFile::rename(newName, oldName) : QFile::rename(oldName, newName))
                renamed = !renamed;
            else
                ++failedRenames;
        }
        return collected();
    }, kProgramWaitMs)) << viewer.Caption().toStdString();
    EXPECT_EQ(failedRenames, 0);
    if (!renamed) ASSERT_TRUE(QFile::rename(oldName, newName));

    ASSERT_TRUE(PressKeysInWindowOf(s.Display(), viewer.Pid(), {"Right"}));
    EXPECT_TRUE(WaitFor([&] {
        const QString c = viewer.Caption();
        return c.startsWith("d0001.jpg - ") || c.startsWith("d0002.jpg ( 64x48");
    })) << viewer.Caption().toStdString();
    if (viewer.Caption().startsWith("d0001.jpg - "))
        ASSERT_TRUE(PressKeysInWindowOf(s.Display(), viewer.Pid(), {"Right"}));
    EXPECT_TRUE(WaitFor([&] { return viewer.Caption().startsWith("d0002.jpg ( 64x48"); }))
        << viewer.Caption().toStdString();
    EXPECT_TRUE(viewer.IsRunning());
}
