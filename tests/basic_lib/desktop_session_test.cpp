// Setting the wallpaper in a desktop session of the test's own (private bus, GSettings in a
// key file): GNOME's settings name the picture when no portal runs; a portal on the bus gets
// the picture's URI and is then the only one told; a portal that refuses leaves it to the
// desktop; with neither, nothing is set and every failing step is logged.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include "basic_lib/win32_system.h"
#include "log/my_log.h"
#include "private_desktop.h"
#include "support/qt_print.h"
#include "support/test_app.h"
#include "support/viewer_process.h"

namespace {

PrivateSessionBus* g_bus = nullptr;

// Before anything in the process talks to a bus or reads settings: both are chosen once.
class DesktopSession : public ::testing::Environment {
public:
    void SetUp() override {
        TestApp();
        g_bus = new PrivateSessionBus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", g_bus->Address().toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(SharedRoot().path() + "/config"));
        QDir().mkpath(SharedRoot().dataFolder());
        SharedRoot().writeFile("data/Glimmora/main.log.on", "");
        CMyLog::Instance().Start(SharedRoot().dataFolder());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
        delete g_bus;
    }
};
const auto* const kSession = ::testing::AddGlobalTestEnvironment(new DesktopSession);

QString Setting(const QString& schema, const QString& key) {
    QProcess gsettings;
    gsettings.start("gsettings", {"get", schema, key});
    gsettings.waitForFinished(kRequestWaitMs);
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

QString Quoted(const QString& text) { return "'" + text + "'"; }

QString LogText() {
    QFile log(SharedRoot().dataFolder() + "main.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

class WallpaperSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(g_bus->Address().isEmpty()) << "dbus-run-session did not start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        RunToEnd("gsettings", {"reset-recursively", "org.gnome.desktop.background"});
        m_picture = SharedRoot().path() + "/pictures/sea view.jpg";
        QDir().mkpath(QFileInfo(m_picture).path());
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(m_picture));
        m_logBefore = LogText().size();
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    }
    void TearDown() override { qunsetenv("XDG_CURRENT_DESKTOP"); }
    // The log lines this test added.
    QString NewLogLines() const { return LogText().mid(m_logBefore); }
    QString Uri() const { return QUrl::fromLocalFile(m_picture).toString(QUrl::FullyEncoded); }

    QString m_picture;
    qsizetype m_logBefore = 0;
};

}  // namespace

TEST_F(WallpaperSession, WithoutAPortalGnomeSettingsNameThePictureBothLightAndDark) {
    ASSERT_TRUE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-uri"), Quoted(Uri()));
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-uri-dark"), Quoted(Uri()));
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-options"), Quoted("scaled"));
    EXPECT_TRUE(Uri().contains("sea%20view.jpg")) << Uri().toStdString();
    EXPECT_TRUE(NewLogLines().contains("[win32_system] WallpaperPortal failed,result:-1")) << NewLogLines().toStdString();
}

TEST_F(WallpaperSession, APortalOnTheBusGetsTheUriAndIsTheOnlyOneTold) {
    PortalRecord record;
    StandInPortal portal(g_bus->Address(), record);
    ASSERT_TRUE(portal.IsServing());
    const QString desktopDefault = Setting("org.gnome.desktop.background", "picture-uri");
    ASSERT_TRUE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
    QMutexLocker hold(&record.lock);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.uri, Uri());
    EXPECT_EQ(record.options.value("show-preview"), QVariant(false));
    EXPECT_EQ(record.options.value("set-on"), QVariant("background"));
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-uri"), desktopDefault)
        << "the desktop's own setting is left to the portal";
    EXPECT_FALSE(NewLogLines().contains("failed")) << NewLogLines().toStdString();
}

TEST_F(WallpaperSession, APortalThatRefusesLeavesItToTheDesktopsOwnSetting) {
    PortalRecord record;
    record.answer = 2;
    StandInPortal portal(g_bus->Address(), record);
    ASSERT_TRUE(portal.IsServing());
    ASSERT_TRUE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-uri"), Quoted(Uri()));
    EXPECT_TRUE(NewLogLines().contains("[win32_system] Response failed,result:2")) << NewLogLines().toStdString();
}

TEST_F(WallpaperSession, WithNeitherPortalNorKnownDesktopNothingIsSetAndEachStepIsLogged) {
    for (const char* desktop : {"", "sway"}) {
        SCOPED_TRACE(desktop);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        const qsizetype before = LogText().size();
        EXPECT_FALSE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
        const QString lines = LogText().mid(before);
        EXPECT_TRUE(lines.contains(QRegularExpression(R"(\[I\]\[ *\d+\]\[win32_system\] WallpaperPortal failed,result:-1\n)")))
            << lines.toStdString();
        EXPECT_TRUE(lines.contains("[win32_system] XDG_CURRENT_DESKTOP failed,result:-1\n")) << lines.toStdString();
        EXPECT_EQ(lines.count('\n'), 2) << lines.toStdString();
    }
    EXPECT_NE(Setting("org.gnome.desktop.background", "picture-uri"), Quoted(Uri()));
}
