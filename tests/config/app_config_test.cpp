/*
 * Checks how CAppConfig turns config.ini into settings and writes them back. Most tests put a
 * config.ini into a fresh TempRoot, load it with LoadWith, and then look at the fields or, after
 * Save, at the raw text through Stored. The TempRoot has to exist before the configuration is
 * created, as ConfigPath leads into its data folder. Further tests cover the map link, the snip
 * hotkey and the placing of a window from last_position.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QWidget>

#include "app_config.h"
#include "platform/system/profile_file.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

namespace {

// The file is written before the object is created, since loading happens during creation. The
// caller keeps the TempRoot, so that later saves and reads still find the folder.
std::unique_ptr<CAppConfig> LoadWith(TempRoot& root, const QByteArray& ini) {
    root.writeFile("data/Glimmora/config.ini", ini);
    return CAppConfig::CreateForTest();
}

// The default "<absent>" tells a key that is missing from one that is stored empty.
QString Stored(const QString& section, const QString& key) {
    return platform::GetProfileString(section, key, "<absent>", 256, CAppConfig::ConfigPath());
}

}  // namespace

TEST(AppConfig, MissingFileGivesEveryDefault) {
    TempRoot root;
    auto c = CAppConfig::CreateForTest();
    EXPECT_EQ(c->max_zoom_ratio, 8);
    EXPECT_EQ(c->view_margin, 24);
    EXPECT_EQ(c->canvas_back_color, QColor(39, 39, 39));
    EXPECT_TRUE(c->toolbar_dock);
    EXPECT_TRUE(c->show_delete_confirm);
    EXPECT_EQ(c->mouse_wheel_action, 99);
    EXPECT_TRUE(c->show_wheel_favorite);
    EXPECT_EQ(c->save_jpeg_quality, 80);
    EXPECT_TRUE(c->preload_enable);
    EXPECT_TRUE(c->default_viewer_start_tip);
    EXPECT_FALSE(c->only_one_instance);
    EXPECT_FALSE(c->lockscreen_enable);
    EXPECT_EQ(c->lockscreen_time, 210);
    EXPECT_EQ(c->lockscreen_default_opt_time, 210);
    EXPECT_EQ(c->canvas_brush.color(), QColor(39, 39, 39));
}

TEST(AppConfig, ReadingRulesClampAndNormaliseValues) {
    struct Case { const char* ini; int zoom; int margin; int quality; int wheel; };
    // The zoom ratio is held within 4 to 32, the margin at 0 or more and the quality within 0 to
    // 100. Leading blanks and a plus sign are accepted and reading stops at the first non-digit,
    // so "  17abc" is 17. "abc" gives quality 0, whereas the missing key in the last case gives
    // the default 80. A margin too large for 64 bits ends at 0.
    const Case cases[] = {
        {"max_zoom_ratio=2\nview_margin=-5\nsave_jpeg_quality=150", 4, 0, 100},
        {"max_zoom_ratio=100\nview_margin=64\nsave_jpeg_quality=-1", 32, 64, 0},
        {"max_zoom_ratio=  17abc\nview_margin=+9\nsave_jpeg_quality=abc", 17, 9, 0},
        // Low 32 bits of the 64-bit number, then the clamp: 4294967306 is 10 in 32 bits.
        {"max_zoom_ratio=4294967306\nview_margin=99999999999999999999", 10, 0, 80},
    };
    for (const Case& c : cases) {
        TempRoot root;
        auto cfg = LoadWith(root, QByteArray("[app]\n") + c.ini + "\n");
        EXPECT_EQ(cfg->max_zoom_ratio, c.zoom) << c.ini;
        EXPECT_EQ(cfg->view_margin, c.margin) << c.ini;
        EXPECT_EQ(cfg->save_jpeg_quality, c.quality) << c.ini;
    }
}

TEST(AppConfig, WheelActionRules) {
    struct Case { const char* ini; int expected; };
    // show_wheel_favorite=1 forces 99 whatever action is stored. With 0, a stored 99 and a stored
    // 0 stay as they are, and other numbers such as 5 become 1.
    const Case cases[] = {
        {"mouse_wheel_action=99\nshow_wheel_favorite=0", 99},
        {"mouse_wheel_action=5\nshow_wheel_favorite=0", 1},
        {"mouse_wheel_action=0\nshow_wheel_favorite=0", 0},
        {"mouse_wheel_action=1\nshow_wheel_favorite=1", 99},
        {"mouse_wheel_action=4294967395\nshow_wheel_favorite=0", 1},  // 99 only when the whole number is 99
    };
    for (const Case& c : cases) {
        TempRoot root;
        EXPECT_EQ(LoadWith(root, QByteArray("[app]\n") + c.ini + "\n")->mouse_wheel_action, c.expected) << c.ini;
    }
}

TEST(AppConfig, CanvasColourNeedsExactlyThreeParts) {
    struct Case { const char* value; QColor expected; };
    // Too few or too many parts discard the whole value for the default colour; no part is kept.
    // With three parts each wraps by itself: 256 gives 0, 257 gives 1 and -1 gives 255.
    const Case cases[] = {
        {"10,20,30", QColor(10, 20, 30)},
        {"10,20", QColor(39, 39, 39)},
        {"1,2,3,4", QColor(39, 39, 39)},
        {"256,257,-1", QColor(0, 1, 255)},  // low 8 bits of each part
    };
    for (const Case& c : cases) {
        TempRoot root;
        EXPECT_EQ(LoadWith(root, QByteArray("[app]\ncanvas_back_color=") + c.value + "\n")->canvas_back_color,
                  c.expected) << c.value;
    }
}

TEST(AppConfig, LockscreenEnableIsOnOnlyForExactlyOne) {
    // 2 is the telling case: a nonzero number other than 1 does not switch the lock screen on.
    for (auto [value, expected] : {std::pair{"1", true}, std::pair{"2", false}, std::pair{"0", false}}) {
        TempRoot root;
        EXPECT_EQ(LoadWith(root, QByteArray("[lockscreen]\nenable=") + value + "\n")->lockscreen_enable, expected);
    }
}

TEST(AppConfig, SaveWritesNoLockscreenSectionWhenNobodyChangedIt) {
    TempRoot root;
    auto c = LoadWith(root, "[lockscreen]\nenable=0\ntime=210\n[app]\nmax_zoom_ratio=2\n");
    c->Save();
    QFile f(CAppConfig::ConfigPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("user_changed_setting"));
    // Save writes the value in memory, not the text that was read: the stored 2 became 4 on
    // loading. Keys missing from the file, such as preload_thread, are written with their
    // defaults.
    EXPECT_EQ(Stored("app", "max_zoom_ratio"), "4");
    EXPECT_EQ(Stored("app", "preload_thread"), "3");

    // 300 differs from the loaded 210, and this alone makes the next Save write the section
    // together with its user_changed_setting mark.
    c->lockscreen_time = 300;
    c->Save();
    EXPECT_EQ(Stored("lockscreen", "time"), "300");
    EXPECT_EQ(Stored("lockscreen", "user_changed_setting"), "1");
}

TEST(AppConfig, SaveWritesTheLockscreenSectionWhenTheUserChangedItBefore) {
    TempRoot root;
    // Nothing changes after loading here; the stored mark is enough to have the section written,
    // filled with defaults.
    auto c = LoadWith(root, "[lockscreen]\nuser_changed_setting=1\n");
    c->Save();
    EXPECT_EQ(Stored("lockscreen", "enable"), "0");
    EXPECT_EQ(Stored("lockscreen", "default_opt_time"), "210");
}

TEST(AppConfig, SaveThenLoadRoundTripsEveryStoredValue) {
    TempRoot root;
    auto c = CAppConfig::CreateForTest();
    c->max_zoom_ratio = 12;
    c->view_margin = 5;
    c->canvas_back_color = QColor(1, 2, 3);
    // The wheel action 1 comes back only because the favourite flag is off; with the flag on,
    // loading would turn it into 99. The zoom and margin values lie inside their limits, so
    // loading does not alter them either.
    c->show_wheel_favorite = false;
    c->mouse_wheel_action = 1;
    c->only_one_instance = true;
    c->last_position = "10_20_1000_800";
    c->Save();
    // A second object reads the file afresh, so the values below come from disk and not from c.
    auto d = CAppConfig::CreateForTest();
    EXPECT_EQ(d->max_zoom_ratio, 12);
    EXPECT_EQ(d->view_margin, 5);
    EXPECT_EQ(d->canvas_back_color, QColor(1, 2, 3));
    EXPECT_EQ(d->mouse_wheel_action, 1);
    EXPECT_TRUE(d->only_one_instance);
    EXPECT_EQ(d->last_position, "10_20_1000_800");
}

// A config.ini linked in from a dotfiles folder: saving updates the file there, and the link
// in the data folder stays a link.
TEST(AppConfig, SaveWritesThroughAConfigFileThatIsASymbolicLink) {
    TempRoot root;
    const QString kept = root.writeFile("dotfiles/glimmora.ini", "; tracked\n[app]\nmax_zoom_ratio=12\n");
    // The data folder must exist before a link can be made in it. The link's relative target
    // counts from that folder: two levels up from data/Glimmora is the root that holds dotfiles.
    QDir().mkpath(root.dataFolder());
    ASSERT_EQ(CAppConfig::ConfigPath(), root.dataFolder() + "config.ini");
    ASSERT_TRUE(QFile::link("../../dotfiles/glimmora.ini", CAppConfig::ConfigPath()));
    auto c = CAppConfig::CreateForTest();
    EXPECT_EQ(c->max_zoom_ratio, 12);
    c->view_margin = 5;
    c->Save();
    EXPECT_TRUE(QFileInfo(CAppConfig::ConfigPath()).isSymLink());
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The user's comment and existing lines stay at the top in their order; keys that were not
    // there are added after them.
    EXPECT_TRUE(text.startsWith("; tracked\n[app]\nmax_zoom_ratio=12\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nview_margin=5\n")) << text.constData();
    EXPECT_EQ(CAppConfig::CreateForTest()->view_margin, 5);
}

TEST(AppConfig, LanguageFileNotPresentIsReplacedByTheOneInUse) {
    // A missing file, a path leading upwards, an absolute path and a name without the ini ending
    // all fall back the same way, and Save then stores the replacement.
    for (const char* id : {"de-missing.ini", "../x.ini", "/etc/passwd.ini", "not-an-ini-name"}) {
        TempRoot root;
        auto c = LoadWith(root, QByteArray("[app]\nlanguage_id=") + id + "\n");
        EXPECT_EQ(c->language_id, "en.ini") << id;
        c->Save();
        EXPECT_EQ(Stored("app", "language_id"), "en.ini");
    }
}

TEST(AppConfig, ReloadWheelSettingsRereadsOnlyTheWheelKeys) {
    TempRoot root;
    auto c = LoadWith(root, "[app]\nshow_wheel_favorite=1\n");
    ASSERT_EQ(c->mouse_wheel_action, 99);
    // The 20 exists only in memory and the file gets 5 below, so a full reload would show up as 5.
    c->max_zoom_ratio = 20;
    platform::WriteProfileString("app", "show_wheel_favorite", "0", CAppConfig::ConfigPath());
    platform::WriteProfileString("app", "mouse_wheel_action", "0", CAppConfig::ConfigPath());
    platform::WriteProfileString("app", "max_zoom_ratio", "5", CAppConfig::ConfigPath());
    c->ReloadWheelSettings();
    // The 0 also proves that the favourite flag was reread: had it stayed on, the action would
    // still be 99.
    EXPECT_EQ(c->mouse_wheel_action, 0);
    EXPECT_FALSE(c->show_wheel_favorite);
    EXPECT_EQ(c->max_zoom_ratio, 20);
}

TEST(AppConfig, SnipHotkeyIsZeroWhenMissingOrEmpty) {
    TempRoot root;
    auto c = LoadWith(root, "[Default]\nsniptool_hotkey=1601\n");
    EXPECT_EQ(c->ReadSnipHotkey(), 1601);
    // The same object answers differently after this write, so the hotkey is read from the file at
    // each call and not kept from loading.
    root.writeFile("data/Glimmora/config.ini", "[Default]\nsniptool_hotkey=\n");
    EXPECT_EQ(c->ReadSnipHotkey(), 0);
}

TEST(AppConfig, MapLinkEncodesTheCoordinateText) {
    TempRoot root;
    auto c = CAppConfig::CreateForTest();
    c->gps_map_vendor = false;
    // The comma, ampersand and equals sign are percent-encoded, so the text stays one coordinate
    // value and cannot add a parameter of its own to the link.
    const QString link = c->MapLinkFor("31.2,121.4&evil=1");
    EXPECT_TRUE(link.endsWith("/uri/v1/marker?marker=coord:31.2%2C121.4%26evil%3D1;title:Here&coord_type=1&referer=VaraZevoz"))
        << link.toStdString();
    c->gps_map_vendor = true;
    c->map_host_1 = "maps.example.test";
    EXPECT_TRUE(c->MapLinkFor("1,2").startsWith("https://maps.example.test/marker?location=1%2C2&title=Here"));
}

TEST(AppConfig, DamagedBinaryFileLoadsDefaults) {
    TempRoot root;
    QByteArray junk;
    // 131 is odd, so the bytes run through all 256 values, zero included, before they repeat; the
    // junk is the same on each run.
    for (int i = 0; i < 50000; ++i) junk.append(char((i * 131 + 7) % 256));
    auto c = LoadWith(root, junk);
    EXPECT_EQ(c->max_zoom_ratio, 8);
    EXPECT_EQ(c->view_margin, 24);
}

TEST(AppConfig, RestorePositionFitsTheRectangleOrMaximises) {
    TempRoot root;
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    // A QWidget needs a living QApplication, so app is declared before w and destroyed after it.
    // QApplication keeps a reference to argc, which therefore has to outlive it too.
    QApplication app(argc, argv);
    auto c = CAppConfig::CreateForTest();
    QWidget w;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();

    c->last_position.clear();
    c->RestorePosition(&w);
    // With no stored position the window is inset by a sixth of the width and a tenth of the
    // height on each side. The text holds left, top, right and bottom, the last two exclusive,
    // hence the + 1 on QRect's inclusive edges. A 1200 by 800 area at 0,0 gives 200_80_1000_720.
    const int dx = work.width() / 6, dy = work.height() / 10;
    EXPECT_EQ(c->last_position, QStringLiteral("%1_%2_%3_%4").arg(work.left() + dx).arg(work.top() + dy)
                                    .arg(work.right() + 1 - dx).arg(work.bottom() + 1 - dy));

    // This rectangle is 800 by 600 and hangs over the right edge. It is moved left until it ends
    // at the edge, and its size is kept.
    c->last_position = QStringLiteral("%1_10_%2_610").arg(work.right() - 100).arg(work.right() + 700);
    c->RestorePosition(&w);
    EXPECT_EQ(w.geometry(), QRect(work.right() + 1 - 800, 10, 800, 600));

    // -50 to 750 and -20 to 580 again make 800 by 600, moved right and down this time. The
    // expected 0,0 takes the work area to begin there.
    c->last_position = "-50_-20_750_580";
    c->RestorePosition(&w);
    EXPECT_EQ(w.geometry(), QRect(0, 0, 800, 600));

    // A rectangle of 699 by 800 is not placed like the 800 by 600 ones above; the window is
    // maximised instead.
    c->last_position = "0_0_699_800";
    c->RestorePosition(&w);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

TEST(AppConfig, AMapServiceNobodyChoseFollowsTheLanguage) {
    struct Case {
        const char* ini;
        // Without a stored gps_map_vendor the two Chinese files give false and the others tried
        // give true. A stored value wins over the language in both directions.
        bool vendor;
    } cases[] = {
        {"[app]\nlanguage_id=cn_simp.ini\n", false},
        {"[app]\nlanguage_id=cn_trad.ini\n", false},
        {"[app]\nlanguage_id=en.ini\n", true},
        {"[app]\nlanguage_id=de.ini\n", true},
        {"[app]\nlanguage_id=en.ini\ngps_map_vendor=0\n", false},
        {"[app]\nlanguage_id=cn_simp.ini\ngps_map_vendor=1\n", true},
    };
    for (const Case& c : cases) {
        TempRoot root;
        EXPECT_EQ(LoadWith(root, c.ini)->gps_map_vendor, c.vendor) << c.ini;
    }
}
