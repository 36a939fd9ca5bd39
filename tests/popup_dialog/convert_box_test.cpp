// The conversion box: its drop-down list, the selection, the -1 cases, its buttons.
#include <gtest/gtest.h>

#include "platform/skin/skin_list.h"
#include "popup_dialog/convert_msg_box.h"
#include "popup_dialog/list_wnd.h"
#include "popup_dialog/menu_commands.h"
#include "popup_fixture.h"

using popup_dialog::kMsgListSelected;

namespace {

// The position in this list is the row number and the selection value, so index 2 is the TIFF
// entry.
const QStringList kFour = {QStringLiteral("JPEG格式 (*.jpg)"), QStringLiteral("PNG格式 (*.png)"),
                           QStringLiteral("TIFF格式 (*.tiff)"), QStringLiteral("BMP格式 (*.bmp)")};

class ConvertBoxTest : public ::testing::Test {
protected:
    // The skin archive is a shared setting, so each test selects the staged skins for itself.
    void SetUp() override { UseStagedSkins(); }
};

TEST_F(ConvertBoxTest, ButtonsAndCloseBoxWithoutAChoiceLeaveTheSelectionEmpty) {
    // Each way of closing has its own code: 1 for right_btn, 2 for left_btn and 8 for cls. None of
    // them counts as choosing a format.
    struct Case {
        const char* button;
        int code;
    } cases[] = {{"right_btn", 1}, {"left_btn", 2}, {"cls", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CConvertMsgBox box(nullptr, QStringLiteral("photo.gif"), kFour);
        const int code = DriveModal<CConvertMsgBox>([&] { return box.ShowConvertBox(); }, [&](CConvertMsgBox* w) {
            // The texts are checked here, while the box is open, because the click below ends it.
            EXPECT_EQ(w->FindControl(QStringLiteral("filename"))->GetText(), QStringLiteral("photo.gif"));
            EXPECT_EQ(w->FindControl(QStringLiteral("filename"))->GetToolTip(), QStringLiteral("photo.gif"));
            ClickControl(w, QString::fromLatin1(c.button));
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(box.GetSelection(), -1);
    }
}

TEST_F(ConvertBoxTest, DropDownListOpensUnderTheToggleAndAChosenRowBecomesTheSelection) {
    CConvertMsgBox box(nullptr, QStringLiteral("a.png"), kFour);
    // Created and shown without the modal call, so the test can go through the states step by step
    // and look at the box in between.
    box.Create(nullptr, QString(), 0, 0);
    box.MoveClientTo(QPoint(200, 150));
    box.show();
    auto* toggle = box.FindControlAs<skin::COptionUI>(QStringLiteral("dropList"));
    ASSERT_NE(toggle, nullptr);
    ClickControl(&box, QStringLiteral("dropList"));
    ASSERT_TRUE(toggle->IsSelected());
    CListWnd* list = box.GetListWnd();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // GetPos is relative to the client area while the list reports screen coordinates, so the
    // client origin is added before comparing.
    const QRect t = toggle->GetPos().translated(box.GetClientRectOnScreen().topLeft());
    const QRect l = list->GetClientRectOnScreen();
    // QRect::bottom() is the last row inside the rectangle, so bottom() + 1 is the first one below
    // the toggle. The list touches it without a gap or overlap.
    EXPECT_EQ(l.topLeft(), QPoint(t.left(), t.bottom() + 1));
    EXPECT_EQ(l.width(), t.width());
    EXPECT_EQ(l.height(), 130);  // 4 rows of 32 and the frame
    EXPECT_EQ(list->GetRowHeight(), 32);
    EXPECT_EQ(list->FindControlAs<skin::CListUI>(QStringLiteral("list"))->GetCount(), 4);
    // choose the third row: the list reports it, the box takes it and closes the list
    QTest::mouseClick(list->FindControlAs<skin::CListUI>(QStringLiteral("list"))->GetItemAt(2), Qt::LeftButton);
    // Runs pending events so that the row's report has reached the box before the results are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(box.GetSelection(), 2);
    // The toggle takes over the chosen row's text, so the selection can be seen once the list is
    // closed.
    EXPECT_EQ(toggle->GetText(), kFour[2]);
    EXPECT_FALSE(toggle->IsSelected());
    EXPECT_FALSE(list->isVisible());
    // losing the focus closes the list and keeps the selection
    ClickControl(&box, QStringLiteral("dropList"));
    EXPECT_TRUE(list->isVisible());
    // Leaves the selection at 2: closing this way is not a choice and does not reset an earlier
    // one.
    box.SendMessage(skin::kMsgKillFocus, 0, 0);
    EXPECT_FALSE(toggle->IsSelected());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box.GetSelection(), 2);
    // -1 and out-of-range rows change nothing but close the list
    ClickControl(&box, QStringLiteral("dropList"));
    // With four rows the valid numbers are 0 to 3, so 7 must be ignored and the earlier 2 stays.
    box.SendMessage(kMsgListSelected, 7, 0);
    EXPECT_EQ(box.GetSelection(), 2);
    EXPECT_FALSE(list->isVisible());
}

TEST_F(ConvertBoxTest, ListKeepsItsFittedHeightOnLaterOpenings) {
    // Leaves out the first format, so the list has three rows and a height other than in the test
    // above.
    const QStringList three = kFour.mid(1);
    CConvertMsgBox box(nullptr, QStringLiteral("a.jpg"), three);
    box.Create(nullptr, QString(), 0, 0);
    box.show();
    // The second round opens the list again after it was closed, so a height that changes on reuse
    // would show there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ClickControl(&box, QStringLiteral("dropList"));
        ASSERT_NE(box.GetListWnd(), nullptr);
        // Three rows of 32 and 2 for the frame make 98.
        EXPECT_EQ(box.GetListWnd()->GetClientRectOnScreen().height(), 3 * 32 + 2);
        // A second click on the toggle closes the list again.
        ClickControl(&box, QStringLiteral("dropList"));
        EXPECT_FALSE(box.GetListWnd()->isVisible());
    }
}

TEST_F(ConvertBoxTest, ClickElsewhereClosesTheListAndControlsStayClickable) {
    CConvertMsgBox box(nullptr, QStringLiteral("a.png"), kFour);
    box.Create(nullptr, QString(), 0, 0);
    box.MoveClientTo(QPoint(100, 100));
    box.show();
    ClickControl(&box, QStringLiteral("dropList"));
    ASSERT_TRUE(box.GetListWnd()->isVisible());
    // The point (5, 190) lies over an empty part of the box, which the hit test at the end reports
    // as caption.
    const QPoint screen = box.GetClientRectOnScreen().topLeft() + QPoint(5, 190);
    // A press on the caption arrives as a non-client message and not as a click on a control, so
    // the list has to close on this message too.
    box.SendMessage(skin::kMsgNcLButtonDown, skin::kHtCaption, skin::MakeLParam(screen));
    EXPECT_FALSE(box.GetListWnd()->isVisible());
    // over the file name the window is client area, over empty parts a caption to drag by
    const QRect name = box.FindControl(QStringLiteral("filename"))->GetPos();
    // The hit test takes screen coordinates, while control positions are relative to the client
    // area.
    const QPoint origin = box.GetClientRectOnScreen().topLeft();
    // Controls must answer as client area, or a click on them would start dragging the window.
    EXPECT_EQ(box.SendMessage(skin::kMsgNcHitTest, 0, skin::MakeLParam(origin + name.center())), skin::kHtClient);
    EXPECT_EQ(box.SendMessage(skin::kMsgNcHitTest, 0, skin::MakeLParam(origin + QPoint(5, 190))), skin::kHtCaption);
}

}  // namespace
