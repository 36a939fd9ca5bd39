// The settings dialog driven as a user drives it, offscreen: every option and check box changes
// its setting (and, where it must, asks for the picture to be shown again), the number fields
// clamp, the pages switch, the file-type boxes record their choices and tell the tray program,
// and opening the dialog keeps what changed in memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>

#include "ipc/channel_impl.h"
#include "ipc/test_tray_end.h"
#include "ipc/hot_key_value.h"
#include "lang/language.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/dlg_setting2.h"
#include "popup_dialog/setting_texts.h"
#include "popup_fixture.h"

using namespace test_tray_end;

namespace {

// Handling one event can post another, such as a layout request, so the queue is run several
// times. This does not wait for timers or for messages from another thread; the tests use
// PumpUntil for those.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Turns a Qt string into one that gtest can stream into a failure message.
std::string S(const QString& s) { return s.toStdString(); }

// A file that is missing or cannot be opened reads as empty, so a `contains` check on it fails as
// an ordinary expectation.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The dialog shown (not modal, so the test drives it from outside), closed at the end.
struct OpenDialog {
    explicit OpenDialog(int page = setting_page::kGeneral, const QString& record = QString())
        : dialog(page, record) {
        // The window is created and then shown without a modal loop, so the constructor returns
        // and the test can go on. Settling lets the first layout and the posted events run before
        // anything is read or clicked.
        dialog.Create(nullptr, QString(), 0, 0);
        dialog.show();
        Settle();
    }
    // Runs on each way out of the scope, also when an ASSERT returns early, so no dialog is left
    // open for the next test. Tests that check something after closing put this object in an inner
    // block.
    ~OpenDialog() { dialog.Close(0); }
    // Selects the row in the page list, as a user does, while CurrentPage reads the tab layout.
    // Comparing the two therefore also tests that the pages follow the list.
    void ShowPage(int page) {
        dialog.FindControlAs<skin::CListUI>(QStringLiteral("page_list"))->SelectItem(page);
        Settle();
    }
    int CurrentPage() const { return dialog.FindControlAs<skin::CTabLayoutUI>(QStringLiteral("pages"))->GetCurSel(); }
    // Serves options and check boxes alike. The name must exist in the skin, because the control
    // is used without a check.
    bool Selected(const QString& name) const { return dialog.FindControlAs<skin::COptionUI>(name)->IsSelected(); }
    DlgSetting2 dialog;
};

// The settings object, the environment and the hooks set below belong to the whole process.
// Setting values carry over from one test to the next, so a test has to set the fields it relies
// on before it opens the dialog.
class SettingsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The desktop's default programs come from the test's own folders, never the user's.
        const QString root = SharedRoot().path();
        // Default programs are looked up in the user's configuration, the user's data and the
        // system's data. The three variables move these lookups together; leaving one out would
        // let the machine's own entries decide which boxes are selected.
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/share").toUtf8());
        qputenv("XDG_DATA_DIRS", (root + "/system-share").toUtf8());
        QDir().mkpath(root + "/system-share");
        QFile::link("/usr/share/mime", root + "/system-share/mime");  // the machine's MIME types, not its programs
        // The program declares PNG and GIF, but the list written next makes it the default for PNG
        // alone. The file-type test relies on that difference: it expects "png" selected and "gif"
        // not. The Exec line runs `true`, which does nothing.
        SharedRoot().writeFile("share/applications/glimmora.desktop",
                               "[Desktop Entry]\nType=Application\nName=Glimmora\nExec=true %f\n"
                               "MimeType=image/png;image/gif;\n");
        SharedRoot().writeFile("config/mimeapps.list", "[Default Applications]\nimage/png=glimmora.desktop\n");
        UseStagedSkins();
    }
    void SetUp() override {
        // The recorder takes the main window's place, so messages sent to that window end up in
        // `got`.
        skin::SetMainWindow(&mainWindow);
        // The function captures this fixture, which gtest makes anew for each test, so it must not
        // stay registered after the test.
        DlgSetting2::InstanceReceiversRefresher() = [this] { ++refreshes; };
    }
    // Clears the two hooks that point into the fixture before the fixture goes away, and drops the
    // tray channel so that the next test connects afresh. A test's own ServerThread is a local of
    // its body and has ended by now.
    void TearDown() override {
        skin::SetMainWindow(nullptr);
        DlgSetting2::InstanceReceiversRefresher() = nullptr;
        CIPCMessageMgr::Destroy();
    }
    // This end of the tray channel, once the tray's end knows it.
    static void ConnectToTray() {
        // The tray's end must be running already, so a test creates its ServerThread before
        // calling this.
        ASSERT_TRUE(CIPCMessageMgr::Instance().Connect());
        // Connecting alone is not enough: the events are pumped until the channel knows its peer.
        // Impl() is tested first because it can still be null during the wait.
        ASSERT_TRUE(PumpUntil([] { return CIPCMessageMgr::Instance().Channel().Impl() &&
                                          CIPCMessageMgr::Instance().Channel().Impl()->IsPeerKnown(); }));
    }
    static CAppConfig& Config() { return CAppConfig::Instance(); }
    static QString ConfigFile() { return CAppConfig::ConfigPath(); }

    // A member, so each test starts with an empty list of messages.
    MessageRecorderOf<QWidget> mainWindow;
    // Counts the calls of the refresher registered in SetUp, starting from 0 in each test.
    int refreshes = 0;
};

// `before` puts the setting in a state that the click must change, so a click without effect fails
// `after`. `display` is the expected DisplayChanged(), that is, whether the picture has to be
// shown again.
struct ControlCase {
    const char* name;
    int page;
    std::function<void(CAppConfig&)> before;
    std::function<bool(const CAppConfig&)> after;
    bool display;
};

TEST_F(SettingsDialogTest, EveryOptionAndCheckBoxChangesItsSettingAndOnlySomeNeedThePictureAgain) {
    // The wheel rows start from 99 because it is neither 0 nor 1, the values the two options
    // store, so a click on either one is visible. "long_graph" comes twice to test it in both
    // directions. The second number is the page that holds the control.
    const ControlCase cases[] = {
        {"turnpage", 0, [](CAppConfig& c) { c.mouse_wheel_action = 99; c.show_wheel_favorite = true; },
         [](const CAppConfig& c) { return c.mouse_wheel_action == 0 && !c.show_wheel_favorite; }, false},
        // the question about the wheel stays pending when zooming is chosen here
        {"scale", 0, [](CAppConfig& c) { c.mouse_wheel_action = 99; c.show_wheel_favorite = true; },
         [](const CAppConfig& c) { return c.mouse_wheel_action == 1 && c.show_wheel_favorite; }, false},
        {"double", 0, [](CAppConfig& c) { c.double_click_action = true; }, [](const CAppConfig& c) { return !c.double_click_action; }, true},
        {"origin", 0, [](CAppConfig& c) { c.double_click_action = false; }, [](const CAppConfig& c) { return c.double_click_action; }, true},
        {"tencent", 0, [](CAppConfig& c) { c.gps_map_vendor = true; }, [](const CAppConfig& c) { return !c.gps_map_vendor; }, false},
        {"google", 0, [](CAppConfig& c) { c.gps_map_vendor = false; }, [](const CAppConfig& c) { return c.gps_map_vendor; }, false},
        {"loop", 0, [](CAppConfig& c) { c.view_folder_loop = false; }, [](const CAppConfig& c) { return c.view_folder_loop; }, true},
        {"rotate_save", 0, [](CAppConfig& c) { c.rotate_auto_save = true; }, [](const CAppConfig& c) { return !c.rotate_auto_save; }, false},
        {"ignore_icc", 0, [](CAppConfig& c) { c.ignore_embedded_icc = false; }, [](const CAppConfig& c) { return c.ignore_embedded_icc; }, true},
        {"hard_speed_up", 1, [](CAppConfig& c) { c.hardware_zoom = false; }, [](const CAppConfig& c) { return c.hardware_zoom; }, true},
        {"confirm_del", 1, [](CAppConfig& c) { c.show_delete_confirm = true; }, [](const CAppConfig& c) { return !c.show_delete_confirm; }, false},
        {"long_graph", 1, [](CAppConfig& c) { c.long_image_mode = true; }, [](const CAppConfig& c) { return !c.long_image_mode; }, true},
        {"long_graph", 1, [](CAppConfig& c) { c.long_image_mode = false; }, [](const CAppConfig& c) { return c.long_image_mode; }, true},
        {"cls_exit_service", 1, [](CAppConfig& c) { c.completely_exit = false; }, [](const CAppConfig& c) { return c.completely_exit; }, false},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the dialog is opened, because the controls take their state from the
        // settings then; a check box opened in the wrong state would toggle the wrong way.
        c.before(Config());
        // A new dialog for each row, so that DisplayChanged() reports this row's click and not an
        // earlier one.
        OpenDialog open;
        open.ShowPage(c.page);
        ASSERT_TRUE(ClickControl(&open.dialog, QString::fromLatin1(c.name)));
        EXPECT_TRUE(c.after(Config()));
        EXPECT_EQ(open.dialog.DisplayChanged(), c.display);
    }
    // Complete exit is written at once; the others wait for the main window's save.
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("completely_exit=1"));
}

TEST_F(SettingsDialogTest, ControlsShowTheStoredStateAndTheirTranslatedLabelsFit) {
    // The values are mixed on purpose: some controls must come up selected and others not, so a
    // dialog that ignored the settings could not pass.
    Config().mouse_wheel_action = 1;
    Config().show_wheel_favorite = false;
    Config().double_click_action = true;
    Config().view_folder_loop = true;
    Config().show_delete_confirm = false;
    Config().quick_indexes = 0;
    OpenDialog open;
    EXPECT_EQ(open.CurrentPage(), setting_page::kGeneral);
    EXPECT_TRUE(open.Selected("scale"));
    EXPECT_FALSE(open.Selected("turnpage"));
    EXPECT_TRUE(open.Selected("origin"));
    EXPECT_TRUE(open.Selected("loop"));
    EXPECT_FALSE(open.Selected("confirm_del"));
    EXPECT_FALSE(open.Selected("quick_indexes"));
    // Each control is paired with the key of its label in the DLG_SETTING section. The expected
    // text is looked up with that key, so the test is not tied to one language.
    const std::pair<const char*, int> labels[] = {{"roller", 100}, {"turnpage", 101}, {"max_multiple", 109},
                                                  {"hard_speed_up_tip", 11}, {"quick_indexes", 21}, {"routine", 1}};
    for (const auto& [name, key] : labels) {
        const QString expected = GetLanguageText(QStringLiteral("DLG_SETTING"), QString::number(key));
        // Without this, a text missing from the language files could be empty on both sides and
        // the comparison would pass.
        ASSERT_FALSE(expected.isEmpty()) << "the language files are beside the test";
        EXPECT_EQ(open.dialog.FindControl(QString::fromLatin1(name))->GetText(), expected) << name;
    }
    // This label is compared with GetSettingText, unlike the ones above, which come from the
    // language files by key.
    EXPECT_EQ(open.dialog.FindControl(QStringLiteral("shotscreen"))->GetText(), GetSettingText(SettingText::ScreenshotPage));
    for (const QStringList* names : {&DlgSetting2::FittedOptionNames(), &DlgSetting2::FittedCheckNames()})
        for (const QString& name : *names) {
            skin::CControlUI* c = open.dialog.FindControl(name);
            const int text = QFontMetrics(c->GetFontObject()).horizontalAdvance(c->GetText());
            // The fixed width is the text's width in the control's own font, plus the left
            // padding, plus 14: a text of 60 pixels with a padding of 20 gives 94. The actual
            // width is checked as well, because a layout can give a control less room than it asks
            // for.
            EXPECT_EQ(c->GetFixedWidth(), text + c->GetTextPadding().left() + 14) << S(name);
            EXPECT_GE(c->width(), text) << S(name) << " is cut";
        }
}

TEST_F(SettingsDialogTest, SingleInstanceAndQuickIndexesTakeEffectAtOnce) {
    Config().only_one_instance = false;
    Config().quick_indexes = 1;
    OpenDialog open;
    open.ShowPage(setting_page::kHabits);
    ClickControl(&open.dialog, QStringLiteral("only_one_wnd"));
    EXPECT_TRUE(Config().only_one_instance);
    // The refresher runs once per click, whether the option is turned on or off, so the count is 2
    // after the last click of this test.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("only_one_instance=1"));
    // Two clicks bring the setting back to 1, but each is a change of its own and has to send its
    // own message.
    ClickControl(&open.dialog, QStringLiteral("quick_indexes"));
    ClickControl(&open.dialog, QStringLiteral("quick_indexes"));
    // The messages to the main window are posted, so they reach the recorder only when the event
    // queue runs.
    Settle();
    EXPECT_EQ(Config().quick_indexes, 1);
    // Stops the test if the count is wrong, since the next line indexes the list.
    ASSERT_EQ(mainWindow.got.size(), 2);
    EXPECT_EQ(mainWindow.got[0].first, kMsgQuickIndexesChanged);
    ClickControl(&open.dialog, QStringLiteral("only_one_wnd"));
    EXPECT_FALSE(Config().only_one_instance);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(SettingsDialogTest, NumberFieldsClampWhatIsTypedAndLeaveTheTextAsTyped) {
    // Values outside the range go to the nearest end: 40 is stored as 32 and 2 as 4 for the zoom,
    // 150 as 100 for the quality. An empty field stores the default, 8 or 80. The values next to
    // the ends, such as 31, 5, 99 and 1, must pass unchanged.
    const struct {
        const char* field;
        const char* typed;
        int stored;
    } cases[] = {
        {"num_multiple", "40", 32}, {"num_multiple", "2", 4},    {"num_multiple", "", 8},
        {"num_multiple", "31", 31}, {"num_multiple", "5", 5},    {"num_multiple", "99999999999", 32},
        {"edt_quality", "150", 100}, {"edt_quality", "0", 0},   {"edt_quality", "", 80},
        {"edt_quality", "99", 99},  {"edt_quality", "1", 1},
    };
    // One dialog serves all the rows, so each row types over the text that the previous row for
    // that field left behind.
    OpenDialog open;
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        // The field's page is brought up first, so that the field is visible when it gets the
        // focus and the keys.
        open.ShowPage(field == QLatin1String("edt_quality") ? setting_page::kHabits : setting_page::kGeneral);
        QLineEdit* line = open.dialog.FindControlAs<skin::CEditUI>(field)->LineEdit();
        line->setFocus();
        line->selectAll();
        if (*c.typed) QTest::keyClicks(line, QString::fromLatin1(c.typed));
        else QTest::keyClick(line, Qt::Key_Backspace);
        const int stored = field == QLatin1String("edt_quality") ? Config().save_jpeg_quality : Config().max_zoom_ratio;
        EXPECT_EQ(stored, c.stored) << c.field << " \"" << c.typed << "\"";
        // The field holds at most three characters, so "99999999999" leaves "999", which is still
        // clamped to 32. The clamped value is not written back into the field: it goes on showing
        // "40" while 32 is stored.
        EXPECT_EQ(line->text(), QString::fromLatin1(c.typed).left(3)) << "the field keeps what was typed";
    }
}

TEST_F(SettingsDialogTest, HandEditedNumbersShowClampedAndATextWithoutANumberStoresNothing) {
    // Saved first so that the file holds the current values; the replacements below search for
    // exactly these texts.
    Config().Save();
    QByteArray file = ReadFile(ConfigFile());
    file.replace(QByteArray("max_zoom_ratio=") + QByteArray::number(Config().max_zoom_ratio), "max_zoom_ratio=100");
    file.replace(QByteArray("save_jpeg_quality=") + QByteArray::number(Config().save_jpeg_quality), "save_jpeg_quality=abc");
    // writeFile is given a path relative to the shared root, so the root and the slash after it
    // are cut off the full path.
    SharedRoot().writeFile(ConfigFile().mid(SharedRoot().path().size() + 1), file);
    Config().Load();  // as at start
    OpenDialog open;
    // The 100 in the file is shown as 32, the top of the range, and the "abc" below reads as 0.
    EXPECT_EQ(open.dialog.FindControl(QStringLiteral("num_multiple"))->GetText(), QStringLiteral("32"));
    EXPECT_EQ(open.dialog.FindControl(QStringLiteral("edt_quality"))->GetText(), QStringLiteral("0"));
    // 75 differs from both the 0 shown and the default of 80, so a wrong store of either would be
    // noticed.
    Config().save_jpeg_quality = 75;
    auto* quality = open.dialog.FindControlAs<skin::CEditUI>(QStringLiteral("edt_quality"));
    quality->SetText(QStringLiteral("x"));  // what a paste past the digit filter could leave
    // The change is announced by hand, so the handler runs for the text "x". That text has no
    // number, and the setting must stay at 75.
    quality->Notify(QStringLiteral("textchanged"));
    EXPECT_EQ(Config().save_jpeg_quality, 75);
}

TEST_F(SettingsDialogTest, OpeningKeepsWhatChangedInMemorySinceTheLastSave) {
    // The file is saved before the fields are changed, so file and memory now differ. A dialog
    // that loaded the file on opening would bring the old values back.
    Config().Save();
    Config().toolbar_dock = false;  // the toolbar moved to the top
    Config().mouse_wheel_action = 1;  // the wheel question answered
    Config().show_wheel_favorite = false;
    Config().last_position = QStringLiteral("10_20_810_620");
    OpenDialog open;
    EXPECT_FALSE(Config().toolbar_dock);
    EXPECT_EQ(Config().mouse_wheel_action, 1);
    EXPECT_FALSE(Config().show_wheel_favorite);
    EXPECT_EQ(Config().last_position, QStringLiteral("10_20_810_620"));
    EXPECT_TRUE(open.Selected("scale"));
    // The only explicit Save ran before the change, so finding the new value in the file shows
    // that opening the dialog writes what is in memory.
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("toolbar_dock=0"));
}

TEST_F(SettingsDialogTest, PagesFollowTheListAndTheLockScreenRequestStartsOnItsPage) {
    {
        // The inner block closes this dialog before the next one is opened.
        OpenDialog open(setting_page::kLockScreen);
        EXPECT_EQ(open.CurrentPage(), setting_page::kLockScreen);
    }
    OpenDialog open;
    EXPECT_EQ(open.dialog.HotKeyField(), nullptr) << "made when its page is first shown";
    open.ShowPage(setting_page::kScreenshot);
    EXPECT_EQ(open.CurrentPage(), setting_page::kScreenshot);
    ASSERT_NE(open.dialog.HotKeyField(), nullptr);
    EXPECT_TRUE(open.dialog.HotKeyField()->isVisible());
    open.ShowPage(setting_page::kFileTypes);
    // Leaving the page hides the field but does not delete it; HotKeyField() still returns it.
    EXPECT_FALSE(open.dialog.HotKeyField()->isVisible());
    // This is the dialog's own ShowPage, which takes no page and goes to the lock-screen page, not
    // the helper of the same name.
    open.dialog.ShowPage();
    Settle();
    EXPECT_EQ(open.CurrentPage(), setting_page::kLockScreen);
}

TEST_F(SettingsDialogTest, LockScreenChoicesAreWrittenAndSentToTheTrayProgram) {
    ServerThread tray;
    ConnectToTray();
    // Starts from the opposite of what is clicked below, so both clicks are real changes.
    Config().lockscreen_enable = false;
    Config().lockscreen_time = 210;
    OpenDialog open(setting_page::kLockScreen);
    EXPECT_TRUE(open.Selected("lockscreen_no"));
    EXPECT_TRUE(open.Selected("minutes_210"));
    ClickControl(&open.dialog, QStringLiteral("lockscreen_yes"));
    ClickControl(&open.dialog, QStringLiteral("minutes_60"));
    EXPECT_TRUE(Config().lockscreen_enable);
    EXPECT_EQ(Config().lockscreen_time, 60);
    EXPECT_TRUE(Config().lockscreen_user_changed_time);
    const QByteArray file = ReadFile(ConfigFile());
    EXPECT_TRUE(file.contains("enable=1")) << file.constData();
    EXPECT_TRUE(file.contains("time=60"));
    // The tray's end runs on its own thread, so the messages arrive some time after the clicks.
    // The wait ends at two messages or after five seconds.
    ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() >= 2; }, 5s));
    // The messages must arrive in the order of the clicks: first the switch as 1, then the minutes
    // as 60.
    const auto seen = tray.recorder.Seen();
    EXPECT_EQ(seen[0].type, tray_messages::kTypeLockScreen);
    EXPECT_EQ(seen[0].ints, std::vector<int32_t>{1});
    EXPECT_EQ(seen[1].type, tray_messages::kTypeLockScreenMinutes);
    EXPECT_EQ(seen[1].ints, std::vector<int32_t>{60});
}

TEST_F(SettingsDialogTest, FileTypeBoxesShowTheDefaultsRecordChoicesAndTellTheTrayProgram) {
    ServerThread tray;
    ConnectToTray();
    const QString record = SharedRoot().path() + "/user_assoc.ini";
    {
        OpenDialog open(setting_page::kGeneral, record);
        open.ShowPage(setting_page::kFileTypes);
        EXPECT_TRUE(open.Selected("png")) << "the desktop opens PNG files with the viewer";
        EXPECT_FALSE(open.Selected("gif"));
        EXPECT_EQ(open.dialog.FindControl(QStringLiteral("jpg"))->GetText(), QStringLiteral("JPG"));
        ClickControl(&open.dialog, QStringLiteral("jpg"));  // on
        ClickControl(&open.dialog, QStringLiteral("jpg"));  // and off again
        ClickControl(&open.dialog, QStringLiteral("png"));  // off
        // The "jpg" box stands for four endings, jpg, jpeg, jfif and jpe, which are recorded
        // together. Turning it on and off again leaves a recorded 0, not an absent entry. The
        // entries are sorted by name, not by the order of the clicks.
        EXPECT_EQ(open.dialog.Choices().AssociationRecord(),
                  QStringLiteral("|jfif:0||jpe:0||jpeg:0||jpg:0||png:0|"));
        const QByteArray written = ReadFile(record);
        for (const char* line : {"jpg=x", "jpeg=x", "jfif=x", "jpe=x", "png=x"}) EXPECT_TRUE(written.contains(line)) << line;
        // One message per click, three in all: "jpg" on, "jpg" off, "png" off. The four endings of
        // the "jpg" box do not send messages of their own, which is why the third message is
        // already the one for "png".
        ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() >= 3; }, 5s));
        const auto seen = tray.recorder.Seen();
        EXPECT_EQ(seen[0].type, tray_messages::kTypeFileTypeChoice);
        EXPECT_EQ(seen[0].text, "jpg");
        EXPECT_EQ(seen[0].ints, std::vector<int32_t>{1});
        EXPECT_EQ(seen[2].text, "png");
        EXPECT_EQ(seen[2].ints, std::vector<int32_t>{0});

        // "all" sets every box, each telling the tray program of its own change.
        ClickControl(&open.dialog, QStringLiteral("all"));
        for (const QString& name : DlgSetting2::FileTypeNames()) EXPECT_TRUE(open.Selected(name)) << S(name);
        // The 24 new messages come on top of the three above. Both "jpg" and "png" were left off,
        // so "all" changes them too.
        ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() >= 3 + 24; }, 5s));
        // The wait above accepts 27 or more; this checks that no extra message had arrived by
        // then.
        EXPECT_EQ(tray.recorder.Seen().size(), 3u + 24u);
        EXPECT_TRUE(open.dialog.Choices().AssociationRecord().startsWith(QStringLiteral("|bmp:1||cut:1|")));
    }
}

TEST_F(SettingsDialogTest, OpeningAndClosingWithoutChangesRecordsNothing) {
    const QString record = SharedRoot().path() + "/untouched_assoc.ini";
    {
        OpenDialog open(setting_page::kFileTypes, record);
        // Selecting the page that is already open must not count as a choice either.
        open.ShowPage(setting_page::kFileTypes);
        EXPECT_TRUE(open.dialog.Choices().IsEmpty());
    }
    // Checked after the inner block, so that a write made on closing would be caught as well.
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(SettingsDialogTest, TheHotKeyComesFromTheFileGoesToTheTrayProgramAndIsNeverWrittenByTheDialog) {
    ServerThread tray;
    ConnectToTray();
    // Makes sure there is a complete file to append the hot key to.
    Config().Save();
    QByteArray file = ReadFile(ConfigFile());
    file += "\n[Default]\nsniptool_hotkey=1604\n";  // Ctrl + Alt + D
    SharedRoot().writeFile(ConfigFile().mid(SharedRoot().path().size() + 1), file);
    // The settings are not loaded again after the file was changed, so the dialog has to read the
    // hot key from the file itself.
    OpenDialog open;
    EXPECT_EQ(open.dialog.HotKey(), 1604);
    EXPECT_EQ(open.dialog.HotKeyText(), CHotctrlPaint::FormatHotkey(1604));
    open.ShowPage(setting_page::kScreenshot);
    CHotctrlPaint* field = open.dialog.HotKeyField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->ShownText(), CHotctrlPaint::FormatHotkey(1604));

    // Pressing F on the field gives Ctrl + Alt + F; the capture ends with Enter.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_F);
    QTest::keyClick(field, Qt::Key_Return);
    // The low byte is the key and the next byte holds the modifiers. The 1604 above is built the
    // same way: 6 x 256 + 68, where 68 is 'D'.
    EXPECT_EQ(open.dialog.HotKey(), 'F' | ((hot_key::kCtrl | hot_key::kAlt) << 8));
    ClickControl(&open.dialog, QStringLiteral("reset"));
    // Reset gives 4 x 256 + 68, again the D key but with other modifiers. The dialog and the field
    // must both show it.
    EXPECT_EQ(open.dialog.HotKey(), 1092);
    EXPECT_EQ(field->GetHotKey(), 1092);
    // Two messages are expected, one for the captured key and one for the reset; merely opening
    // the dialog with 1604 sends none.
    ASSERT_TRUE(PumpUntil([&] { return tray.recorder.Seen().size() >= 2; }, 5s));
    const auto seen = tray.recorder.Seen();
    EXPECT_EQ(seen[0].type, tray_messages::kTypeHotKey);
    EXPECT_EQ(seen[0].ints, std::vector<int32_t>{'F' | ((hot_key::kCtrl | hot_key::kAlt) << 8)});
    EXPECT_EQ(seen[1].ints, std::vector<int32_t>{1092});
    // The file still holds the first value after two changes, so the dialog passes a new hot key
    // on without storing it.
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("sniptool_hotkey=1604")) << "the tray program stores it";
}

TEST_F(SettingsDialogTest, TheDefaultAppsButtonOpensTheDesktopsPageAndIsHiddenWithoutOne) {
    {
        // Set before the dialog is constructed, so the button's visibility is settled for this
        // desktop.
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        OpenDialog open(setting_page::kFileTypes);
        EXPECT_FALSE(open.dialog.FindControl(QStringLiteral("sys_panel"))->IsVisible());
    }
    const QString bin = SharedRoot().path() + "/bin";
    const QString started = SharedRoot().path() + "/control-center-args.txt";
    const QString script = SharedRoot().writeFile(
        "bin/gnome-control-center", ("#!/bin/sh\nprintf '%s' \"$*\" > '" + started + ".part'\nmv '" + started +
                                     ".part' '" + started + "'\n").toUtf8());
    // The script is written as a plain file and needs the owner's execute bit before it can be
    // started by name.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The script's folder goes in front, so it is found before a real program of the same name;
    // the old entries stay because the script uses `mv`.
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    {
        OpenDialog open(setting_page::kFileTypes);
        open.ShowPage(setting_page::kFileTypes);
        EXPECT_TRUE(open.dialog.FindControl(QStringLiteral("sys_panel"))->IsVisible());
        EXPECT_EQ(open.dialog.FindControl(QStringLiteral("sys_panel"))->GetText(),
                  GetLanguageText(QStringLiteral("DLG_SETTING"), QStringLiteral("115")));
        ClickControl(&open.dialog, QStringLiteral("sys_panel"));
        EXPECT_TRUE(PumpUntil([&] { return QFile::exists(started); }, 5s));
        // The program must be started with this single argument and nothing else.
        EXPECT_EQ(ReadFile(started), QByteArray("default-apps"));
    }
    // Put back after the block has closed the dialog, because the environment is shared with the
    // tests that run later in this process.
    qputenv("PATH", oldPath);
    qunsetenv("XDG_CURRENT_DESKTOP");
}

}  // namespace
