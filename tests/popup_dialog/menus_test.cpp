// The main menu, the context menu and the list window: placement, rows, reports to the owner.
#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include "platform/skin/skin_list.h"
#include "platform/skin/skin_window.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/list_wnd.h"
#include "popup_dialog/main_menu.h"
#include "popup_dialog/menu_commands.h"
#include "popup_fixture.h"

using namespace popup_dialog;

namespace {

// A fixed rectangle instead of the real screen's work area, so the expected positions do not
// depend on the machine.
const QRect kWork(0, 0, 1600, 1000);

// Each test starts with no default viewer set, the wheel turning pages and the picture fitted.
// Tests that need other values set them before building the menu, because check marks, labels and
// rows are compared right after it is shown.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseStagedSkins();
        CAppConfig& c = CAppConfig::Instance();
        c.set_default_viewer = false;
        c.mouse_wheel_action = 0;
        c.fit_flag = true;
    }
    // Gives null when the window has no list of that name, so callers can assert on the row
    // itself.
    static skin::CControlUI* Row(skin::CSkinWindow* w, const QString& list, int i) {
        auto* l = w->FindControlAs<skin::CListUI>(list);
        return l ? l->GetItemAt(i) : nullptr;
    }
    // Relies on the label being the first child of the row. A null or plain row passes through the
    // casts and gives null instead of crashing.
    static skin::CLabelUI* LabelOf(skin::CControlUI* row) {
        auto* c = dynamic_cast<skin::CContainerUI*>(row);
        return c ? dynamic_cast<skin::CLabelUI*>(c->GetItemAt(0)) : nullptr;
    }
};

// The wanted position is 144 pixels left of the button and directly below it, then it is pulled
// back inside limits. For the button at x = 1500, 1356 is beyond 1600 - 144 - 238 = 1218, so x
// becomes 1218; for y = 900, 930 + 260 passes the bottom, so y becomes 710.
TEST_F(MenusTest, MainMenuPlacementNearEachEdgeOfTheWorkArea) {
    struct Case {
        const char* where;
        QRect button;
        QRect want;
    } cases[] = {
        // opens below the button, 144 pixels to the left (the sub-menu's room)
        {"middle", QRect(500, 300, 40, 30), QRect(356, 330, 238, 260)},
        {"right edge", QRect(1500, 300, 40, 30), QRect(1600 - 238 - 144, 330, 238, 260)},
        {"bottom edge", QRect(500, 900, 40, 30), QRect(356, 1000 - 30 - 260, 238, 260)},
        {"bottom-right corner", QRect(1560, 960, 40, 30), QRect(1600 - 144 - 238, 1000 - 30 - 260, 238, 260)},
        {"left of the work area", QRect(-100, 300, 40, 30), QRect(-144, 330, 238, 260)},
        {"above the work area", QRect(500, -50, 40, 30), QRect(356, 30, 238, 260)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The lower limits are less obvious: x stops at -144 and y at the button's height. A
        // button at x = -100 would give -244 and ends at -144; one at y = -50 would give -20 and
        // ends at 30.
        EXPECT_EQ(CMainMenu::PlaceMenu(c.button, kWork), c.want);
    }
    // the desc's corner case spelled out: right edge at the work area's right less 144,
    // bottom at the work area's bottom less the button's height
    const QRect corner = CMainMenu::PlaceMenu(QRect(1560, 960, 40, 30), kWork);
    // Adds x and width by hand because QRect::right() is one less than that sum.
    EXPECT_EQ(corner.x() + corner.width(), 1600 - 144);
    EXPECT_EQ(corner.y() + corner.height(), 1000 - 30);
}

// Row 3 of the first list only leads to the wheel sub-menu, so clicking it must post nothing.
// Every other row posts one closing message that carries its command.
TEST_F(MenusTest, MainMenuRowsReportTheirCommandsAndTheHostRowNothing) {
    struct Case {
        const char* list;
        int row;
        int want;  // 0: nothing posted
    } cases[] = {
        {"list_menu", 0, kCmdOpenFile}, {"list_menu", 1, kCmdDefaultViewer}, {"list_menu", 2, kCmdKeepOnTop},
        {"list_menu", 3, 0},            {"list_menu", 4, kCmdSettings},      {"list_menu", 5, kCmdFeedback},
        {"list_menu", 6, kCmdAbout},    {"list_menu2", 0, kCmdWheelTurnPage}, {"list_menu2", 1, kCmdWheelZoom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.row));
        // A new recorder and menu for each row, since a choice closes the menu. The recorder is
        // declared first so that it is destroyed after the menu that reports to it.
        MessageRecorder owner;
        CMainMenu menu(&owner);
        menu.ShowAt(QRect(500, 300, 40, 30), kWork);
        // The second list is not open at first; entering the host row opens it, and only then can
        // its rows be clicked.
        if (QString::fromLatin1(c.list) == QLatin1String("list_menu2")) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(menu.FindControl(QStringLiteral("wheel_menu")), &enter);
            ASSERT_TRUE(menu.IsSubMenuVisible());
        }
        skin::CControlUI* row = Row(&menu, QString::fromLatin1(c.list), c.row);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // Reports are posted, not sent, so they reach the recorder only when events are processed.
        QCoreApplication::processEvents();
        if (c.want == 0) {
            EXPECT_TRUE(owner.got.isEmpty());
        } else {
            ASSERT_EQ(owner.got.size(), 1);
            EXPECT_EQ(owner.got[0].first, kMsgMenuClosed);
            EXPECT_EQ(owner.got[0].second, c.want);
        }
    }
}

TEST_F(MenusTest, MainMenuCheckMarksFollowTheSettings) {
    // The whole attribute string is compared: a 20 by 20 cell starting at x = 20 in the icon
    // sheet, drawn into the rectangle from (12,8) to (32,28). An unmarked row has an empty string.
    const QString check = QStringLiteral("file='images/icon1.png' source='20,0,40,20' dest='12,8,32,28'");
    // One number drives both settings: 1 means default viewer on and zoom marked, 0 means default
    // viewer off and turn pages marked. The two wheel rows are thus never marked together.
    for (int action : {0, 1}) {
        SCOPED_TRACE(action);
        CAppConfig::Instance().set_default_viewer = action == 1;
        CAppConfig::Instance().mouse_wheel_action = action;
        MessageRecorder owner;
        CMainMenu menu(&owner);
        menu.ShowAt(QRect(500, 300, 40, 30), kWork);
        EXPECT_EQ(LabelOf(Row(&menu, QStringLiteral("list_menu"), 1))->GetBkImage(), action == 1 ? check : QString());
        EXPECT_EQ(LabelOf(Row(&menu, QStringLiteral("list_menu"), 2))->GetBkImage(), QString());  // main window not on top
        EXPECT_EQ(LabelOf(Row(&menu, QStringLiteral("list_menu2"), 0))->GetBkImage(), action == 0 ? check : QString());
        EXPECT_EQ(LabelOf(Row(&menu, QStringLiteral("list_menu2"), 1))->GetBkImage(), action == 1 ? check : QString());
    }
}

TEST_F(MenusTest, MainMenuMarksKeepOnTopAsTheNativeWindowHasIt) {
    const QString check = QStringLiteral("file='images/icon1.png' source='20,0,40,20' dest='12,8,32,28'");
    QWidget main;
    main.show();
    skin::SetMainWindow(&main);
    // A widget has a window handle only after its native window exists, which is why the widget is
    // shown first.
    ASSERT_NE(main.windowHandle(), nullptr);
    for (bool onTop : {true, false}) {
        SCOPED_TRACE(onTop);
        // The flag is set on the native window and not through the widget, so the check mark must
        // come from the native window's state to pass.
        main.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
        MessageRecorder owner;
        CMainMenu menu(&owner);
        menu.ShowAt(QRect(500, 300, 40, 30), kWork);
        EXPECT_EQ(LabelOf(Row(&menu, QStringLiteral("list_menu"), 2))->GetBkImage(), onTop ? check : QString());
    }
    // The registered widget is local to this test, so the pointer is cleared before the widget is
    // destroyed.
    skin::SetMainWindow(nullptr);
}

TEST_F(MenusTest, WheelSubMenuOpensOnTheSideThatFitsAndHidesAfterTheCursorLeaves) {
    // A button at x = 500 leaves 356 after taking off 144, so the sub-menu fits on the left and
    // the window stays 238 wide. At x = 20 the result is -124, so the sub-menu goes to the right
    // and the window grows to 238 + 144 = 382.
    struct Case {
        const char* where;
        QRect button;
        QRect wantSub;  // client coordinates
        int windowWidth;
    } cases[] = {
        {"room on the left", QRect(500, 300, 40, 30), QRect(0, 113, 144, 80), 238},
        {"no room on the left", QRect(20, 300, 40, 30), QRect(238, 113, 144, 80), 382},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        MessageRecorder owner;
        CMainMenu menu(&owner);
        menu.ShowAt(c.button, kWork);
        skin::CControlUI* wheel = menu.FindControl(QStringLiteral("wheel_menu"));
        ASSERT_NE(wheel, nullptr);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(wheel, &enter);
        ASSERT_TRUE(menu.IsSubMenuVisible());
        EXPECT_EQ(menu.FindControl(QStringLiteral("list_menu2"))->GetPos(), c.wantSub);
        EXPECT_EQ(menu.GetClientSize().width(), c.windowWidth);
        // cursor into the sub-menu: it stays after the row's leave
        const QRect sub = menu.SubMenuRectOnScreen();
        // The real cursor is moved here because its position decides whether the sub-menu stays;
        // the leave event alone does not say where the pointer went.
        QCursor::setPos(sub.center());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(wheel, &leave);
        // Leaving the row starts a timer instead of hiding at once, which gives the cursor time to
        // cross into the sub-menu.
        EXPECT_TRUE(menu.HasTimer(kTimerWheelSubMenu));
        QTest::qWait(250);
        EXPECT_TRUE(menu.IsSubMenuVisible());
        // cursor away: the timer hides it
        QCursor::setPos(sub.topLeft() - QPoint(300, 300));
        // Polls for up to three seconds, so the test does not depend on the timer's exact period.
        QTRY_VERIFY_WITH_TIMEOUT(!menu.IsSubMenuVisible(), 3000);
        // The timer must end with the sub-menu, and a window widened to 382 must shrink back to
        // 238.
        EXPECT_FALSE(menu.HasTimer(kTimerWheelSubMenu));
        EXPECT_EQ(menu.GetClientSize().width(), 238);
        // Opening and hiding the sub-menu is not a choice, so the owner hears nothing.
        EXPECT_TRUE(owner.got.isEmpty());
    }
}

// A menu reports at most once. A second focus loss, or one that follows a choice, must not add
// another message, or the owner would handle the same closing twice.
TEST_F(MenusTest, LosingTheFocusReportsNoChoiceOnce) {
    MessageRecorder owner;
    CMainMenu menu(&owner);
    menu.ShowAt(QRect(500, 300, 40, 30), kWork);
    menu.SendMessage(skin::kMsgKillFocus, 0, 0);
    menu.SendMessage(skin::kMsgKillFocus, 0, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.got.size(), 1);
    EXPECT_EQ(owner.got[0], qMakePair(kMsgMenuClosed, qintptr(-1)));

    // a poster of the owner's own: used while the receiver lives, not after it is gone
    QList<qintptr> posted;
    // Read through the liveness function below, so changing it here imitates the receiver going
    // away while the menu is still open.
    bool alive = true;
    // The first function posts and the second tells whether the receiver still exists. The poster
    // records the command of a closing message and 0 for any other, so an unexpected message would
    // show up in the list as well.
    skin::CMessageTarget target([&](unsigned m, qintptr w, qintptr) { posted.append(m == kMsgMenuClosed ? w : 0); return true; },
                                [&] { return alive; });
    {
        CMainMenu withPoster(target);
        withPoster.ShowAt(QRect(500, 300, 40, 30), kWork);
        alive = false;
        withPoster.SendMessage(skin::kMsgKillFocus, 0, 0);
        EXPECT_TRUE(posted.isEmpty());
    }
    {
        alive = true;
        CMainMenu withPoster(target);
        withPoster.ShowAt(QRect(500, 300, 40, 30), kWork);
        QTest::mouseClick(Row(&withPoster, QStringLiteral("list_menu"), 4), Qt::LeftButton);
        // No event processing is needed here: the poster is called during the click itself.
        EXPECT_EQ(posted, QList<qintptr>{kCmdSettings});
    }

    // after a choice the focus loss that follows reports nothing more
    MessageRecorder owner2;
    CContextMenu ctx(&owner2, QString(), false);
    ctx.ShowAt(QPoint(100, 100), kWork, kWork);
    QTest::mouseClick(Row(&ctx, QStringLiteral("list_menu"), 0), Qt::LeftButton);
    // The choice has already been reported, so this focus loss must not add a -1 behind it.
    ctx.SendMessage(skin::kMsgKillFocus, 0, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner2.got.size(), 1);
    EXPECT_EQ(owner2.got[0], qMakePair(kMsgMenuClosed, qintptr(kCmdOpenFile)));
}

TEST_F(MenusTest, ContextMenuRowsFollowThePictureAndTheFile) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.jpg"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The name is never created on disk, which stands for a file deleted while its picture is
    // still shown.
    const QString deleted = dir.filePath(QStringLiteral("gone.jpg"));
    // Rows 0 and 7 are enabled in every case. Rows 2 and 3 need an existing file, rows 1, 5 and 6
    // a picture, and rows 4, 8 and 9 both. For example "1011000100" enables 0, 2, 3 and 7.
    struct Case {
        const char* what;
        QString path;
        bool picture;
        QString enabled;  // one letter per row: 1 enabled, 0 disabled
    } cases[] = {
        {"nothing open", QString(), false, QStringLiteral("1000000100")},
        {"file without a picture", existing, false, QStringLiteral("1011000100")},
        {"picture whose file was deleted", deleted, true, QStringLiteral("1100011100")},
        {"picture and file", existing, true, QStringLiteral("1111111111")},
    };
    // Left edge of each row's 20-pixel icon cell, with -1 where the cell is not checked. Row 1 has
    // 20, so its image must contain source='20,0,40,20'.
    const int cells[10] = {-1, 20, 40, 60, 80, 100, -1, -1, 140, 160};
    // Expected row tags as plain numbers instead of the named constants, so renumbering a command
    // makes this test fail.
    const int commands[10] = {21000, 21002, 20009, 21003, 21100, 21001, 20002, 20013, 21101, 20000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder owner;
        CContextMenu menu(&owner, c.path, c.picture);
        menu.ShowAt(QPoint(100, 100), kWork, kWork);
        EXPECT_EQ(menu.GetClientSize(), QSize(260, 366));
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            skin::CControlUI* row = Row(&menu, QStringLiteral("list_menu"), i);
            ASSERT_NE(row, nullptr);
            skin::CLabelUI* label = LabelOf(row);
            ASSERT_NE(label, nullptr);
            const bool on = c.enabled[i] == '1';
            EXPECT_EQ(row->IsEnabled(), on);
            // Row and label hold separate enabled states and both are checked, because a change to
            // one alone would leave the row half disabled.
            EXPECT_EQ(label->IsEnabled(), on);
            EXPECT_EQ(row->GetTag(), commands[i]);
            const QString image = label->GetBkImage();
            // The state also picks the icon sheet, so exactly one of the two sheet names may
            // appear in the image string.
            EXPECT_EQ(image.contains(QStringLiteral("images/disable_icon.png")), !on) << image.toStdString();
            EXPECT_EQ(image.contains(QStringLiteral("'images/icon.png'")), on) << image.toStdString();
            if (cells[i] >= 0) {
                EXPECT_TRUE(image.contains(QStringLiteral("source='%1,0,%2,20'").arg(cells[i]).arg(cells[i] + 20)));
            }
        }
        EXPECT_TRUE(LabelOf(Row(&menu, QStringLiteral("list_menu"), 9))->GetBkImage().contains(QStringLiteral("dest='12,10,32,30'")));
        // a disabled row reports nothing; an enabled one its command
        for (int i : {1, 7}) {
            // Row 1 is clicked before row 7. With a picture, row 1 reports copy and the later
            // click adds nothing; without one, row 1 is disabled and row 7 reports full screen.
            // Either way one message arrives.
            QTest::mouseClick(Row(&menu, QStringLiteral("list_menu"), i), Qt::LeftButton);
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(owner.got.size(), 1);
        EXPECT_EQ(owner.got[0].second, c.picture ? kCmdCopy : kCmdFullScreen);
    }
}

// With nothing open only rows 0 and 7 are enabled, so the second Down jumps from 0 straight to 7,
// the third wraps back to 0, and Up from 0 wraps to 7.
TEST_F(MenusTest, KeyboardTravelsOverEnabledRowsOnly) {
    MessageRecorder owner;
    CContextMenu menu(&owner, QString(), false);  // rows 0 and 7 enabled
    menu.ShowAt(QPoint(100, 100), kWork, kWork);
    auto* list = menu.FindControlAs<skin::CListUI>(QStringLiteral("list_menu"));
    ASSERT_NE(list, nullptr);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(list->GetCurSel(), 0);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(list->GetCurSel(), 7);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(list->GetCurSel(), 0);  // wraps round
    QTest::keyClick(&menu, Qt::Key_Up);
    EXPECT_EQ(list->GetCurSel(), 7);
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.got.isEmpty());  // moving chooses nothing
    // Return reports the row that the keys last selected, here row 7.
    QTest::keyClick(&menu, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.got.size(), 1);
    EXPECT_EQ(owner.got[0].second, kCmdFullScreen);

    MessageRecorder owner2;
    CMainMenu main(&owner2);
    main.ShowAt(QRect(500, 300, 40, 30), kWork);
    // Escape also closes with a report, carrying the no-choice command, so the owner learns that
    // the menu is gone.
    QTest::keyClick(&main, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner2.got.size(), 1);
    EXPECT_EQ(owner2.got[0].second, kCmdNoChoice);
}

TEST_F(MenusTest, ContextMenuFitLabelAndPlacement) {
    for (bool fit : {true, false}) {
        // The label names what a click would do, not the current state: while the picture is
        // fitted it offers 1:1, and otherwise it offers to shrink to the window.
        CAppConfig::Instance().fit_flag = fit;
        MessageRecorder owner;
        CContextMenu menu(&owner, QString(), true);
        menu.ShowAt(QPoint(10, 10), kWork, kWork);
        EXPECT_EQ(LabelOf(Row(&menu, QStringLiteral("list_menu"), 6))->GetText(),
                  fit ? QStringLiteral("1:1显示图片") : QStringLiteral("缩小以适应窗口"));
    }
    // The two directions use different limits: the bottom comes from the owner window (100 + 600 =
    // 700) and the right edge from the work area (1600).
    const QRect owner(100, 100, 800, 600);
    struct Case {
        QPoint p;
        QRect want;
    } cases[] = {
        {QPoint(200, 200), QRect(200, 200, 260, 366)},
        {QPoint(200, 600), QRect(200, 700 - 366, 260, 366)},   // kept above the owner's bottom
        {QPoint(1500, 200), QRect(1600 - 260, 200, 260, 366)}, // kept left of the work area's right
        {QPoint(1500, 650), QRect(1600 - 260, 700 - 366, 260, 366)},
    };
    // For (1500,650), 1500 + 260 = 1760 passes 1600, so x becomes 1340, and 650 + 366 = 1016
    // passes 700, so y becomes 334. Positions that fit, such as (200,200), are left alone.
    for (const Case& c : cases) EXPECT_EQ(CContextMenu::PlaceMenu(c.p, owner, kWork), c.want);
}

TEST_F(MenusTest, ListWindowFitsItsRowsAndReportsTheChosenRow) {
    skin::CSkinWindow* owner = nullptr;
    // A small host that borrows the message box skin and records the row number of each selection
    // message. It marks every custom message as handled, so none goes on to default handling.
    struct Owner : public CUseZipResourceDuiWnd {
        QString GetWindowClassName() const override { return QStringLiteral("Owner"); }
        QString GetSkinFile() const override { return QStringLiteral("msgbox.xml"); }
        qintptr HandleCustomMessage(unsigned m, qintptr w, qintptr, bool& handled) override {
            if (m == kMsgListSelected) got.append(int(w));
            handled = true;
            return 0;
        }
        QList<int> got;
    } host;
    host.Create(nullptr, QString(), 0, 0);
    host.show();
    owner = &host;
    // One host serves both rounds. Four rows fill the offered height exactly (4 * 32 + 2 = 130),
    // and a single row shows that the list shrinks to 34.
    for (int n : {4, 1}) {
        SCOPED_TRACE(n);
        CListWnd list;
        list.SetRowHeight(32);
        QStringList items;
        for (int i = 0; i < n; ++i) items << QStringLiteral("格式 %1").arg(i);
        list.SetItems(items);
        ASSERT_TRUE(list.CreateAt(owner, QRect(300, 300, 200, 130)));
        EXPECT_EQ(list.GetClientRectOnScreen(), QRect(300, 300, 200, 130));
        list.ShowWindow(true, false);
        // The window keeps the rectangle it was given until it is shown; then its height becomes
        // the rows plus 2 pixels, while position and width stay.
        EXPECT_EQ(list.GetClientRectOnScreen(), QRect(300, 300, 200, 32 * n + 2));
        EXPECT_EQ(list.FindControl(QStringLiteral("list"))->GetFixedHeight(), 32 * n);
        // Removes the previous round's entry, so the comparison below sees just this list's
        // report.
        host.got.clear();
        // Clicks the last row, so the reported index n - 1 differs between the rounds: 3, then 0.
        QTest::mouseClick(list.FindControlAs<skin::CListUI>(QStringLiteral("list"))->GetItemAt(n - 1), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(host.got, QList<int>{n - 1});
        // The list hides itself after a choice; the test does not close it.
        EXPECT_FALSE(list.isVisible());
    }
}

}  // namespace
