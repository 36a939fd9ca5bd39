// The region screenshot on a real X server: a known pattern on the screen, a drag with the
// mouse over the overlay (which shows the dragged part undimmed and the rest dimmed), and then
// the part on the clipboard and as a PNG in the private pictures folder; Escape and a right
// click cancel with nothing kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "ipc/hot_key_value.h"
#include "region_screenshot.h"
#include "tray_tools.h"
#include "support/image_compare.h"
#include "x_desktop.h"

namespace {

using tray_tools::RegionScreenshot;

const QRect kPatternPlace(100, 100, 300, 200);

QImage Pattern() {
    QImage image(kPatternPlace.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 5 % 256, y * 3 % 256, 255 - x % 200));
    return image;
}

// The pattern in a window of its own, placed exactly (no window manager runs).
class PatternWindow : public QWidget {
public:
    PatternWindow() : m_pattern(Pattern()) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(kPatternPlace);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_pattern); }

private:
    QImage m_pattern;
};

// The top-level window covering the whole screen once it is on screen: the overlay.
QWindow* ShownOverlay() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isExposed() && window->geometry() == screen) return window;
    return nullptr;
}

QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

class RegionShot : public XDesktopTest {
protected:
    void SetUp() override {
        XDesktopTest::SetUp();
        if (IsSkipped()) return;
        m_pattern = std::make_unique<PatternWindow>();
        m_pattern->show();
        // On screen when the display shows it.
        ASSERT_TRUE(PumpUntil(
            [&] {
                return Rgb(QGuiApplication::primaryScreen()
                               ->grabWindow(0, kPatternPlace.x(), kPatternPlace.y(), kPatternPlace.width(),
                                            kPatternPlace.height())
                               .toImage()) == Pattern();
            },
            kProgramWaitMs));
    }
    void TearDown() override { m_pattern.reset(); }

    QStringList PicturesKept() const { return QDir(Desktop().PicturesFolder()).entryList(QDir::Files); }

    // The clipboard as another program reads it.
    QImage ClipboardImage() {
        QProcess xclip;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", Desktop().Display());
        xclip.setProcessEnvironment(env);
        xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
        // This process owns the clipboard: it must serve the request while xclip waits.
        PumpUntil([&] { return xclip.state() == QProcess::NotRunning; }, kRequestWaitMs);
        return Rgb(QImage::fromData(xclip.readAllStandardOutput(), "PNG"));
    }

    std::unique_ptr<PatternWindow> m_pattern;
};

TEST_F(RegionShot, ADragCopiesAndKeepsThePart) {
    RegionScreenshot shot;
    QSignalSpy finished(&shot, &RegionScreenshot::Finished);
    QSignalSpy cancelled(&shot, &RegionScreenshot::Cancelled);
    shot.Start();
    ASSERT_TRUE(PumpUntil([] { return ShownOverlay() != nullptr; }, kProgramWaitMs));

    // Screen pixels from (150, 130) up to (260, 210): 110 x 80 of the pattern at (50, 30).
    const QRect part(150, 130, 110, 80);
    const QImage expected = Pattern().copy(part.translated(-kPatternPlace.topLeft()));
    // GLIMMORA_SHOT_DIR keeps the overlay's look before and during the drag, for a look by eye.
    const char* shotFolder = std::getenv("GLIMMORA_SHOT_DIR");
    if (shotFolder) {
        PumpPending();
        ScreenshotOfDisplay(Desktop().Display()).save(QString(shotFolder) + "/region_start.png");
    }
    ASSERT_TRUE(
        Xdotool({"mousemove", "150", "130", "mousedown", "1", "mousemove", "200", "170", "mousemove", "260", "210"}));

    // While dragging: the part shows as it is, the rest of the pattern dimmed.
    QImage during;
    const bool drawn = PumpUntil(
        [&] {
            during = ScreenshotOfDisplay(Desktop().Display());
            return !during.isNull() && PixelsDifferingBeyond(during.copy(part), expected, 0) == 0;
        },
        kReactionWaitMs);
    EXPECT_TRUE(drawn) << "the dragged part is not shown undimmed: "
                       << PixelsDifferingBeyond(during.copy(part), expected, 0) << " pixels differ";
    if (shotFolder) during.save(QString(shotFolder) + "/region_drag.png");
    const QPoint outside(120, 250);  // in the pattern, outside the part
    const QRgb original = Pattern().pixel(outside - kPatternPlace.topLeft());
    const QRgb dimmed = during.pixel(outside);
    EXPECT_LT(qGreen(dimmed), qGreen(original));
    EXPECT_LT(qBlue(dimmed), qBlue(original));
    EXPECT_TRUE(finished.isEmpty()) << "nothing is taken before the button goes up";

    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return !finished.isEmpty(); }, kReactionWaitMs));
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_FALSE(shot.IsActive());
    const QString path = finished.first().first().toString();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), Desktop().PicturesFolder()) << "made where it was missing";
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Screenshot ")) << path.toStdString();
    EXPECT_EQ(Rgb(QImage(path)), expected);
    EXPECT_EQ(ClipboardImage(), expected);
    EXPECT_TRUE(PumpUntil([] { return ShownOverlay() == nullptr; }, kReactionWaitMs)) << "the overlay closes";
}

TEST_F(RegionShot, EscapeOrARightClickCancelsWithNothingKept) {
    struct Case {
        const char* what;
        QStringList xdotool;
    };
    const Case cases[] = {
        {"Escape before a drag", {"key", "Escape"}},
        {"Escape during a drag",
         {"mousemove", "150", "130", "mousedown", "1", "mousemove", "220", "200", "key", "Escape"}},
        {"a right click", {"mousemove", "300", "300", "click", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = PicturesKept();
        RegionScreenshot shot;
        QSignalSpy finished(&shot, &RegionScreenshot::Finished);
        QSignalSpy cancelled(&shot, &RegionScreenshot::Cancelled);
        shot.Start();
        ASSERT_TRUE(PumpUntil([] { return ShownOverlay() != nullptr; }, kProgramWaitMs));
        ASSERT_TRUE(Xdotool(c.xdotool));
        ASSERT_TRUE(PumpUntil([&] { return !cancelled.isEmpty(); }, kReactionWaitMs));
        // A button still down from the drag goes up on nothing.
        Xdotool({"mouseup", "1"});
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_EQ(PicturesKept(), before);
        EXPECT_TRUE(PumpUntil([] { return ShownOverlay() == nullptr; }, kReactionWaitMs)) << "the overlay closes";
    }
}

TEST_F(RegionShot, AClickWithoutADragTakesNothingYet) {
    RegionScreenshot shot;
    QSignalSpy finished(&shot, &RegionScreenshot::Finished);
    QSignalSpy cancelled(&shot, &RegionScreenshot::Cancelled);
    shot.Start();
    shot.Start();  // a second start while the first runs changes nothing
    ASSERT_TRUE(PumpUntil([] { return ShownOverlay() != nullptr; }, kProgramWaitMs));
    ASSERT_TRUE(Xdotool({"mousemove", "200", "200", "click", "1"}));
    // Then a real drag: had the click counted, it would be the first Finished.
    ASSERT_TRUE(Xdotool({"mousemove", "110", "110", "mousedown", "1", "mousemove", "130", "120", "mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return !finished.isEmpty(); }, kReactionWaitMs));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(QImage(finished.first().first().toString()).size(), QSize(20, 10));
    EXPECT_TRUE(cancelled.isEmpty());
}

TEST_F(RegionShot, TheHotKeyOpensItAndTheUserIsToldWhereItWent) {
    const QStringList before = PicturesKept();
    tray_tools::TrayTools tools(Desktop().Home() + "/no-config.ini");
    QSignalSpy notice(&tools, &tray_tools::TrayTools::Notice);
    tools.SetHotKey(hot_key::kDefaultValue);
    ASSERT_TRUE(Xdotool({"key", "alt+d"}));
    ASSERT_TRUE(PumpUntil([] { return ShownOverlay() != nullptr; }, kReactionWaitMs));
    ASSERT_TRUE(Xdotool({"mousemove", "120", "120", "mousedown", "1", "mousemove", "150", "140", "mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return !notice.isEmpty(); }, kReactionWaitMs));
    QStringList added = PicturesKept();
    for (const QString& name : before) added.removeOne(name);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(notice.first().at(0).toString(), "Screenshot");
    EXPECT_EQ(notice.first().at(1).toString(),
              "Copied to the clipboard and saved as " + Desktop().PicturesFolder() + "/" + added.first());
}

}  // namespace
