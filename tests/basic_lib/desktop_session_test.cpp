// Setting the wallpaper in a desktop session of the test's own (private bus, GSettings in a
// key file): GNOME's settings name the picture when no portal runs; a portal on the bus gets
// the picture's URI and is then the only one told; a portal that refuses leaves it to the
// desktop; with neither, nothing is set and every failing step is logged. The viewer's
// command writes the turned picture with its profile as wallpaper.jpg first, and says so
// when no desktop takes it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QColorSpace>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include "basic_lib/picture_actions.h"
#include "basic_lib/win32_system.h"
#include "decode/current_image_state.h"
#include "decode/exif_fixture.h"
#include "lang/language.h"
#include "mainwnd/main_accelerators.h"
#include "mainwnd/taviseldlg.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/popup_fixture.h"
#include "log/my_log.h"
#include "private_desktop.h"
#include "support/qt_print.h"
#include "support/viewer_process.h"

namespace {

PrivateSessionBus* g_bus = nullptr;

// Before anything in the process talks to a bus or reads settings: both are chosen once.
class DesktopSession : public ::testing::Environment {
public:
    void SetUp() override {
        UseStagedSkins();
        g_bus = new PrivateSessionBus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", g_bus->Address().toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(SharedRoot().path() + "/config"));
        QDir().mkpath(SharedRoot().dataFolder());
        SharedRoot().writeFile("data/Glimmora/main.log.on", "");
        CMyLog::Instance().Start(SharedRoot().dataFolder());
    }
    void TearDown() override {
        // The process's own connection is closed by name before the bus goes, so Qt is not left
        // holding a connection to a bus that has ended.
        QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
        delete g_bus;
    }
};
// googletest takes ownership of the environment, so nothing here deletes it. As a namespace-scope
// initialiser this line registers it before RUN_ALL_TESTS starts.
const auto* const kSession = ::testing::AddGlobalTestEnvironment(new DesktopSession);

// The child inherits the bus address, the key file backend and the config folder set above, so it
// reads the same store as the code under test. Its answer is GVariant text with strings in single
// quotes, which is why expectations go through Quoted. If gsettings cannot start, the result is
// empty.
QString Setting(const QString& schema, const QString& key) {
    QProcess gsettings;
    gsettings.start("gsettings", {"get", schema, key});
    gsettings.waitForFinished(kRequestWaitMs);
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

QString Quoted(const QString& text) { return "'" + text + "'"; }

// A log that cannot be opened reads as empty, so a starting length taken then is 0 and everything
// written later counts as new.
QString LogText() {
    QFile log(SharedRoot().dataFolder() + "main.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

class WallpaperSession : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // bus that is not there.
        ASSERT_FALSE(g_bus->Address().isEmpty()) << "dbus-run-session did not start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        // The key file outlives each test and the picture's path is the same in all of them, so
        // without the reset a value left by an earlier test could satisfy a later check.
        RunToEnd("gsettings", {"reset-recursively", "org.gnome.desktop.background"});
        // The blank in the name shows whether the URI is encoded: it has to arrive as
        // sea%20view.jpg.
        m_picture = SharedRoot().path() + "/pictures/sea view.jpg";
        QDir().mkpath(QFileInfo(m_picture).path());
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(m_picture));
        // Counted in characters of the decoded text, the same unit NewLogLines cuts by.
        m_logBefore = LogText().size();
        // The variable holds a colon-separated list. GNOME stands second here, so comparing the
        // whole value with one name would miss it.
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
    // The same keep-aspect style reaches LXQt as "fit" and Xfce as 4 in the test of their programs
    // below.
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-options"), Quoted("scaled"));
    EXPECT_TRUE(Uri().contains("sea%20view.jpg")) << Uri().toStdString();
    // The call succeeded, yet this line is there: the portal is tried first, and its failure is
    // logged as a step on the way to the settings.
    EXPECT_TRUE(NewLogLines().contains("[win32_system] WallpaperPortal failed,result:-1")) << NewLogLines().toStdString();
}

TEST_F(WallpaperSession, APortalOnTheBusGetsTheUriAndIsTheOnlyOneTold) {
    // Declared before the portal so that it is destroyed after it: the portal's thread writes into
    // this record until its destructor has waited for the thread to end.
    PortalRecord record;
    StandInPortal portal(g_bus->Address(), record);
    ASSERT_TRUE(portal.IsServing());
    const QString desktopDefault = Setting("org.gnome.desktop.background", "picture-uri");
    ASSERT_TRUE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
    // The portal fills these fields on its own thread under this lock. The locker is the last
    // local declared, so it lets go before the portal's destructor waits for that thread.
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
    // Set before the portal starts, so its one Response signal carries 2. The call itself is still
    // answered normally; only the signal tells of the refusal.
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
        // Both rounds log the same two lines, so each needs its own starting point; NewLogLines
        // would still hold the first round's lines in the second.
        const qsizetype before = LogText().size();
        EXPECT_FALSE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
        const QString lines = LogText().mid(before);
        EXPECT_TRUE(lines.contains(QRegularExpression(R"(\[I\]\[ *\d+\]\[win32_system\] WallpaperPortal failed,result:-1\n)")))
            << lines.toStdString();
        EXPECT_TRUE(lines.contains("[win32_system] XDG_CURRENT_DESKTOP failed,result:-1\n")) << lines.toStdString();
        // One line for the portal and one for the unknown desktop: a further attempt that logged
        // anything would raise the count.
        EXPECT_EQ(lines.count('\n'), 2) << lines.toStdString();
    }
    EXPECT_NE(Setting("org.gnome.desktop.background", "picture-uri"), Quoted(Uri()));
}

namespace {

const QColor kTop(200, 30, 30), kBottom(30, 30, 200);

// Stored 60 x 30 with the top colour on the left: orientation 6 shows it 30 x 60, top colour up.
QString TurnedPictureWithProfile(const QString& path) {
    QImage stored(60, 30, QImage::Format_RGB32);
    stored.fill(kBottom);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) stored.setPixelColor(x, y, kTop);
    // This only tags the pixels as Display P3 and converts nothing, so the colour values stay
    // those of kTop and kBottom.
    stored.setColorSpace(QColorSpace::DisplayP3);
    QDir().mkpath(QFileInfo(path).path());
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(stored.save(path, "JPEG", 95));
    // The tag is edited into the finished file: the stored pixels stay 60 x 30, and only the
    // orientation asks for the turn.
    fixture::EditExif(path, [](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", 6); });
    return path;
}

// Closes the message box the code under test shows, whenever it comes up, and keeps its text.
class MessageBoxWatch {
public:
    MessageBoxWatch() {
        // The timer fires only while an event loop runs, so a box that blocks its caller is found
        // from within the box's own loop. The timer is a member, so no tick can reach a watch that
        // is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            CMessageBox* box = FindShown<CMessageBox>();
            if (!box) return;
            // With several labels the last one that has text is kept.
            for (CLabelUI2* label : ChildrenOf<CLabelUI2>(box))
                if (!label->GetText().isEmpty()) m_text = label->GetText();
            m_shown = true;
            box->close();
        });
        m_timer.start(10);
    }
    bool Shown() const { return m_shown; }
    QString Text() const { return m_text; }

private:
    QTimer m_timer;
    bool m_shown = false;
    QString m_text;
};

// The largest difference in one channel. For example (210, 25, 30) against kTop (200, 30, 30)
// differs by 10, 5 and 0, which gives 10.
int Distance(QRgb a, QColor b) {
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

}  // namespace

TEST_F(WallpaperSession, TheCommandWritesTheTurnedPictureWithItsProfileAndGnomeNamesIt) {
    const QString temp = SharedRoot().dataFolder() + "temp/";
    const QString wallpaper = temp + "wallpaper.jpg";
    // A wallpaper of an earlier run is replaced.
    QDir().mkpath(temp);
    // Its 8 x 8 size tells it apart from the 30 x 60 result, so a file that was not replaced fails
    // the size check below.
    QImage earlier(8, 8, QImage::Format_RGB32);
    earlier.fill(Qt::green);
    ASSERT_TRUE(earlier.save(wallpaper));
    // Through the main window's command, as its menu gives it.
    CTaviselDlg window;
    window.show();
    window.OpenPath(TurnedPictureWithProfile(SharedRoot().path() + "/pictures/turned.jpg"));
    ASSERT_TRUE(CCurrentImageState::Instance().GetPicture());
    // Has to exist before the command: a modal box would hold up OnCommand until something closes
    // it.
    MessageBoxWatch message;
    window.OnCommand(main_cmd::kWallpaper);
    EXPECT_FALSE(message.Shown()) << message.Text().toStdString();
    EXPECT_EQ(Setting("org.gnome.desktop.background", "picture-uri"),
              Quoted(QUrl::fromLocalFile(wallpaper).toString(QUrl::FullyEncoded)));
    const QImage written(wallpaper);
    ASSERT_EQ(written.size(), QSize(30, 60));
    // Shown row 12 comes from stored column 12 and row 48 from column 48. Both are 18 rows from
    // the colour edge at row 30, clear of JPEG blur, and 24 leaves room for compression.
    EXPECT_LE(Distance(written.pixel(15, 12), kTop), 24);
    EXPECT_LE(Distance(written.pixel(15, 48), kBottom), 24);
    EXPECT_EQ(written.colorSpace().primaries(), QColorSpace::Primaries::DciP3D65) << "the picture's profile goes with it";
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{"wallpaper.jpg"}) << "nothing half-written is left";
    // The image state is one instance for the whole process, so the picture is not left open for
    // the next test.
    CCurrentImageState::Instance().Close();
}

TEST_F(WallpaperSession, TheCommandSaysSoWhenNoDesktopTakesThePicture) {
    qunsetenv("XDG_CURRENT_DESKTOP");
    const QString expected = GetLanguageText("PRINT_WALLPAPER", "NO_WALLPAPER_DESKTOP");
    // The watch's text is empty as well until a box shows, so an empty expectation would pass with
    // no message at all.
    ASSERT_FALSE(expected.isEmpty()) << "the language file is missing";
    CCurrentImageState::Instance().Open(m_picture);
    ASSERT_TRUE(CCurrentImageState::Instance().GetPicture());
    MessageBoxWatch message;
    basic_lib::SetAsWallpaper(nullptr);
    EXPECT_EQ(message.Text(), expected);
    EXPECT_TRUE(NewLogLines().contains("[win32_system] WallpaperPortal failed,result:-1")) << NewLogLines().toStdString();
    EXPECT_TRUE(NewLogLines().contains("[win32_system] XDG_CURRENT_DESKTOP failed,result:-1"));
    CCurrentImageState::Instance().Close();
}

namespace {

// Stand-ins for the desktops' own programs, first on PATH: each appends its name and its
// arguments, one a line, and an empty line to calls.txt. The Xfce one lists two monitors.
class StandInPrograms {
public:
    StandInPrograms() : m_folder(SharedRoot().path() + "/stand-in-bin") {
        QDir().mkpath(m_folder);
        const QString record = "printf '%s\\n' \"${0##*/}\" \"$@\" >> '" + CallsFile() + "'; echo >> '" + CallsFile() + "'\n";
        // In "-c xfce4-desktop -l" the third argument is -l, so only the listing call prints;
        // calls with -p are just recorded. The list mixes in entries that are no picture, which
        // the code under test has to pass over.
        Write("xfconf-query", record +
                                  "if [ \"$3\" = -l ]; then printf '%s\\n' /backdrop/screen0/monitorHDMI-1/workspace0/last-image "
                                  "/backdrop/screen0/monitorHDMI-1/workspace0/image-style "
                                  "/backdrop/screen0/monitoreDP-1/workspace0/last-image /desktop-icons/style; fi\n");
        Write("pcmanfm-qt", record);
        Write("plasma-apply-wallpaperimage", record);
        QFile::remove(CallsFile());
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_folder) + ":" + m_oldPath);
    }
    ~StandInPrograms() { qputenv("PATH", m_oldPath); }
    QString CallsFile() const { return m_folder + "/calls.txt"; }
    // Each call: the program's name, then its arguments.
    QList<QStringList> Calls() const {
        QFile file(CallsFile());
        QList<QStringList> calls;
        if (!file.open(QIODevice::ReadOnly)) return calls;
        for (const QString& block : QString::fromUtf8(file.readAll()).split("\n\n", Qt::SkipEmptyParts))
            calls << block.split('\n', Qt::SkipEmptyParts);
        return calls;
    }

private:
    void Write(const QString& name, const QString& body) {
        QFile file(m_folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("#!/bin/sh\n" + body).toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString m_folder;
    QByteArray m_oldPath;
};

}  // namespace

TEST_F(WallpaperSession, XfceLxqtAndPlasmaAreToldThroughTheirProgramsWithThePathAsOneArgument) {
    // Quotes, blanks and a dollar: passed as they are, never through a shell.
    const QString path = SharedRoot().path() + "/pictures/it's a \"view\" $HOME.jpg";
    // QFile::copy does not overwrite, so it fails when the target is already there; the second
    // condition accepts that.
    ASSERT_TRUE(QFile::copy(m_picture, path) || QFileInfo::exists(path));
    struct Case {
        const char* desktop;
        QList<QStringList> calls;
        const char* loggedFailure;  // the step that fails on the way, or null
    } cases[] = {
        {"XFCE",
         {{"xfconf-query", "-c", "xfce4-desktop", "-l"},
          {"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "-s", path},
          {"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "-n",
           "-t", "int", "-s", "4"},
          {"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitoreDP-1/workspace0/last-image", "-s", path},
          {"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitoreDP-1/workspace0/image-style", "-n",
           "-t", "int", "-s", "4"}},
         nullptr},
        {"LXQt", {{"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "fit"}}, nullptr},
        // no Plasma shell on this bus: its script fails, its program takes the picture
        {"KDE", {{"plasma-apply-wallpaperimage", path}}, "[win32_system] evaluateScript failed,result:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        // Made anew for each case: the constructor removes the earlier calls.txt, and the
        // destructor puts PATH back.
        StandInPrograms programs;
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        const qsizetype before = LogText().size();
        EXPECT_TRUE(basic_lib::SetWallpaper(path, basic_lib::kWallpaperStyleKeepAspect));
        EXPECT_EQ(programs.Calls(), c.calls);
        // The expected text stops at "result:", so the error code itself is left open.
        if (c.loggedFailure) EXPECT_TRUE(LogText().mid(before).contains(c.loggedFailure)) << LogText().mid(before).toStdString();
    }
}

TEST_F(WallpaperSession, AMissingDesktopProgramIsLoggedAndNothingIsClaimed) {
    // An empty PATH: the desktop is named, but its program is not there.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(SharedRoot().path() + "/no-programs-here"));
    qputenv("XDG_CURRENT_DESKTOP", "LXQt");
    EXPECT_FALSE(basic_lib::SetWallpaper(m_picture, basic_lib::kWallpaperStyleKeepAspect));
    // PATH belongs to the whole process and later tests start gsettings by name. The check above
    // is an EXPECT, so this line is reached even when it fails.
    qputenv("PATH", oldPath);
    EXPECT_TRUE(NewLogLines().contains("[win32_system] pcmanfm-qt failed,result:-1")) << NewLogLines().toStdString();
}
