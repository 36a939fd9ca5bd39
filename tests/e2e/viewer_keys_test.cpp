// The staged viewer under a window manager, as a user starts and drives it: a folder on the
// command line opens its first picture, Home / End / Page Up / Page Down step, F11 toggles full
// screen, Ctrl+0 fits a zoomed picture again, and a file whose name holds quotes opens.
#include "e2e/viewer_session.h"

#include "support/qt_print.h"
#include "support/window_manager.h"

using namespace e2e;

namespace {

// The viewer's window (it carries the caption) and its size, through xdotool.
QSize WindowSize(ViewerSession& s) {
    QByteArray ids;
    s.X({"search", "--onlyvisible", "--pid", QString::number(s.Viewer().Pid()), "--name", ""}, &ids);
    for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
        QByteArray name, geometry;
        if (s.X({"getwindowname", id.trimmed()}, &name) != 0 || QString::fromUtf8(name).trimmed() != s.Caption())
            continue;
        if (s.X({"getwindowgeometry", "--shell", id.trimmed()}, &geometry) != 0) continue;
        QSize size;
        for (const QByteArray& line : geometry.split('\n')) {
            if (line.startsWith("WIDTH=")) size.setWidth(line.mid(6).toInt());
            if (line.startsWith("HEIGHT=")) size.setHeight(line.mid(7).toInt());
        }
        return size;
    }
    return {};
}

}  // namespace

TEST(ViewerKeys, AFolderOpensAtItsFirstPictureAndTheKeysStepZoomAndFill) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    WindowManager manager(s.Display());
    ASSERT_TRUE(manager.WaitUntilManaging()) << "openbox did not start";
    s.WriteConfig("view_folder_loop=0\n");
    // Distinct sizes, so each caption tells which picture is shown.
    SavePicture(s.Root(), "pics/a10.jpg", SolidPicture(140, 90, QColor(40, 200, 40)));
    SavePicture(s.Root(), "pics/a1.jpg", SolidPicture(120, 90, QColor(200, 40, 40)));
    SavePicture(s.Root(), "pics/a2.jpg", SolidPicture(160, 90, QColor(40, 40, 200)));
    s.Root().writeFile("pics/notes.txt", "not a picture");
    ASSERT_TRUE(s.Start({s.Root().path() + "/pics"}));
    ASSERT_TRUE(s.WaitForCaptionStart("a1.jpg ( 120x90")) << s.Caption().toStdString();
    // The folder has to be read before the keys can step.
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.contains("[1/3]"); })) << s.Caption().toStdString();

    const struct {
        const char* key;
        const char* caption;
    } steps[] = {{"End", "a10.jpg ( 140x90"}, {"Home", "a1.jpg ( 120x90"}, {"Next", "a2.jpg ( 160x90"},
                 {"Prior", "a1.jpg ( 120x90"}};
    for (const auto& step : steps) {
        ASSERT_TRUE(s.Keys({step.key}));
        EXPECT_TRUE(s.WaitForCaptionStart(step.caption)) << step.key << ": " << s.Caption().toStdString();
    }

    const QSize normal = WindowSize(s);
    ASSERT_TRUE(normal.isValid());
    ASSERT_TRUE(s.Keys({"F11"}));
    EXPECT_TRUE(WaitFor([&] { return WindowSize(s) == QSize(kScreenWidth, kScreenHeight); }))
        << WindowSize(s).width() << "x" << WindowSize(s).height();
    ASSERT_TRUE(s.Keys({"F11"}));
    EXPECT_TRUE(WaitFor([&] { return WindowSize(s) == normal; }));

    // A small picture is shown at 100 %: zoom in, then Ctrl+0 fits it again.
    const int fitted = s.ZoomPercent();
    ASSERT_GT(fitted, 0);
    ASSERT_TRUE(s.Keys({"plus", "plus"}));
    ASSERT_TRUE(WaitFor([&] { return s.ZoomPercent() > fitted; })) << s.Caption().toStdString();
    ASSERT_TRUE(s.Keys({"ctrl+0"}));
    EXPECT_TRUE(WaitFor([&] { return s.ZoomPercent() == fitted; })) << s.Caption().toStdString();
}

TEST(ViewerKeys, AFileWhoseNameHoldsQuotesOpensFromTheCommandLine) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    WindowManager manager(s.Display());
    ASSERT_TRUE(manager.WaitUntilManaging()) << "openbox did not start";
    s.WriteConfig();
    // Short enough that the title shows the whole name.
    const QString path = SavePicture(s.Root(), "pics/\"a\"b.jpg", SolidPicture(130, 90, QColor(90, 90, 200)));
    ASSERT_TRUE(s.Start({path}));
    EXPECT_TRUE(s.WaitForCaptionStart("\"a\"b.jpg ( 130x90")) << s.Caption().toStdString();
}
