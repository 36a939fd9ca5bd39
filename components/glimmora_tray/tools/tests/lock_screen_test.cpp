// The lock-screen slideshow against a private GSettings store (the keyfile back end in a
// temporary XDG_CONFIG_HOME, the installed org.gnome.desktop.screensaver schema): the picture
// changes every interval (an interval minute of a few milliseconds here), in name order, through
// copies in the data folder; read back by the gsettings program, as the desktop would read it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "lock_screen_rotator.h"
#include "support/event_pump.h"
#include "support/temp_root.h"
#include "support/wait_limits.h"

namespace {

using tray_tools::LockScreenRotator;
using namespace std::chrono_literals;

class LockScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_config = std::make_unique<QTemporaryDir>();
        // Before GLib reads them: its folders and back end are fixed on first use.
        qputenv("XDG_CONFIG_HOME", s_config->path().toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        static int argc = 1;
        static char name[] = "lock_screen_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // The setting as another program sees it: the file path it names, empty for none.
    static QString PictureSetting() {
        QProcess gsettings;
        gsettings.start("gsettings", {"get", "org.gnome.desktop.screensaver", "picture-uri"});
        if (!gsettings.waitForFinished(kRequestWaitMs) || gsettings.exitCode() != 0) return "(unreadable)";
        QString uri = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
        uri = uri.mid(1, uri.size() - 2);  // the value is quoted
        return QUrl(uri).toLocalFile();
    }

    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString WritePicture(const QString& name, const QByteArray& content) {
        return m_root.writeFile("pictures/" + name, content);
    }
    QString Folder() const { return m_root.path() + "/pictures"; }

    static std::unique_ptr<QTemporaryDir> s_config;
    TempRoot m_root;
};
std::unique_ptr<QTemporaryDir> LockScreen::s_config;

TEST_F(LockScreen, PicturesFollowEachOtherEveryIntervalThroughCopies) {
    // Natural name order: a, b9, b10; a text file is no picture.
    const QString a = WritePicture("a.png", "picture a");
    const QString b9 = WritePicture("b9.jpg", "picture b9");
    const QString b10 = WritePicture("b10.png", "picture b10");
    WritePicture("notes.txt", "not a picture");

    LockScreenRotator rotator(nullptr, 5ms);
    rotator.SetFolder(Folder());
    rotator.SetIntervalMinutes(4);
    QSignalSpy set(&rotator, &LockScreenRotator::PictureSet);
    rotator.SetEnabled(true);
    ASSERT_EQ(set.size(), 1) << "the first picture is set at once";
    EXPECT_EQ(PictureSetting(), set.at(0).first().toString());

    const QString expected[] = {a, b9, b10, a};
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(PumpUntil([&] { return set.size() > turn; }, kReactionWaitMs));
        const QString copy = set.at(turn).first().toString();
        EXPECT_TRUE(copy.startsWith(m_root.dataFolder() + "lockscreen/")) << copy.toStdString();
        EXPECT_NE(copy, expected[turn]);
        EXPECT_EQ(Bytes(copy), Bytes(expected[turn]));
    }
    // The copy the setting names is never overwritten by the next one.
    EXPECT_NE(set.at(1).first().toString(), set.at(2).first().toString());

    // Off: no more changes, and the lock screen keeps its picture.
    rotator.SetEnabled(false);
    const QString kept = PictureSetting();
    EXPECT_EQ(kept, set.last().first().toString());
    const int count = set.size();
    PumpUntil([] { return false; }, 100);  // twenty intervals
    EXPECT_EQ(set.size(), count);
    EXPECT_EQ(PictureSetting(), kept);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(LockScreen, AnEmptyFolderChangesNothing) {
    QDir().mkpath(Folder());
    LockScreenRotator rotator(nullptr, 1ms);
    rotator.SetFolder(Folder());
    const QString before = PictureSetting();
    EXPECT_TRUE(rotator.ShowNext().isEmpty());
    EXPECT_EQ(PictureSetting(), before);
    // A picture that appears later is taken at the next turn.
    const QString picture = WritePicture("later.png", "later");
    const QString copy = rotator.ShowNext();
    EXPECT_EQ(Bytes(copy), Bytes(picture));
    EXPECT_EQ(PictureSetting(), copy);
}

TEST_F(LockScreen, ARestartedSlideshowNeverWritesTheCopyInUse) {
    WritePicture("one.png", "picture one");
    WritePicture("two.png", "picture two");
    QString inUse;
    {
        LockScreenRotator before(nullptr, 1ms);
        before.SetFolder(Folder());
        inUse = before.ShowNext();
    }
    ASSERT_FALSE(inUse.isEmpty());
    const QByteArray shown = Bytes(inUse);
    // A new tray starts again from the first picture, into the other copy.
    LockScreenRotator after(nullptr, 1ms);
    after.SetFolder(Folder());
    const QString next = after.ShowNext();
    EXPECT_NE(next, inUse);
    EXPECT_EQ(Bytes(next), "picture one");
    EXPECT_EQ(PictureSetting(), next);
    EXPECT_EQ(Bytes(inUse), shown) << "the copy the desktop named stays whole until the setting has moved on";
}

TEST_F(LockScreen, IntervalsAreClamped) {
    struct Case {
        int given;
        int kept;
    };
    const Case cases[] = {{0, 210}, {-5, 210}, {1, 1}, {210, 210}, {35791, 35791}, {40000, 35791}, {INT_MAX, 35791}};
    LockScreenRotator rotator;
    for (const Case& c : cases) {
        rotator.SetIntervalMinutes(c.given);
        EXPECT_EQ(rotator.IntervalMinutes(), c.kept) << c.given;
    }
}

TEST_F(LockScreen, TheFolderSettingTakesOnlyAnAbsolutePath) {
    struct Case {
        const char* what;
        QByteArray file;
        QString folder;
    };
    const Case cases[] = {
        {"absolute", "[lockscreen]\npicture_folder=/srv/pictures/../walls/\n", "/srv/walls"},
        {"relative", "[lockscreen]\npicture_folder=walls\n", ""},
        {"missing", "[lockscreen]\nenable=1\n", ""},
        {"empty", "[lockscreen]\npicture_folder=\n", ""},
    };
    for (const Case& c : cases) {
        const QString config = m_root.writeFile("config.ini", c.file);
        EXPECT_EQ(tray_tools::LockScreenFolderSetting(config), c.folder) << c.what;
    }
}

}  // namespace
