// The staged viewer on a real X server: stepping through a folder, the fitted picture on the
// canvas, zooming about the cursor, and the hand-over to an idle viewer.
#include "e2e/viewer_session.h"

#include <QDir>

#include "support/qt_print.h"

using namespace e2e;

namespace {

// Where a fitted picture must land: never enlarged, centred in the image area.
QRect FittedRect(const QRect& area, int w, int h) {
    const float ratio = std::min({float(area.width()) / w, float(area.height()) / h, 1.0f});
    auto zoomed = [&](int length) { return std::max(1, int(length * ratio)); };
    const int zw = zoomed(w), zh = zoomed(h);
    return QRect(area.x() + (area.width() - zw) / 2, area.y() + (area.height() - zh) / 2, zw, zh);
}

// The picture's extent along a line through the screen, as the first and last pixel that is
// not canvas.
std::pair<int, int> NonCanvasRun(const QImage& screen, bool horizontal, int fixed, int from, int to) {
    int first = -1, last = -1;
    for (int i = from; i < to; ++i) {
        const QRgb p = horizontal ? screen.pixel(i, fixed) : screen.pixel(fixed, i);
        if (ColourDistance(p, kCanvas.rgb()) > 6) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

}  // namespace

TEST(ViewerBrowse, StepsInNaturalOrderAndStopsAtTheLastWithoutLooping) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig("view_folder_loop=0\n");
    // On disk in this order; distinct sizes so each caption tells which picture is shown.
    const QString a1 = SavePicture(s.Root(), "pics/a1.jpg", SolidPicture(120, 90, QColor(200, 40, 40)));
    SavePicture(s.Root(), "pics/a10.jpg", SolidPicture(140, 90, QColor(40, 200, 40)));
    SavePicture(s.Root(), "pics/a2.jpg", SolidPicture(160, 90, QColor(40, 40, 200)));
    s.Root().writeFile("pics/notes.txt", "not a picture");
    ASSERT_TRUE(s.Start({a1}));
    ASSERT_TRUE(s.WaitForCaptionStart("a1.jpg ( 120x90")) << s.Caption().toStdString();
    // Stepping is refused until the folder is collected: wait for the position.
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.contains("1/3"); })) << s.Caption().toStdString();

    ASSERT_TRUE(s.Keys({"Right"}));
    EXPECT_TRUE(s.WaitForCaptionStart("a2.jpg ( 160x90")) << s.Caption().toStdString();
    EXPECT_TRUE(s.WaitForCaption([](const QString& c) { return c.contains("2/3"); })) << s.Caption().toStdString();
    ASSERT_TRUE(s.Keys({"Right"}));
    EXPECT_TRUE(s.WaitForCaptionStart("a10.jpg ( 140x90")) << s.Caption().toStdString();
    EXPECT_TRUE(s.WaitForCaption([](const QString& c) { return c.contains("3/3"); })) << s.Caption().toStdString();

    // A further Right, then a zoom step: once the zoom shows, the Right before it was handled.
    const int percent = s.ZoomPercent();
    ASSERT_GT(percent, 0) << s.Caption().toStdString();
    ASSERT_TRUE(s.Keys({"Right", "plus"}));
    EXPECT_TRUE(s.WaitForCaption([&](const QString&) { return s.ZoomPercent() > percent; })) << s.Caption().toStdString();
    EXPECT_TRUE(s.Caption().startsWith("a10.jpg ( 140x90")) << s.Caption().toStdString();

    ASSERT_TRUE(s.Keys({"Left"}));
    EXPECT_TRUE(s.WaitForCaptionStart("a2.jpg ( 160x90")) << s.Caption().toStdString();
}

TEST(ViewerBrowse, LoopingWrapsFromTheLastToTheFirst) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig("view_folder_loop=1\n");
    SavePicture(s.Root(), "pics/a1.jpg", SolidPicture(120, 90, Qt::red));
    const QString last = SavePicture(s.Root(), "pics/a10.jpg", SolidPicture(140, 90, Qt::green));
    SavePicture(s.Root(), "pics/a2.jpg", SolidPicture(160, 90, Qt::blue));
    ASSERT_TRUE(s.Start({last}));
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.startsWith("a10.jpg ( ") && c.contains("3/3"); }))
        << s.Caption().toStdString();
    ASSERT_TRUE(s.Keys({"Right"}));
    EXPECT_TRUE(s.WaitForCaptionStart("a1.jpg ( 120x90")) << s.Caption().toStdString();
    ASSERT_TRUE(s.WaitForCaption([](const QString& c) { return c.contains("1/3"); })) << s.Caption().toStdString();
    ASSERT_TRUE(s.Keys({"Left"}));
    EXPECT_TRUE(s.WaitForCaptionStart("a10.jpg ( 140x90")) << s.Caption().toStdString();
}

// Wide, tall and tiny pictures: fitted (never enlarged) and centred over the canvas colour.
TEST(ViewerBrowse, PictureIsFittedAndCentredOverTheCanvas) {
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {{"wide.png", 2400, 600}, {"tall.png", 500, 1800}, {"tiny.png", 40, 30}};
    const QColor colour(0, 150, 140);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerSession s;
        SKIP_WITHOUT_DISPLAY(s);
        s.WriteConfig();
        const QString path = SavePicture(s.Root(), QString("pics/") + c.name, SolidPicture(c.w, c.h, colour));
        ASSERT_TRUE(s.Start({path}));
        ASSERT_TRUE(s.WaitForCaptionStart(QString("%1 ( %2x%3").arg(c.name).arg(c.w).arg(c.h))) << s.Caption().toStdString();
        const QImage screen = s.SettledScreenshot();
        ASSERT_FALSE(screen.isNull());
        const QRect area = s.Place().ImageArea();
        const QRect expected = FittedRect(area, c.w, c.h);

        const QPoint mid = expected.center();
        EXPECT_LE(ColourDistance(screen.pixel(mid), colour.rgb()), 3) << Qt::hex << screen.pixel(mid);
        const auto [left, right] = NonCanvasRun(screen, true, mid.y(), area.left(), area.right() + 1);
        const auto [top, bottom] = NonCanvasRun(screen, false, mid.x(), area.top(), area.bottom() + 1);
        EXPECT_NEAR(left, expected.left(), 1);
        EXPECT_NEAR(right, expected.right(), 1);
        EXPECT_NEAR(top, expected.top(), 1);
        EXPECT_NEAR(bottom, expected.bottom(), 1);
        // Around the picture (inside the area, clear of its edges) only the canvas shows.
        for (QPoint p : {QPoint(area.left() + 2, area.top() + 2), QPoint(area.right() - 2, area.bottom() - 2),
                         QPoint(mid.x(), expected.top() - 3), QPoint(expected.left() - 3, mid.y())}) {
            if (!area.contains(p) || expected.adjusted(-2, -2, 2, 2).contains(p)) continue;
            EXPECT_EQ(screen.pixel(p), kCanvas.rgb()) << p.x() << "," << p.y();
        }
    }
}

// With long_image_mode on, a picture narrower than 1280 and more than four times as tall as wide
// opens at actual size showing its top edge, centred across.
TEST(ViewerBrowse, LongPictureOpensAtActualSizeFromItsTop) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig("long_image_mode=1\n");
    // Its top rows are another colour, so the shown edge is known.
    QImage image = SolidPicture(600, 3000, QColor(40, 90, 200));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 600; ++x) image.setPixel(x, y, qRgb(230, 200, 20));
    const QString path = SavePicture(s.Root(), "pics/long.png", image);
    ASSERT_TRUE(s.Start({path}));
    ASSERT_TRUE(s.WaitForCaptionStart("long.png ( 600x3000")) << s.Caption().toStdString();
    EXPECT_TRUE(s.WaitForCaption([](const QString& c) { return c.endsWith(" 100%"); })) << s.Caption().toStdString();
    const QImage screen = s.SettledScreenshot();
    const QRect area = s.Place().ImageArea();
    const int left = area.x() + (area.width() - 600) / 2;
    const auto [first, last] = NonCanvasRun(screen, true, area.y() + 100, area.left(), area.right() + 1);
    EXPECT_NEAR(first, left, 1);
    EXPECT_NEAR(last, left + 599, 1);
    // The top band at the top of the view, the rest of the picture below it down to the bottom.
    EXPECT_LE(ColourDistance(screen.pixel(left + 300, area.y() + 5), qRgb(230, 200, 20)), 3);
    EXPECT_LE(ColourDistance(screen.pixel(left + 300, area.y() + 60), qRgb(40, 90, 200)), 3);
    EXPECT_LE(ColourDistance(screen.pixel(left + 300, area.bottom() - 2), qRgb(40, 90, 200)), 3);
}

TEST(ViewerBrowse, WheelNotchZoomsAboutTheCursor) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    // Alone in its folder, so no page-turn arrow fades in under the pointer. Shaped like the
    // image area, so that once zoomed it is larger than the view both ways and the anchor holds
    // along both axes (along an axis where it still fits it is centred instead).
    const QRect planned = WindowPlace{0, 0, kWindowWidth, kWindowHeight}.ImageArea();
    const int w = 2000, h = 2000 * planned.height() / planned.width();
    const QString path = SavePicture(s.Root(), "pics/grad.png", GradientPicture(w, h));
    ASSERT_TRUE(s.Start({path}));
    ASSERT_TRUE(s.WaitForCaptionStart(QString("grad.png ( %1x%2").arg(w).arg(h))) << s.Caption().toStdString();
    const QRect area = s.Place().ImageArea();
    const QRect fitted = FittedRect(area, w, h);
    // Well away from the centre, so a zoom about the centre would move this point's picture
    // pixel by some 30 screen pixels.
    const QPoint cursor(fitted.left() + fitted.width() / 7, fitted.top() + fitted.height() / 8);
    ASSERT_TRUE(s.X({"mousemove", "--sync", QString::number(cursor.x()), QString::number(cursor.y())}) == 0);
    const QImage before = s.SettledScreenshot();
    ASSERT_FALSE(before.isNull());
    const int percentBefore = s.ZoomPercent();
    ASSERT_GT(percentBefore, 0) << s.Caption().toStdString();

    ASSERT_TRUE(s.WheelAt(cursor.x(), cursor.y(), true));
    ASSERT_TRUE(s.WaitForCaption([&](const QString&) { return s.ZoomPercent() > percentBefore; })) << s.Caption().toStdString();
    const QImage after = s.SettledScreenshot();
    // One notch is 10 % of the ratio.
    EXPECT_NEAR(s.ZoomPercent(), percentBefore * 1.1, 1.5) << s.Caption().toStdString();

    const float ratioAfter = float(s.ZoomPercent()) / 100.0f;
    const QRgb was = before.pixel(cursor), is = after.pixel(cursor);
    // Red counts 8 picture pixels per level, green 5: the distance on screen of the picture
    // pixel now under the cursor from the one there before.
    const float dx = std::abs(qRed(is) - qRed(was)) * 8 * ratioAfter;
    const float dy = std::abs(qGreen(is) - qGreen(was)) * 5 * ratioAfter;
    EXPECT_LE(dx, 9.0f) << "red " << qRed(was) << " -> " << qRed(is);
    EXPECT_LE(dy, 9.0f) << "green " << qGreen(was) << " -> " << qGreen(is);
    // And the picture did grow: a point far from the cursor now shows another picture pixel.
    const QPoint far(fitted.right() - 40, fitted.bottom() - 40);
    EXPECT_GE(std::abs(qRed(after.pixel(far)) - qRed(before.pixel(far))), 5);
    EXPECT_GE(std::abs(qGreen(after.pixel(far)) - qGreen(before.pixel(far))), 5);
}

TEST(ViewerBrowse, SecondInstanceHandsItsPictureToAnIdleViewerAndEnds) {
    ViewerSession s;
    SKIP_WITHOUT_DISPLAY(s);
    s.WriteConfig();
    const QColor colour(220, 180, 30);
    const QString path = SavePicture(s.Root(), "pics/handed.jpg", SolidPicture(600, 300, colour));
    ASSERT_TRUE(s.Start());
    ASSERT_EQ(s.Caption(), "Glimmora");

    EXPECT_EQ(RunToEnd(StagedProgram("glimmora"), {path}, kProgramWaitMs, s.Environment()), 0);
    EXPECT_TRUE(s.WaitForCaptionStart("handed.jpg ( 600x300")) << s.Caption().toStdString();
    const QImage screen = s.SettledScreenshot();
    const QPoint mid = FittedRect(s.Place().ImageArea(), 600, 300).center();
    EXPECT_LE(ColourDistance(screen.pixel(mid), colour.rgb()), 8) << Qt::hex << screen.pixel(mid);
    // Only the first viewer has a window: the second one ended after handing over.
    EXPECT_EQ(platform::FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c").size(), 1);
}
