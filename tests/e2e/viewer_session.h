#pragma once
// The real viewer on a private X server, driven like a user drives it: keys and wheel notches
// through xdotool, the caption over the viewer's own socket, what is on screen from a
// screenshot of the whole display. Every wait polls with a generous time-out.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>

#include "support/temp_root.h"
#include "support/viewer_process.h"
#include "support/wait_limits.h"
#include "support/xvfb_display.h"

namespace e2e {

constexpr int kScreenWidth = 1100;
constexpr int kScreenHeight = 800;
// The window is placed at 0, 0 with this size by the settings every session writes.
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;
// Caption strip above the image view, toolbar band below it (the toolbar is docked at the bottom).
constexpr int kCaptionStrip = 31;
constexpr int kToolbarBand = 62;
const QColor kCanvas(39, 39, 39);

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kReactionWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (condition()) return true;
        QThread::msleep(25);
    }
    return condition();
}

inline int ColourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The screen rectangle the image view's picture area covers, from the window's placement.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    QRect ImageArea() const {
        return QRect(x, y + kCaptionStrip, width, height - kCaptionStrip - kToolbarBand);
    }
};

// One of the viewer's windows on screen.
struct ShownWindow {
    QString id;
    QRect rect;
};

class ViewerSession {
public:
    ViewerSession() : m_display(kScreenWidth, kScreenHeight) {}

    TempRoot& Root() { return m_root; }
    bool HasDisplay() const { return m_display.IsRunning(); }
    QString Display() const { return m_display.Name(); }

    // Settings every session starts with: a known window place, the wheel zooming without asking.
    void WriteConfig(const QByteArray& extra = {}) {
        m_root.writeFile("data/Glimmora/config.ini",
                         QByteArray("[app]\nlast_position=0_0_") + QByteArray::number(kWindowWidth) + "_" +
                             QByteArray::number(kWindowHeight) +
                             "\nmouse_wheel_action=1\nshow_wheel_favorite=0\ndefault_viewer_start_tip=0\n" + extra);
    }

    // Variables the viewer gets on top of the usual ones (a private bus, private XDG folders).
    void SetEnvironment(const QProcessEnvironment& extra) { m_extraEnv = extra; }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = ViewerEnvironment();
        for (const QString& key : m_extraEnv.keys()) env.insert(key, m_extraEnv.value(key));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", m_display.Name());
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    // Starts the viewer (once per session) and waits for its window on the display.
    bool Start(const QStringList& arguments = {}) { return StartWith(arguments, Environment()); }
    // The same with an environment of the caller's (Environment() with additions).
    bool StartWith(const QStringList& arguments, const QProcessEnvironment& env) {
        m_viewer = std::make_unique<ViewerProcess>(arguments, env);
        if (!m_viewer->WaitForWindow(kProgramWaitMs)) return false;
        return WaitFor([&] { return FindWindow(); });
    }

    ViewerProcess& Viewer() { return *m_viewer; }
    QString Caption() const { return m_viewer ? m_viewer->Caption() : QString(); }
    const WindowPlace& Place() const { return m_place; }

    bool WaitForCaption(const std::function<bool(const QString&)>& condition, int timeoutMs = kReactionWaitMs) {
        return WaitFor([&] { return condition(Caption()); }, timeoutMs);
    }
    bool WaitForCaptionStart(const QString& prefix, int timeoutMs = kReactionWaitMs) {
        return WaitForCaption([&](const QString& c) { return c.startsWith(prefix); }, timeoutMs);
    }

    // The zoom percent at the end of the caption, -1 without one.
    int ZoomPercent() const {
        static const QRegularExpression percent(QStringLiteral(" (\\d+)%$"));
        const QRegularExpressionMatch m = percent.match(Caption());
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    int X(const QStringList& arguments, QByteArray* output = nullptr) const {
        return RunOnDisplay(m_display.Name(), "xdotool", arguments, kRequestWaitMs, output);
    }

    bool Keys(const QStringList& keys) {
        if (m_window.isEmpty() && !FindWindow()) return false;
        if (X({"windowfocus", "--sync", m_window}) != 0) return false;
        return X(QStringList{"key", "--delay", "30"} + keys) == 0;
    }

    // A wheel notch up (zoom in) or down with the pointer at a screen point.
    bool WheelAt(int x, int y, bool up = true) {
        // One xdotool connection: the server moves the pointer before it presses the button.
        return X({"mousemove", QString::number(x), QString::number(y), "click", up ? "4" : "5"}) == 0;
    }

    // The whole display as it is now; a null image when it cannot be taken.
    QImage Screenshot() const { return ScreenshotOfDisplay(m_display.Name()); }

    // Waits until two screenshots in a row are the same: nothing is being drawn any more.
    QImage SettledScreenshot(int timeoutMs = kReactionWaitMs) const {
        QImage last = Screenshot();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QThread::msleep(150);
            QImage now = Screenshot();
            if (!now.isNull() && now == last) return now;
            last = now;
        }
        return last;
    }

    // A window's place on screen through xdotool; empty when it cannot be asked.
    QRect WindowGeometry(const QString& id) const {
        QByteArray geometry;
        if (X({"getwindowgeometry", "--shell", id}, &geometry) != 0) return {};
        QRect r;
        for (const QByteArray& line : geometry.split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2) continue;
            const int v = kv[1].trimmed().toInt();
            if (kv[0] == "X") r.moveLeft(v);
            if (kv[0] == "Y") r.moveTop(v);
            if (kv[0] == "WIDTH") r.setWidth(v);
            if (kv[0] == "HEIGHT") r.setHeight(v);
        }
        return r;
    }

    // The viewer's visible windows, each place once (a window and its frame count as one).
    QList<ShownWindow> VisibleWindows() const {
        QList<ShownWindow> out;
        QByteArray ids;
        if (!m_viewer) return out;
        X({"search", "--onlyvisible", "--pid", QString::number(m_viewer->Pid()), "--name", ""}, &ids);
        for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
            const QRect r = WindowGeometry(id.trimmed());
            bool seen = false;
            for (const ShownWindow& w : out) seen = seen || w.rect == r;
            if (r.width() > 1 && !seen) out.append({id.trimmed(), r});
        }
        return out;
    }

    bool IsAlive() const { return m_viewer && m_viewer->IsRunning(); }
    // Alive and answering: the window thread serves the caption request.
    bool IsResponsive() const { return IsAlive() && !Caption().isEmpty(); }

private:
    // The viewer's main window: the visible window of the process named like its caption.
    bool FindWindow() {
        QByteArray ids;
        if (X({"search", "--onlyvisible", "--pid", QString::number(m_viewer->Pid()), "--name", ""}, &ids) != 0)
            return false;
        const QString caption = Caption();
        for (const QString& id : QString::fromLatin1(ids).split('\n', Qt::SkipEmptyParts)) {
            QByteArray name;
            if (X({"getwindowname", id.trimmed()}, &name) != 0 || QString::fromUtf8(name).trimmed() != caption) continue;
            const QRect r = WindowGeometry(id.trimmed());
            if (r.width() != kWindowWidth || r.height() != kWindowHeight) continue;
            WindowPlace place;
            place.x = r.x();
            place.y = r.y();
            place.width = r.width();
            place.height = r.height();
            m_place = place;
            m_window = id.trimmed();
            return true;
        }
        return false;
    }

    TempRoot m_root;
    QProcessEnvironment m_extraEnv;
    XvfbDisplay m_display;
    std::unique_ptr<ViewerProcess> m_viewer;
    QString m_window;
    WindowPlace m_place;
};

// Pictures made for the tests.
inline QImage SolidPicture(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red grows with x (one level per 8 pixels), green with y (one level per 5): the colour of a
// screen pixel tells which picture pixel it shows.
inline QImage GradientPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = qRgb(std::min(255, x / 8), std::min(255, y / 5), 128);
    }
    return image;
}

inline QString SavePicture(TempRoot& root, const QString& relative, const QImage& image) {
    const QString path = root.path() + "/" + relative;
    root.writeFile(relative, "");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

}  // namespace e2e

#define SKIP_WITHOUT_DISPLAY(session)                                   \
    if (!(session).HasDisplay()) GTEST_SKIP() << "Xvfb could not start"
