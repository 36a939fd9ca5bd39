// Our chooser as a user drives it: the default program comes first and is chosen, a click
// chooses another, a double click or Enter opens at once, the list scrolls to what the keys
// reach, and with no program a clear line replaces the list and "open" cannot be pressed.
#include <gtest/gtest.h>

#include <QWheelEvent>

#include "popup_dialog/dlg_open_with.h"
#include "popup_dialog/popup_fixture.h"
#include "popup_dialog/program_list_ui.h"

namespace {

// Drives the real chooser through its modal loop and checks what it returns. Each test builds a
// dialog from numbered programs, of which index 0 is the default, and runs DoModal through
// DriveModal, whose second function acts on the open window with clicks and keys. What has to be
// seen while the window is up is copied into locals there and checked after the loop has ended;
// the exit code and the chosen program are read from the dialog afterwards.
QList<platform::ProgramChoice> Programs(int count) {
    QList<platform::ProgramChoice> programs;
    for (int i = 0; i < count; ++i)
        programs.append({QStringLiteral("program-%1.desktop").arg(i), QStringLiteral("Program %1").arg(i), QString(), i == 0});
    return programs;
}

class OpenWithDialogTest : public ::testing::Test {
protected:
    void SetUp() override { UseStagedSkins(); }
    static CProgramListUI* List(DlgOpenWith2* w) { return w->FindControlAs<CProgramListUI>(QStringLiteral("app_list")); }
    // Gives a point in the list's own coordinates, so the scroll offset is taken off. With rows 44
    // high, row 2 is at 2 * 44 + 22 = 110 unscrolled and at 66 after scrolling by one row. A point
    // taken before a scroll is stale after it.
    static QPoint RowCentre(CProgramListUI* list, int row) {
        return QPoint(40, row * list->GetRowHeight() + list->GetRowHeight() / 2 - list->GetScrollOffset());
    }
};

}  // namespace

TEST_F(OpenWithDialogTest, TheDefaultIsChosenAtFirstAndAClickChoosesAnother) {
    DlgOpenWith2 dlg(QStringLiteral("sunset.png"), Programs(3));
    // The starting values are ones the checks below refuse, so a driver that never ran cannot
    // pass.
    int chosenAtFirst = -2;
    bool openEnabled = false;
    QString shownName;
    const int code = DriveModal<DlgOpenWith2>([&] { return dlg.DoModal(); }, [&](DlgOpenWith2* w) {
        chosenAtFirst = w->GetChosenIndex();
        openEnabled = w->FindControl(QStringLiteral("open"))->IsEnabled();
        shownName = w->FindControl(QStringLiteral("filename"))->GetText();
        QTest::mouseClick(List(w), Qt::LeftButton, {}, RowCentre(List(w), 2));
        ClickControl(w, QStringLiteral("open"));
    });
    EXPECT_EQ(chosenAtFirst, 0);
    EXPECT_TRUE(openEnabled);
    EXPECT_EQ(shownName, "sunset.png");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(dlg.GetChosen().id, "program-2.desktop");
}

TEST_F(OpenWithDialogTest, ADoubleClickOrEnterOpensAtOnce) {
    DlgOpenWith2 byMouse(QStringLiteral("a.png"), Programs(3));
    // The driver never presses "open", so the 1 has to come from the double click itself.
    EXPECT_EQ(DriveModal<DlgOpenWith2>([&] { return byMouse.DoModal(); },
                                       [&](DlgOpenWith2* w) { QTest::mouseDClick(List(w), Qt::LeftButton, {}, RowCentre(List(w), 1)); }),
              1);
    EXPECT_EQ(byMouse.GetChosenIndex(), 1);

    DlgOpenWith2 byKeys(QStringLiteral("a.png"), Programs(3));
    EXPECT_EQ(DriveModal<DlgOpenWith2>([&] { return byKeys.DoModal(); },
                                       [&](DlgOpenWith2* w) {
                                           // The default row 0 is chosen at the start, so the keys
                                           // lead to 1, 2 and again 2; a list that wrapped round
                                           // would end at 0.
                                           QTest::keyClick(List(w), Qt::Key_Down);
                                           QTest::keyClick(List(w), Qt::Key_Down);
                                           QTest::keyClick(List(w), Qt::Key_Down);  // stays on the last
                                           QTest::keyClick(List(w), Qt::Key_Return);
                                       }),
              1);
    EXPECT_EQ(byKeys.GetChosenIndex(), 2);
}

TEST_F(OpenWithDialogTest, AListLongerThanTheBoxScrollsToTheChosenRowAndByTheWheel) {
    DlgOpenWith2 dlg(QStringLiteral("a.png"), Programs(9));
    int offsetAtEnd = -1, offsetAfterWheel = -1, rowsFit = 0;
    DriveModal<DlgOpenWith2>([&] { return dlg.DoModal(); }, [&](DlgOpenWith2* w) {
        CProgramListUI* list = List(w);
        rowsFit = list->height() / list->GetRowHeight();
        QTest::keyClick(list, Qt::Key_End);
        offsetAtEnd = list->GetScrollOffset();
        // An angle delta of 120 is one notch of the wheel, upwards.
        QWheelEvent up(QPointF(40, 40), list->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &up);
        offsetAfterWheel = list->GetScrollOffset();
        // The row under the pointer is the one a click chooses, scrolled or not.
        QTest::mouseClick(list, Qt::LeftButton, {}, RowCentre(list, 6));
        ClickControl(w, QStringLiteral("open"));
    });
    ASSERT_GT(rowsFit, 0);
    // If all nine rows fitted there would be nothing to scroll, and the offsets below would prove
    // nothing.
    ASSERT_LT(rowsFit, 9);
    // The furthest offset is the height of all rows less the visible height: for a box 220 high,
    // 396 - 220 = 176. One notch then takes off a row, which leaves 132.
    EXPECT_EQ(offsetAtEnd, 9 * 44 - List(&dlg)->height());
    EXPECT_EQ(offsetAfterWheel, offsetAtEnd - 44);
    EXPECT_EQ(dlg.GetChosenIndex(), 6);
}

TEST_F(OpenWithDialogTest, WithoutAProgramALineSaysSoAndOpenCannotBePressed) {
    DlgOpenWith2 dlg(QStringLiteral("scan.xyz"), {});
    bool listShown = true, lineShown = false, openEnabled = true, stillOpen = false;
    const int code = DriveModal<DlgOpenWith2>([&] { return dlg.DoModal(); }, [&](DlgOpenWith2* w) {
        listShown = List(w)->IsVisible();
        lineShown = w->FindControl(QStringLiteral("no_app"))->IsVisible();
        openEnabled = w->FindControl(QStringLiteral("open"))->IsEnabled();
        // A press on the disabled button must change nothing. The window is checked before
        // "cancel" is pressed, which is what ends the modal loop with code 2.
        ClickControl(w, QStringLiteral("open"));
        stillOpen = !w->IsClosed();
        ClickControl(w, QStringLiteral("cancel"));
    });
    EXPECT_FALSE(listShown);
    EXPECT_TRUE(lineShown);
    EXPECT_FALSE(openEnabled);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(dlg.GetChosen().id.isEmpty());
}
