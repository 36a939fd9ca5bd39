// The toolbar window: which buttons a picture enables, the actual-size button's two faces,
// clicks posted to the main window, the information and enhancement windows' buttons.
#include "toolbar_fixture.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "folder/current_folder_image.h"
#include "platform/skin/skin_common.h"
#include "toolbar/wnd_main_toolbar.h"
#include "view_render/animation_webp_writer.h"

using namespace wnd_main_toolbar;

namespace {

// Sends the toolbar the events, clicks and close reports it would get in the program, then reads
// back enabled buttons, faces, tooltips, posted commands and settings. Picture and zoom changes
// arrive through SendUIEvent and are checked straight after it, while commands and the enhancement
// window's report are queued and need a Flush. Fake information and enhancement windows come from
// factories and write their calls to a log owned by the test. The settings and the current image
// are process-wide, so the fixture resets what the tests change. The order of this list is also
// the order in which Enabled() reports ids.
const int kAllButtons[] = {20000, 20001, 20002, 20003, 20004, 20005, 20006,
                           20007, 20008, 20009, 20010, 20011, 20014};

// Two frames of one pixel each: the smallest animated GIF.
QByteArray TwoFrameGif() {
    const unsigned char header[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                    0xFF, 0xFF, 0xFF, 0, 0, 0};
    const unsigned char frame[] = {0x21, 0xF9, 4, 0, 10, 0, 0, 0,               // 0.1 s
                                   0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,              // 1 x 1 at 0, 0
                                   2, 2, 0x44, 0x01, 0};                         // pixel 0
    QByteArray gif(reinterpret_cast<const char*>(header), sizeof header);
    // The same frame goes in twice: the buttons depend on there being more than one frame, not on
    // the frames differing.
    gif.append(reinterpret_cast<const char*>(frame), sizeof frame);
    gif.append(reinterpret_cast<const char*>(frame), sizeof frame);
    gif.append(';');
    return gif;
}

// Delivers the event synchronously, so the widget has handled it on return; only what the widget
// posts in response is still waiting.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Moves to the point before pressing, as a real pointer would. The release carries no held
// buttons, because Qt reports the state after the event.
void ClickAt(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Logs the top left corner of each rectangle it is given, and its own deletion. It keeps a bare
// pointer to the log, so the window must be closed before the test's local log goes out of scope.
class FakeInfoWindow : public IInfoWindow {
public:
    explicit FakeInfoWindow(std::vector<QString>* log) : m_log(log) {}
    ~FakeInfoWindow() override { m_log->push_back("deleted"); }
    void CreateAt(const QRect& r) override { m_log->push_back(QStringLiteral("create %1,%2").arg(r.x()).arg(r.y())); }
    void MoveAt(const QRect& r) override { m_log->push_back(QStringLiteral("move %1,%2").arg(r.x()).arg(r.y())); }

private:
    std::vector<QString>* m_log;
};

// Works like the fake information window, with one call to show it. The toolbar decides when it
// dies; the "deleted" entry makes that moment visible in the log.
class FakeEnhanceWindow : public IEnhanceWindow {
public:
    explicit FakeEnhanceWindow(std::vector<QString>* log) : m_log(log) {}
    ~FakeEnhanceWindow() override { m_log->push_back("deleted"); }
    void ShowAt(const QRect& r) override { m_log->push_back(QStringLiteral("show %1,%2").arg(r.x()).arg(r.y())); }

private:
    std::vector<QString>* m_log;
};

// Holds a 600 by 60 toolbar at y 100 of a recording main window, with the test language in place
// before the tooltips are read. No window factory is set by default, so a test that wants an
// information or enhancement window installs its own.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        m_language = std::make_unique<TestLanguage>();
        CAppConfig::Instance().current_effect = 0;
        m_mainWindow = std::make_unique<RecordingMainWindow>();
        m_mainWindow->resize(800, 200);
        m_toolbar = new WndMainToolbar;
        m_toolbar->Create(m_mainWindow.get(), CWidgetRect(0, 100, 600, 160));
        m_mainWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_mainWindow.get()));
    }
    void TearDown() override {
        // The main window takes the toolbar with it, so the toolbar is gone before the factories
        // and the current image are reset.
        m_mainWindow.reset();
        SetInfoWindowFactory(nullptr);
        SetEnhanceWindowFactory(nullptr);
        CCurrentImageState::Instance().Close();
        CCurrentImageState::Instance().Open(QString());
        CAppConfig::Instance().current_effect = 0;
    }

    QString WritePng(const QString& name) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // The file object is destroyed on return, which flushes and closes it, so the bytes are on
    // disk before the caller opens the path.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Returns ids in the order of kAllButtons; expected lists have to use that order, since
    // vectors compare element by element.
    std::vector<int> Enabled() const {
        std::vector<int> ids;
        for (int id : kAllButtons)
            if (m_toolbar->FindItem(id)->IsEnabled()) ids.push_back(id);
        return ids;
    }
    CToolbarButton* Button(int id) const { return m_toolbar->FindButton(id); }
    // Plays the part of the enhancement window reporting its choice, 0 meaning none, and lets the
    // toolbar handle it before returning.
    void PostEnhanceClosed(int choice) {
        skin::PostWindowMessage(m_toolbar, kMsgEnhanceClosed, choice, 0);
        Flush();
    }

    std::unique_ptr<TestLanguage> m_language;
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingMainWindow> m_mainWindow;
    // Valid only between SetUp and TearDown, because it dereferences the pointer that TearDown
    // resets.
    RecordingMainWindow& m_main() { return *m_mainWindow; }
    WndMainToolbar* m_toolbar = nullptr;  // a child of the main window
};

}  // namespace

TEST_F(ToolbarTest, ButtonsCarryTheirTooltipsAndOnlyEnhanceStartsDisabled) {
    const std::pair<int, int> tips[] = {{20002, 3}, {20010, 12}, {20003, 5},  {20004, 6},  {20005, 7},
                                        {20006, 8}, {20007, 9},  {20008, 10}, {20009, 11}, {20011, 13},
                                        {20000, 1}, {20001, 2},  {20014, 18}};
    // Each pair is a button id and its key in the language file. Key 4 is not here: it belongs to
    // the second face of button 20002.
    for (auto [id, key] : tips) EXPECT_EQ(m_toolbar->FindItem(id)->GetToolTipText(), TipText(key)) << id;
    std::vector<int> expected(std::begin(kAllButtons), std::end(kAllButtons));
    std::erase(expected, 20011);
    EXPECT_EQ(Enabled(), expected);
    // The layout ran for the window's size: the first centre button of a 600-pixel toolbar.
    EXPECT_EQ(m_toolbar->FindItem(20002)->GetRect().left, 48);
}

TEST_F(ToolbarTest, WithNoFileOpenEveryButtonButTheFolderOnesIsDisabled) {
    // The buttons start enabled apart from enhance; it is this event that makes the toolbar look
    // at the current image and switch them off.
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(Enabled(), std::vector<int>{});

    // Previous and next follow the folder list, picture or not.
    QTemporaryDir folder;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile f(folder.filePath(name));
        // Opening for writing is enough to create the file. The contents stay empty, since the
        // list goes by the folder's files and nothing is decoded here.
        f.open(QIODevice::WriteOnly);
    }
    CCurrentFolderImage list;
    list.CollectFolder(0, folder.filePath("b.jpg"));
    // Collecting goes on after CollectFolder returns, so the test pumps events until the list is
    // complete.
    ASSERT_TRUE(PumpUntil([&] { return !list.IsCollecting(); }));
    m_toolbar->SetFolderList(&list);
    SendUIEvent(CUIEventFolderImageCollected());
    // b.jpg is the middle one of three files, so there is one to go to on either side.
    EXPECT_EQ(Enabled(), (std::vector<int>{20005, 20006}));
    // a.jpg is the first file: nothing comes before it, and only 20006 stays enabled.
    list.CollectFolder(0, folder.filePath("a.jpg"));
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(Enabled(), std::vector<int>{20006});
    // The list is a local of this test while the toolbar lives until TearDown, so it is detached
    // before it goes out of scope.
    m_toolbar->SetFolderList(nullptr);
    m_toolbar->UpdateNavigation();
    EXPECT_EQ(Enabled(), std::vector<int>{});
}

TEST_F(ToolbarTest, EnableRulesForTheShownPicture) {
    const QString still = WritePng("still.png");
    const QString animated = WriteFile("moving.gif", TwoFrameGif());
    const QString animatedWebp =
        WriteFile("moving.webp", MuxWebpAnimation(2, 2, {SolidWebpFrame(0, 0, 2, 2, 0xFFFF0000, 40),
                                                         SolidWebpFrame(0, 0, 2, 2, 0xFF0000FF, 60)}));
    const QString gone = WritePng("gone.png");
    const std::vector<int> all(std::begin(kAllButtons), std::end(kAllButtons));
    // Starts from a fresh copy of the full list each time, so a case names only the buttons that
    // must be off.
    auto without = [&](std::initializer_list<int> ids) {
        std::vector<int> v = all;
        for (int id : ids) std::erase(v, id);
        return v;
    };
    // No folder list is set, so 20005 and 20006 are off in all cases. 20001 needs a location,
    // 20007 and 20008 need a picture that is not animated, and 20009 needs the file to exist. The
    // broken file exists but gives no picture, which leaves 20009 alone.
    const struct {
        const char* what;
        QString path;
        QString location;  // put into the decoded picture's metadata
        bool removeFile;
        std::vector<int> enabled;
    } cases[] = {
        {"still picture", still, QString(), false, without({20001, 20005, 20006})},
        {"with a location", still, QStringLiteral("31.230416,121.473701"), false, without({20005, 20006})},
        {"animated", animated, QString(), false, without({20001, 20005, 20006, 20007, 20008})},
        {"animated WebP", animatedWebp, QString(), false, without({20001, 20005, 20006, 20007, 20008})},
        {"file gone since", gone, QString(), true, without({20001, 20005, 20006, 20009})},
        {"nothing decodes", WriteFile("broken.png", "not a picture"), QString(), false,
         std::vector<int>{20009}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCurrentImageState& state = CCurrentImageState::Instance();
        state.Open(c.path);
        // Has to follow Open, which produces the picture the text is put into. The broken file
        // yields none, hence the check.
        if (state.GetPicture()) state.GetPicture()->metadata().location = c.location;
        // Deleted only after decoding, so the picture is still shown while its file is missing;
        // that is what separates 20009 from the other buttons.
        if (c.removeFile) ASSERT_TRUE(QFile::remove(c.path));
        SendUIEvent(CUIEventViewImageChanged());
        EXPECT_EQ(Enabled(), c.enabled);
    }
}

TEST_F(ToolbarTest, ZoomAwayFromTheFitRatioShowsTheFitFaceAndBackAtExactlyTheFitRatio) {
    CToolbarButton* button = Button(20002);
    // The comparison with the fit ratio is exact: 0.5000001f is only two float steps above 0.5f
    // and already gives cell 12. The last two steps keep the ratio at 0.25 and change the fit from
    // 0.5 to 0.25, so a new fit ratio alone can bring cell 0 back.
    const struct {
        float ratio;
        float fit;
        int cell;
        int tip;
    } steps[] = {
        {0.5f, 0.5f, 0, 3},      {0.75f, 0.5f, 12, 4}, {1.0f, 0.5f, 12, 4}, {0.5000001f, 0.5f, 12, 4},
        {0.5f, 0.5f, 0, 3},      {0.25f, 0.5f, 12, 4}, {0.25f, 0.25f, 0, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.ratio << " of fit " << s.fit);
        SendUIEvent(CUIEventViewZoomChanged(s.ratio, s.fit));
        EXPECT_EQ(button->GetCell(), s.cell);
        EXPECT_EQ(button->GetToolTipText(), TipText(s.tip));
        // The tooltip control holds the new text too.
        bool registered = false;
        // Tools are matched by the button's rectangle, so the flag stays false both when no tool
        // has that place and when its text is out of date.
        for (const auto& tool : m_toolbar->GetToolTipCtrl().GetTools())
            if (tool.rect == button->GetRect()) registered = tool.text == TipText(s.tip);
        EXPECT_TRUE(registered);
    }
    // A new picture starts at the fit face again.
    SendUIEvent(CUIEventViewZoomChanged(2.0f, 0.5f));
    // The zoom event just before has set cell 12, so cell 0 afterwards can only come from this
    // event.
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(button->GetCell(), 0);
    EXPECT_EQ(button->GetToolTipText(), TipText(3));
}

TEST_F(ToolbarTest, ClicksPostTheirCommandsAndTheActualSizeButtonTurnsItsFace) {
    CCurrentImageState::Instance().Open(WritePng("shown.png"));
    SendUIEvent(CUIEventViewImageChanged());
    // Five buttons are clicked but four commands are expected: the picture has no location, so
    // 20001 is disabled.
    for (int id : {20002, 20003, 20009, 20000, 20001}) ClickAt(m_toolbar, m_toolbar->FindItem(id)->GetRect().ToQRect().center());
    EXPECT_TRUE(m_main().commands.empty()) << "posted, not called";
    Flush();
    EXPECT_EQ(m_main().commands, (std::vector<int>{20002, 20003, 20009, 20000}));
    // No zoom event was sent in this test, so the face turned because of the clicks alone.
    EXPECT_EQ(Button(20002)->GetCell(), 12);
    EXPECT_EQ(Button(20002)->GetToolTipText(), TipText(4));

    // A disabled button takes no click.
    m_main().commands.clear();
    ClickAt(m_toolbar, m_toolbar->FindItem(20001)->GetRect().ToQRect().center());
    Flush();
    EXPECT_TRUE(m_main().commands.empty());
}

TEST_F(ToolbarTest, InformationButtonIsActiveExactlyWhileItsWindowIsOpen) {
    m_toolbar->ToggleInfoWindow();  // no window can be made yet: nothing opens
    EXPECT_FALSE(m_toolbar->HasInfoWindow());
    EXPECT_FALSE(Button(20000)->IsActive());

    std::vector<QString> log;
    SetInfoWindowFactory([&log](WndMainToolbar&) { return std::make_unique<FakeInfoWindow>(&log); });
    const QRect at = m_toolbar->ButtonScreenRect(20000);
    EXPECT_EQ(at.size(), QSize(34, 34));
    // The button is 34 wide and ends 10 before the right edge, so it starts at 600 - 44 = 556. In
    // the height of 60 it is centred: (60 - 34) / 2 = 13 below the toolbar's top at 100.
    EXPECT_EQ(at.topLeft(), m_main().mapToGlobal(QPoint(600 - 44, 100 + 13)));
    m_toolbar->ToggleInfoWindow();
    EXPECT_TRUE(Button(20000)->IsActive());
    m_toolbar->move(0, 120);  // the main window moved its toolbar
    // The log must hold exactly one move, so moving the toolbar does not carry the window along by
    // itself; the owner has to call this afterwards.
    m_toolbar->PlaceInfoWindow();
    m_toolbar->ToggleInfoWindow();
    EXPECT_FALSE(Button(20000)->IsActive());
    EXPECT_FALSE(m_toolbar->HasInfoWindow());
    const QPoint moved = m_main().mapToGlobal(QPoint(600 - 44, 120 + 13));
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("create %1,%2").arg(at.x()).arg(at.y()),
                                         QStringLiteral("move %1,%2").arg(moved.x()).arg(moved.y()), "deleted"}));
}

TEST_F(ToolbarTest, DocksAtTheBottomOrUnderTheCaptionStripAndTheInformationWindowFollows) {
    std::vector<QString> log;
    SetInfoWindowFactory([&log](WndMainToolbar&) { return std::make_unique<FakeInfoWindow>(&log); });
    m_toolbar->ToggleInfoWindow();
    // The toolbar is 60 high and spans the client width. Docked at the bottom it ends 2 above the
    // client's edge: 200 - 2 = 198 and 198 - 60 = 138. Otherwise it starts at 33 whatever the
    // client height.
    const struct {
        bool dock;
        CWidgetRect client;
        CWidgetRect want;
    } cases[] = {
        {true, CWidgetRect(0, 0, 800, 200), CWidgetRect(0, 138, 800, 198)},
        {false, CWidgetRect(0, 0, 800, 200), CWidgetRect(0, 33, 800, 93)},
        {true, CWidgetRect(0, 0, 700, 150), CWidgetRect(0, 88, 700, 148)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dock);
        EXPECT_EQ(WndMainToolbar::ToolbarRect(c.client, c.dock), c.want);
        CAppConfig::Instance().toolbar_dock = c.dock;
        log.clear();
        // Takes only the client rectangle; the side to dock at is read from the settings, which is
        // why toolbar_dock is set first.
        m_toolbar->PlaceIn(c.client);
        EXPECT_EQ(CWidgetRect::FromQRect(m_toolbar->geometry()), c.want);
        // The right-hand button follows the new width; the information window follows the button.
        EXPECT_EQ(m_toolbar->FindItem(20000)->GetRect().left, c.want.Width() - 44);
        const QPoint at = m_main().mapToGlobal(QPoint(c.want.Width() - 44, c.want.top + 13));
        // One entry exactly: PlaceIn moves the open information window once, after the button has
        // its new place, and does not create it again.
        EXPECT_EQ(log, std::vector<QString>{QStringLiteral("move %1,%2").arg(at.x()).arg(at.y())});
    }
    // The settings object outlives the test, so later tests would otherwise inherit the last
    // case's value.
    CAppConfig::Instance().toolbar_dock = true;
    // Closed here, while the log its window writes to on the way out still lives.
    log.clear();
    m_toolbar->ToggleInfoWindow();
    EXPECT_EQ(log, std::vector<QString>{"deleted"});
}

// Each outcome of ToggleEnhance here fits the button's active state: an active button switches the
// enhancement off, an inactive one opens a window. The steps build on each other, and the command
// count and the log run on through them.
TEST_F(ToolbarTest, EnhanceTwiceOpensTheWindowThenSwitchesTheEnhancementOff) {
    std::vector<QString> log;
    SetEnhanceWindowFactory([&log](WndMainToolbar&) { return std::make_unique<FakeEnhanceWindow>(&log); });
    PostEnhanceClosed(2);  // no window: ignored
    EXPECT_EQ(CAppConfig::Instance().current_effect, 0);

    m_toolbar->ToggleEnhance();
    ASSERT_TRUE(m_toolbar->HasEnhanceWindow());
    EXPECT_TRUE(Button(20011)->IsActive());
    const QRect at = m_toolbar->ButtonScreenRect(20011);
    // The report deletes the window, stores the choice and posts a re-render. The button stays
    // active, now because an effect is on and no longer because a window is open.
    PostEnhanceClosed(2);  // "more colourful" chosen
    EXPECT_FALSE(m_toolbar->HasEnhanceWindow());
    EXPECT_EQ(CAppConfig::Instance().current_effect, 2);
    EXPECT_TRUE(Button(20011)->IsActive());
    EXPECT_EQ(m_main().commands, std::vector<int>{kCmdRerenderEffect});

    m_toolbar->ToggleEnhance();  // the second time: off again
    Flush();
    EXPECT_EQ(CAppConfig::Instance().current_effect, 0);
    EXPECT_FALSE(Button(20011)->IsActive());
    EXPECT_EQ(m_main().commands, (std::vector<int>{kCmdRerenderEffect, kCmdRerenderEffect}));
    // Just one show and one deletion: the second toggle switched the effect off without making
    // another window.
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("show %1,%2").arg(at.x()).arg(at.y()), "deleted"}));
    log.clear();

    // Clicked again while its window is still open: the enhancement goes off, the window stays.
    m_toolbar->ToggleEnhance();
    // Posts a re-render although current_effect was 0 already, which makes the count below 3.
    m_toolbar->ToggleEnhance();
    Flush();
    EXPECT_TRUE(m_toolbar->HasEnhanceWindow());
    EXPECT_FALSE(Button(20011)->IsActive());
    EXPECT_EQ(m_main().commands.size(), 3u);
    // The next click replaces that window; what the old one reported while going away does not
    // count for the new one.
    skin::PostWindowMessage(m_toolbar, kMsgEnhanceClosed, 3, 0);
    // The report with choice 3 is still queued here. If it reached the new window's state, the
    // effect would become 3 and the window would close, so the toggle has to discard it.
    m_toolbar->ToggleEnhance();
    Flush();
    EXPECT_TRUE(m_toolbar->HasEnhanceWindow());
    EXPECT_TRUE(Button(20011)->IsActive());
    EXPECT_EQ(CAppConfig::Instance().current_effect, 0);
    // The old window is deleted before the new one is shown, so the two never overlap.
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("show %1,%2").arg(at.x()).arg(at.y()), "deleted",
                                         QStringLiteral("show %1,%2").arg(at.x()).arg(at.y())}));
    // Closed without a choice: nothing to re-render, the button is not active.
    PostEnhanceClosed(0);
    EXPECT_FALSE(m_toolbar->HasEnhanceWindow());
    EXPECT_FALSE(Button(20011)->IsActive());
    EXPECT_EQ(CAppConfig::Instance().current_effect, 0);
    EXPECT_EQ(m_main().commands.size(), 3u);
}

// No factory is set, so nothing opens; the toggle must then neither mark the button active nor ask
// for a re-render.
TEST_F(ToolbarTest, WithoutAnEnhancementWindowTheButtonStaysInactive) {
    m_toolbar->ToggleEnhance();
    Flush();
    EXPECT_FALSE(m_toolbar->HasEnhanceWindow());
    EXPECT_FALSE(Button(20011)->IsActive());
    EXPECT_TRUE(m_main().commands.empty());
}

TEST_F(ToolbarTest, PaintsTheCanvasColourBehindItsButtons) {
    CAppConfig::Instance().canvas_back_color = QColor(10, 60, 110);
    const QImage shown = m_toolbar->grab().toImage();
    // Put back right after the grab, before the checks: a fatal failure further down would
    // otherwise leave the colour set for the tests that follow.
    CAppConfig::Instance().canvas_back_color = QColor(39, 39, 39);
    EXPECT_EQ(shown.pixel(3, 3), qRgb(10, 60, 110));
    // The buttons cover y from 13 to 46, so row 58 is bare canvas at any x.
    EXPECT_EQ(shown.pixel(300, 58), qRgb(10, 60, 110));
    // A disabled button (enhance) shows its glyph from the sprite: something other than the canvas.
    ASSERT_TRUE(m_toolbar->GetSprite()->image.IsValid());
    const CWidgetRect r = m_toolbar->FindItem(20011)->GetRect();
    bool glyph = false;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) glyph = glyph || shown.pixel(x, y) != qRgb(10, 60, 110);
    EXPECT_TRUE(glyph);
}

TEST_F(ToolbarTest, FullScreenTooltipOnlyRegistersTheToolsAgain) {
    const size_t before = m_toolbar->GetToolTipCtrl().GetTools().size();
    m_toolbar->SetFullScreenTooltip(true);
    // No button exists for this command, so the setting can act on the tooltips only.
    EXPECT_EQ(m_toolbar->FindItem(kCmdFullScreen), nullptr);
    EXPECT_EQ(m_toolbar->GetToolTipCtrl().GetTools().size(), before);
    // One tool for each of the 13 buttons. An unchanged count after the call shows that the old
    // tools are replaced and not added to.
    EXPECT_EQ(before, 13u);
}
