// The menu bar button: its place, the click it posts, and the main menu it opens and closes.
#include "toolbar_fixture.h"

#include <QMouseEvent>
#include <QTest>

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_common.h"
#include "popup_dialog/menu_commands.h"
#include "toolbar/wnd_main_menubar.h"

namespace {

// Drives the menu button in a recording main window, both by mouse events and by the close report
// that a menu would send. A click only posts a command; ShowMainMenu opens the menu, and a posted
// kMsgMenuClosed ends it and passes the choice on to the main window. Reports are queued, so the
// tests have to flush events before they look at the result. The test language is installed before
// the menu bar is created, because the tooltip is compared with its text.
class MenubarTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        m_language = std::make_unique<TestLanguage>();
        skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
        m_main = std::make_unique<RecordingMainWindow>();
        m_main->resize(600, 400);
        m_menubar = new WndMainMenubar;
        m_menubar->Create(m_main.get(), CWidgetRect(480, 0, 540, 30));
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
    }
    // Only the window goes here; the language object lives until the fixture is destroyed, so the
    // default language returns after the widgets are gone.
    void TearDown() override { m_main.reset(); }

    void PostMenuClosed(qintptr command) {
        skin::PostWindowMessage(m_menubar, popup_dialog::kMsgMenuClosed, command, 0);
        Flush();
    }

    std::unique_ptr<TestLanguage> m_language;
    std::unique_ptr<RecordingMainWindow> m_main;
    WndMainMenubar* m_menubar = nullptr;
};

}  // namespace

TEST_F(MenubarTest, TheButtonSitsCentredAndPostsTheMenuCommand) {
    CWidgetItem* button = m_menubar->FindItem(WndMainMenubar::kCmdMainMenu);
    ASSERT_NE(button, nullptr);
    // The window is 60 wide and the button 30, which leaves (60 - 30) / 2 = 15 on each side.
    EXPECT_EQ(button->GetRect(), CWidgetRect(15, 0, 45, 30));
    EXPECT_EQ(button->GetToolTipText(), TipText(17));

    const QPointF at(30, 15);
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, m_menubar->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_menubar, &e);
    }
    Flush();
    EXPECT_EQ(m_main->commands, std::vector<int>{20012});
    EXPECT_FALSE(m_menubar->HasMenu()) << "the main window opens the menu, not the click";
}

TEST_F(MenubarTest, TheMenuOpensUnderTheButtonAndItsChoiceGoesToTheMainWindow) {
    const struct {
        const char* what;
        // The second case sets 7 in the high word; keeping the low 16 bits drops it and leaves
        // kCmdAbout.
        qintptr reported;
        std::vector<int> posted;
    } cases[] = {
        {"a choice", popup_dialog::kCmdSettings, {popup_dialog::kCmdSettings}},
        {"only the low word counts", (qintptr(7) << 16) | popup_dialog::kCmdAbout, {popup_dialog::kCmdAbout}},
        {"closed without a choice", popup_dialog::kCmdNoChoice, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_main->commands.clear();
        m_menubar->ShowMainMenu();
        ASSERT_TRUE(m_menubar->HasMenu());
        EXPECT_TRUE(m_menubar->GetButton()->IsActive());
        EXPECT_EQ(m_menubar->GetButton()->CurrentColumn(), 2);
        // A QPointer turns null when its object is destroyed, which lets the test see the deletion
        // after the report without touching a dead menu.
        QPointer<CMainMenu> menu = m_menubar->GetMenu();
        EXPECT_TRUE(menu->isVisible());
        PostMenuClosed(c.reported);
        EXPECT_EQ(m_main->commands, c.posted);
        EXPECT_FALSE(m_menubar->HasMenu());
        EXPECT_TRUE(menu.isNull()) << "the menu is deleted";
        EXPECT_FALSE(m_menubar->GetButton()->IsActive());
    }
}

TEST_F(MenubarTest, AReportWithoutAMenuIsIgnoredAndASecondMenuReplacesTheFirst) {
    PostMenuClosed(popup_dialog::kCmdSettings);
    EXPECT_TRUE(m_main->commands.empty());

    m_menubar->ShowMainMenu();
    QPointer<CMainMenu> first = m_menubar->GetMenu();
    // The first menu reported its close (it lost the focus) just before it is replaced.
    skin::PostWindowMessage(m_menubar, popup_dialog::kMsgMenuClosed, popup_dialog::kCmdNoChoice, 0);
    // The first menu's report is still queued at this point. Replacing the menu has to delete the
    // old one before the call returns and keep that report from closing the new one at the next
    // Flush.
    m_menubar->ShowMainMenu();
    EXPECT_TRUE(first.isNull());
    Flush();
    EXPECT_TRUE(m_menubar->HasMenu()) << "the stale report left the new menu open";
    EXPECT_TRUE(m_menubar->GetButton()->IsActive());
    PostMenuClosed(popup_dialog::kCmdAbout);
    EXPECT_EQ(m_main->commands, std::vector<int>{popup_dialog::kCmdAbout});
}

TEST_F(MenubarTest, PaintsItsOwnDarkBackground) {
    const QImage shown = m_menubar->grab().toImage();
    EXPECT_EQ(shown.pixel(2, 2), qRgb(0x27, 0x27, 0x27));
    // Both sample points lie outside the button, which covers x from 15 to 44.
    EXPECT_EQ(shown.pixel(58, 28), qRgb(0x27, 0x27, 0x27));
    // The bars of the button's normal face, lighter than the background.
    int lighter = 0;
    // Column 30 runs through the middle of the button, so it crosses the bars.
    for (int y = 0; y < 30; ++y)
        if (qGray(shown.pixel(30, y)) > 0x60) ++lighter;
    EXPECT_GT(lighter, 0);
}
