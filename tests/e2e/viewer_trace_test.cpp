// The viewer's timing trace (GLIMMORA_TRACE): the events the benchmarks read, in the order they
// happen, with times that never go back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include "support/temp_root.h"
#include "support/viewer_process.h"
#include "support/xvfb_display.h"

namespace {

QStringList Lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kReactionWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && !condition()) QThread::msleep(25);
    return condition();
}

// The position of the first line whose event starts with the text, -1 when none.
int IndexOf(const QStringList& lines, const QString& event) {
    for (int i = 0; i < lines.size(); ++i) {
        const int space = lines[i].indexOf(' ');
        if (space > 0 && lines[i].mid(space + 1).startsWith(event)) return i;
    }
    return -1;
}

}  // namespace

TEST(ViewerTrace, EventsOfAShownPictureInOrderWithRisingTimes) {
    TempRoot root;
    // Painting needs a real screen: the offscreen platform never exposes the window.
    XvfbDisplay display;
    if (!display.IsRunning()) GTEST_SKIP() << "Xvfb could not start";
    const QString picture = root.path() + "/pics/big.jpg";
    root.writeFile("pics/big.jpg", "");
    // Larger than the window, so the fit frame is made on the task queue after a first frame.
    QImage image(3000, 2000, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(picture));
    const QString trace = root.path() + "/trace.txt";
    QProcessEnvironment env = ViewerEnvironment();
    env.insert("GLIMMORA_TRACE", trace);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.Name());
    ViewerProcess viewer({picture}, env);
    ASSERT_TRUE(viewer.WaitForWindow());
    ASSERT_TRUE(WaitFor([&] { return IndexOf(Lines(trace), "fit frame complete") >= 0; })) << Lines(trace).join('\n').toStdString();

    const QStringList lines = Lines(trace);
    const int start = IndexOf(lines, "trace start "), open = IndexOf(lines, "open big.jpg"),
              shown = IndexOf(lines, "picture shown big.jpg"), painted = IndexOf(lines, "first frame painted"),
              step = IndexOf(lines, "step "), fit = IndexOf(lines, "fit frame complete");
    EXPECT_EQ(start, 0);
    EXPECT_LT(start, open);
    EXPECT_LT(open, shown);
    EXPECT_LT(shown, painted);
    EXPECT_LT(painted, step);
    EXPECT_LE(painted, fit);
    // Every line is "<ms> <event>" with the times never going back.
    double last = -1;
    for (const QString& line : lines) {
        bool ok = false;
        const double ms = line.section(' ', 0, 0).toDouble(&ok);
        EXPECT_TRUE(ok) << line.toStdString();
        EXPECT_GE(ms, last) << line.toStdString();
        last = ms;
    }
    // The step time is what lies between opening and the first painted frame.
    const double stepMs = lines[step].section(' ', 2, 2).toDouble();
    const double between = lines[painted].section(' ', 0, 0).toDouble() - lines[open].section(' ', 0, 0).toDouble();
    EXPECT_NEAR(stepMs, between, 0.2);
}
