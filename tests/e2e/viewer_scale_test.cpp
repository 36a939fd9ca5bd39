// The staged viewer under a window manager at every scale factor and on small screens: the
// window stays inside the screen, the picture is shown one to one in device pixels on the
// canvas, and the caption strip (logo, title, menu and caption buttons) and the toolbar draw.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QThread>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "support/image_compare.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"
#include "support/wait_limits.h"
#include "support/window_manager.h"
#include "support/xvfb_display.h"

void InitCaptionPictures();

namespace {

const QRgb kCanvas = qRgb(39, 39, 39);
const QRgb kPicture = qRgb(200, 60, 110);
constexpr int kPictureWidth = 300;
constexpr int kPictureHeight = 200;
// Logical layout of the main window.
constexpr int kCaption = 31;
constexpr int kToolbarBand = 62;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kReactionWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (condition()) return true;
        QThread::msleep(25);
    }
    return condition();
}

// Pixels in `area` (clipped to the image) for which `test` holds.
int Count(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& test) {
    int n = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixel(x, y))) ++n;
    return n;
}

// Pixels that differ by more than the rounding of a composition.
int Differences(const QImage& a, const QImage& b) { return PixelsDifferingBeyond(a, b, 2); }

std::string Describe(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

bool Stands(QRgb pixel) {
    // Marks and text are light grey or white on the dark strip; anything clearly lighter counts.
    return qGray(pixel) > qGray(kCanvas) + 40;
}

struct ScaleCase {
    const char* name;
    double factor;
    int screenWidth;
    int screenHeight;
    const char* config;  // config.ini written before the start; empty: a first start (no saved place)
};

std::ostream& operator<<(std::ostream& os, const ScaleCase& c) { return os << c.name; }

const ScaleCase kCases[] = {
    {"x1", 1.0, 1600, 900, ""},
    {"x1_25", 1.25, 1600, 900, ""},
    {"x1_5", 1.5, 1600, 900, ""},
    {"x1_75", 1.75, 1600, 900, ""},
    {"x2", 2.0, 1600, 900, ""},
    {"x3", 3.0, 1600, 900, ""},
    // Closed maximised last time: the window comes up maximised, with all of its content.
    {"x1_restored_maximised", 1.0, 1600, 900, "[app]\nlast_position=MAX\n"},
    {"x1_5_small_screen", 1.5, 1280, 720, ""},
    {"x2_small_screen", 2.0, 1024, 768, ""},
    {"x1_5_saved_place_larger_than_screen", 1.5, 1600, 900, "[app]\nlast_position=100_50_1500_880\n"},
};

class ViewerScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ViewerScale, WindowFitsTheScreenAndEverythingDrawsCrisply) {
    const ScaleCase& c = GetParam();
    TempRoot root;
    // Never the default-viewer question of a first start: it would stand in front of the window.
    root.writeFile("data/Glimmora/config.ini",
                   (*c.config ? QByteArray(c.config) : QByteArray("[app]\n")) + "default_viewer_start_tip=0\n");
    root.writeFile("pics/solid.png", "");
    const QString picturePath = root.path() + "/pics/solid.png";
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    picture.fill(kPicture);
    ASSERT_TRUE(picture.save(picturePath));

    XvfbDisplay display(c.screenWidth, c.screenHeight);
    if (!display.IsRunning()) GTEST_SKIP() << "Xvfb could not start";
    WindowManager manager(display.Name());
    ASSERT_TRUE(manager.WaitUntilManaging()) << "openbox did not start";

    QProcessEnvironment env = ViewerEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.Name());
    env.insert("QT_SCALE_FACTOR", QString::number(c.factor));
    env.remove("WAYLAND_DISPLAY");
    ViewerProcess viewer({picturePath}, env);
    ASSERT_TRUE(viewer.WaitForWindow(kProgramWaitMs));
    ASSERT_TRUE(WaitFor([&] { return viewer.Caption().startsWith("solid.png ( 300x200"); })) << viewer.Caption().toStdString();

    // The main window: the visible window of the process that carries the caption.
    QRect window;
    const auto findWindow = [&] {
        QByteArray ids;
        if (RunOnDisplay(display.Name(), "xdotool",
                         {"search", "--onlyvisible", "--pid", QString::number(viewer.Pid()), "--name", ""},
                         kRequestWaitMs, &ids) != 0)
            return false;
        const QString caption = viewer.Caption();
        for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
            QByteArray name, geometry;
            if (RunOnDisplay(display.Name(), "xdotool", {"getwindowname", id.trimmed()}, kRequestWaitMs, &name) != 0 ||
                QString::fromUtf8(name).trimmed() != caption)
                continue;
            if (RunOnDisplay(display.Name(), "xdotool", {"getwindowgeometry", "--shell", id.trimmed()}, kRequestWaitMs,
                             &geometry) != 0)
                continue;
            QRect place;
            for (const QByteArray& line : geometry.split('\n')) {
                const QList<QByteArray> kv = line.split('=');
                if (kv.size() != 2) continue;
                const int v = kv[1].trimmed().toInt();
                if (kv[0] == "X") place.moveLeft(v);
                if (kv[0] == "Y") place.moveTop(v);
                if (kv[0] == "WIDTH") place.setWidth(v);
                if (kv[0] == "HEIGHT") place.setHeight(v);
            }
            if (place.width() * place.height() > window.width() * window.height()) window = place;
        }
        return !window.isEmpty();
    };
    ASSERT_TRUE(WaitFor(findWindow));

    const double r = c.factor;
    const auto device = [r](double logical) { return int(std::lround(logical * r)); };
    // The picture's centre, where the image view centres it (between caption and toolbar).
    const auto imageArea = [&] {
        return QRect(QPoint(window.left(), window.top() + device(kCaption)),
                     QPoint(window.right(), window.bottom() - device(kToolbarBand)));
    };
    // The window settles (the manager may still place or maximise it), then the picture shows.
    QImage shot;
    ASSERT_TRUE(WaitFor([&] {
        window = QRect();
        if (!findWindow()) return false;
        shot = ScreenshotOfDisplay(display.Name());
        const QPoint centre = imageArea().center();
        return !shot.isNull() && shot.rect().contains(centre) && shot.pixel(centre) == kPicture &&
               ScreenshotOfDisplay(display.Name()) == shot;
    })) << "window " << Describe(window);

    // Inside the screen, and as large as the minimum where the screen allows it.
    const QRect screen(0, 0, c.screenWidth, c.screenHeight);
    EXPECT_TRUE(screen.contains(window)) << Describe(window) << " on " << Describe(screen);
    const int minimumWidth = std::min(device(700), c.screenWidth) - int(std::ceil(r));
    const int minimumHeight = std::min(device(500), c.screenHeight) - int(std::ceil(r));
    EXPECT_GE(window.width(), minimumWidth) << Describe(window);
    EXPECT_GE(window.height(), minimumHeight) << Describe(window);

    // The picture one to one in device pixels: a sharp 300 x 200 rectangle of its colour, and
    // every other pixel of the image area the canvas colour (nothing blended at the edges).
    const QRect area = imageArea().adjusted(1, 1, -1, -1);
    const int pictureCount = Count(shot, area, [](QRgb p) { return p == kPicture; });
    const int canvasCount = Count(shot, area, [](QRgb p) { return p == kCanvas; });
    EXPECT_EQ(pictureCount, kPictureWidth * kPictureHeight);
    EXPECT_EQ(canvasCount + pictureCount, area.width() * area.height()) << "image area " << Describe(area);
    const QPoint centre = area.center();
    int left = centre.x(), top = centre.y();
    while (left > area.left() && shot.pixel(left - 1, centre.y()) == kPicture) --left;
    while (top > area.top() && shot.pixel(centre.x(), top - 1) == kPicture) --top;
    EXPECT_EQ(Count(shot, QRect(left, top, kPictureWidth, kPictureHeight), [](QRgb p) { return p == kPicture; }),
              kPictureWidth * kPictureHeight)
        << "picture at " << left << "," << top;
    EXPECT_LE(std::abs((left + kPictureWidth / 2) - centre.x()), 2);
    EXPECT_EQ(shot.pixel((area.left() + left) / 2, centre.y()), kCanvas);
    EXPECT_EQ(shot.pixel(centre.x(), (area.top() + top) / 2), kCanvas);

    // The caption strip: logo, title text, and the menu, minimise, maximise and close buttons.
    const int wx = window.left(), wy = window.top(), wr = window.left() + window.width();
    const auto strip = [&](double fromLeft, double toLeft) {
        return QRect(QPoint(wx + device(fromLeft), wy + device(5)), QPoint(wx + device(toLeft) - 1, wy + device(26)));
    };
    const auto stripFromRight = [&](double fromRight, double toRight) {
        return QRect(QPoint(wr - device(fromRight), wy + device(5)), QPoint(wr - device(toRight) - 1, wy + device(26)));
    };
    EXPECT_GT(Count(shot, strip(11, 38), Stands), device(20)) << "logo";
    EXPECT_GT(Count(shot, strip(60, 200), Stands), device(60)) << "title text";
    EXPECT_GT(Count(shot, stripFromRight(117, 93), Stands), device(10)) << "menu button";
    EXPECT_GT(Count(shot, stripFromRight(86, 64), Stands), device(5)) << "minimise button";
    EXPECT_GT(Count(shot, stripFromRight(56, 34), Stands), device(10)) << "maximise button";
    EXPECT_GT(Count(shot, stripFromRight(26, 4), Stands), device(10)) << "close button";
    // At whole factors the close button is its picture's first cell pixel for pixel: the
    // picture made for the factor, not one blown up.
    if (r == 1.0 || r == 2.0) {
        InitCaptionPictures();
        QImage sprite = QImage(r == 1.0 ? ":/glimmora/png/155.png" : ":/glimmora/png/155@2x.png")
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        sprite.setDevicePixelRatio(1.0);  // the file's own pixels, whatever its name says
        ASSERT_FALSE(sprite.isNull());
        QImage expected(sprite.width() / 3, sprite.height(), QImage::Format_RGB32);
        expected.fill(kCanvas);
        {
            QPainter p(&expected);
            p.drawImage(0, 0, sprite, 0, 0, expected.width(), expected.height());
        }
        const QImage drawn = shot.copy(wr - expected.width(), wy + device(1), expected.width(), expected.height());
        EXPECT_EQ(Differences(drawn, expected), 0) << "close button pixels unlike its picture";
    }
    // The toolbar band below the image area.
    const QRect toolbar(QPoint(wx, window.bottom() - device(kToolbarBand) + 1), window.bottomRight());
    EXPECT_GT(Count(shot, toolbar, Stands), device(300)) << "toolbar";

    if (HasFailure()) {
        const QString saved = QStringLiteral("/tmp/viewer_scale_%1.png").arg(QString::fromLatin1(c.name));
        shot.save(saved);
        ADD_FAILURE() << "screenshot kept in " << saved.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, ViewerScale, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
