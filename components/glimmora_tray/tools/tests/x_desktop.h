#pragma once
// The test program's own X display (Xvfb) and the application object on it, for the tools that
// need a real X server: made once for a test suite and ended after it, the application before
// its server. HOME and the XDG folders point into a temporary folder, with the pictures folder
// "Shots" below HOME (not made: the tools must make it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "support/event_pump.h"
#include "support/temp_root.h"
#include "support/xvfb_display.h"

class XDesktop {
public:
    XDesktop() {
        if (!m_display.IsRunning()) return;
        const QString home = m_home.path();
        QDir().mkpath(home + "/config");
        QFile dirs(home + "/config/user-dirs.dirs");
        if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_PICTURES_DIR=\"$HOME/Shots\"\n");
        dirs.close();
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
        QDir().mkpath(home + "/run");
        QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (home + "/run").toUtf8());
        qputenv("DISPLAY", m_display.Name().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("XDG_SESSION_TYPE");  // an X session of its own, whatever the desktop runs
        qunsetenv("WAYLAND_DISPLAY");
        static int argc = 1;
        static char name[] = "tray_tools_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    ~XDesktop() { m_app.reset(); }  // before the server goes

    bool IsRunning() const { return m_app != nullptr; }
    QString Display() const { return m_display.Name(); }
    QString Home() const { return m_home.path(); }
    QString PicturesFolder() const { return m_home.path() + "/Shots"; }

private:
    TempRoot m_root;
    QTemporaryDir m_home{QDir::tempPath() + "/glimmora-tray-home-XXXXXX"};
    XvfbDisplay m_display{1024, 768};
    std::unique_ptr<QApplication> m_app;
};

// One desktop per test program, shared by its suites; ended after the last test.
inline std::unique_ptr<XDesktop>& SharedDesktop() {
    static std::unique_ptr<XDesktop> desktop;
    return desktop;
}

class XDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!SharedDesktop()) SharedDesktop() = std::make_unique<XDesktop>();
    }
    static void TearDownTestSuite() { SharedDesktop().reset(); }
    void SetUp() override {
        if (!SharedDesktop()->IsRunning()) GTEST_SKIP() << "no Xvfb";
    }
    static XDesktop& Desktop() { return *SharedDesktop(); }
    // xdotool on the test display; pending X events are handled before and after.
    bool Xdotool(const QStringList& arguments) {
        PumpPending();
        const bool ok = RunOnDisplay(Desktop().Display(), "xdotool", arguments) == 0;
        PumpPending();
        return ok;
    }
};
