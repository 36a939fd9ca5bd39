// The message box: buttons by type, their results, the close box, the embedded skin.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/skin/skin_archive.h"
#include "popup_dialog/message_box.h"
#include "popup_fixture.h"

namespace {

// Covers the message box in two ways. Tests about results open it modally through DriveModal,
// where the first callable blocks in the show function and the second receives the open box and
// answers it. Tests about looks construct a CMessageBox and call Create, then read its controls
// directly. The skin archive setting is shared by the whole process and one test points it
// elsewhere, so it is set both before and after each test.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { UseStagedSkins(); }
    void TearDown() override { UseStagedSkins(); }
};

// The right button is the agreeing one: 1 for OK and 6 for yes. The left one gives 2 for cancel or
// 7 for no. The close box gives 8 whatever the type, so a caller can tell it apart from cancel and
// no. These are the values of the Windows IDOK, IDCANCEL, IDYES, IDNO and IDCLOSE.
TEST_F(MessageBoxTest, EveryButtonAndTheCloseBoxGiveTheirCode) {
    struct Case {
        int type;
        const char* click;
        int code;
    } cases[] = {
        {kMsgBoxOk, "right_btn", 1},       {kMsgBoxOk, "cls", 8},
        {kMsgBoxOkCancel, "right_btn", 1}, {kMsgBoxOkCancel, "left_btn", 2}, {kMsgBoxOkCancel, "cls", 8},
        {kMsgBoxYesNo, "right_btn", 6},    {kMsgBoxYesNo, "left_btn", 7},    {kMsgBoxYesNo, "cls", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.click);
        // The show call returns only once the box is answered, so the click has to come from the
        // second callable while the first is still waiting. The code of the clicked button is what
        // the show call returns.
        const int code = DriveModal<CMessageBox>(
            [&] { return ShowMessageBox(nullptr, QStringLiteral("保存失败"), c.type, QStringLiteral("center"), false); },
            [&](CMessageBox* box) { EXPECT_TRUE(ClickControl(box, QString::fromLatin1(c.click))); });
        EXPECT_EQ(code, c.code);
    }
}

// Return and the keypad's Enter are separate keys in Qt, and both are covered. Escape in a yes/no
// box gives 8 and not the 7 of the left button.
TEST_F(MessageBoxTest, EnterAnswersWithTheRightButtonAndEscapeWithTheCloseBox) {
    struct Case {
        int type;
        Qt::Key key;
        int code;
    } cases[] = {
        {kMsgBoxOk, Qt::Key_Return, 1},    {kMsgBoxOkCancel, Qt::Key_Enter, 1},
        {kMsgBoxYesNo, Qt::Key_Return, 6}, {kMsgBoxYesNo, Qt::Key_Escape, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(int(c.key)));
        const int code = DriveModal<CMessageBox>(
            [&] { return ShowMessageBox(nullptr, QStringLiteral("保存失败"), c.type, QStringLiteral("center"), false); },
            [&](CMessageBox* box) {
                QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
                // The event goes straight to the box, so the test does not depend on which window
                // has the keyboard focus.
                QCoreApplication::sendEvent(box, &press);
            });
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(MessageBoxTest, ButtonsCarryTheirTextsPositionsAndPictures) {
    struct Case {
        int type;
        // An empty buttonText keeps the type's default caption, and an empty left means that no
        // left button may exist. Positions are written as left, top, right, bottom, so
        // "108,0,232,36" is a button 124 wide and 36 high.
        QString buttonText, right, left, rightPos;
    } cases[] = {
        {kMsgBoxOk, QString(), QStringLiteral("确定"), QString(), QStringLiteral("108,0,232,36")},
        {kMsgBoxOk, QStringLiteral("我知道了"), QStringLiteral("我知道了"), QString(), QStringLiteral("108,0,232,36")},
        {kMsgBoxOkCancel, QString(), QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("184,0,318,36")},
        {kMsgBoxYesNo, QString(), QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("184,0,318,36")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CMessageBox box(nullptr, QStringLiteral("文本"), c.type, QStringLiteral("center"), false, c.buttonText);
        // Created without the visible flag, so the texts, images and float positions are checked
        // before the box is shown.
        box.Create(nullptr, QString(), skin::kDialogStyle & ~skin::kWsVisible, 0);
        ASSERT_TRUE(box.SkinLoaded());
        EXPECT_EQ(box.GetStyle(), 0u);
        skin::CButtonUI* right = box.RightButton();
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(right->GetName(), QStringLiteral("right_btn"));
        EXPECT_EQ(right->GetText(), c.right);
        EXPECT_EQ(right->GetFloatPos(), skin::ParseRect(c.rightPos));
        EXPECT_EQ(right->GetTextColor(), QColor(255, 255, 255));
        // The picture is a strip of states, each 124 wide: normal starts at 0, hot at 124 and
        // pushed at 248. The grey button's hot image below uses the same steps.
        EXPECT_EQ(right->GetNormalImage(), QStringLiteral("file='images/btn-orange.png' source='0,0,124,36'"));
        EXPECT_EQ(right->GetPushedImage(), QStringLiteral("file='images/btn-orange.png' source='248,0,372,36'"));
        // Font 3 is the largest of the four the skin sets up, 16 pixels high.
        EXPECT_EQ(right->GetFontIndex(), 3);
        EXPECT_EQ(right->GetParentContainer(), box.FindControl(QStringLiteral("btn_area")));
        if (c.left.isEmpty()) {
            // The button must be missing from the control tree as well, not just from the
            // accessor. The quiet lookup is used because finding nothing is the expected result.
            EXPECT_EQ(box.LeftButton(), nullptr);
            EXPECT_EQ(box.FindControlQuiet(QStringLiteral("left_btn")), nullptr);
        } else {
            ASSERT_NE(box.LeftButton(), nullptr);
            EXPECT_EQ(box.LeftButton()->GetText(), c.left);
            EXPECT_EQ(box.LeftButton()->GetFloatPos(), QRect(32, 0, 124, 36));
            EXPECT_EQ(box.LeftButton()->GetTextColor(), QColor(0x88, 0x88, 0x88));
            EXPECT_EQ(box.LeftButton()->GetHotImage(), QStringLiteral("file='images/btn-grey.png' source='124,0,248,36'"));
        }
        // Everything above reads attributes. The GetPos values below are results of the layout, so
        // they are read after the box is shown.
        box.show();
        // the buttons sit inside the window's button row and do not overlap
        const QRect area = box.FindControl(QStringLiteral("btn_area"))->GetPos();
        EXPECT_TRUE(area.contains(right->GetPos())) << area.x() << "," << right->GetPos().x();
        // One-button boxes have no left button, so the overlap check applies to the two-button
        // types only.
        if (box.LeftButton()) {
            EXPECT_FALSE(box.LeftButton()->GetPos().intersects(right->GetPos()));
        }
    }
}

TEST_F(MessageBoxTest, WithButtonIsOneButtonAndLeftAlignedText) {
    const int code = DriveModal<CMessageBox>(
        [] { return ShowMessageBoxWithButton(nullptr, QStringLiteral("GIF图片格式暂不支持格式转换哦~"), QStringLiteral("我知道了")); },
        [](CMessageBox* box) {
            EXPECT_EQ(box->RightButton()->GetText(), QStringLiteral("我知道了"));
            // The same place as "108,0,232,36" in the test above, given here as x, y, width and
            // height.
            EXPECT_EQ(box->RightButton()->GetFloatPos(), QRect(108, 0, 124, 36));
            EXPECT_EQ(box->LeftButton(), nullptr);
            auto labels = ChildrenOf<CLabelUI2>(box);
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->GetAlignment(), QStringLiteral("left"));
            EXPECT_EQ(labels[0]->GetFloatPos(), QRect(43, 25, 300, 65));
            // This is the archive's skin. The embedded one is called msgbox1.xml.
            EXPECT_EQ(box->GetSkinFile(), QStringLiteral("msgbox.xml"));
            // Answering the box lets the blocked call return. The custom caption does not change
            // the code, which is still 1.
            ClickControl(box, QStringLiteral("right_btn"));
        });
    EXPECT_EQ(code, 1);
}

TEST_F(MessageBoxTest, EmbeddedSkinWorksWithoutTheArchive) {
    // With the archive path pointing nowhere, only a skin built into the program can load.
    // TearDown puts the staged skins back for the tests that follow.
    skin::SetResourceArchive(QStringLiteral("/nonexistent/resources"), QStringLiteral("res.zip"));
    EXPECT_FALSE(skin::ResourceArchiveExists());
    const int code = DriveModal<CMessageBox>(
        [] { return ShowMessageBox(nullptr, QStringLiteral("图片查看失败，请重新下载看图软件"), kMsgBoxOk, QStringLiteral("left"), true); },
        [](CMessageBox* box) {
            EXPECT_TRUE(box->SkinLoaded());
            EXPECT_EQ(box->GetSkinFile(), QStringLiteral("msgbox1.xml"));
            EXPECT_EQ(box->GetClientSize(), QSize(392, 182));
            ASSERT_NE(box->FindControlQuiet(QStringLiteral("cls")), nullptr);
            ClickControl(box, QStringLiteral("cls"));
        });
    EXPECT_EQ(code, 8);
    // the archive skin is gone, but the box still offers its button
    const int code2 = DriveModal<CMessageBox>(
        [] { return ShowMessageBox(nullptr, QStringLiteral("x"), kMsgBoxYesNo); },
        [](CMessageBox* box) {
            EXPECT_FALSE(box->SkinLoaded());
            ClickControl(box, QStringLiteral("left_btn"));
        });
    EXPECT_EQ(code2, 7);
}

TEST_F(MessageBoxTest, BothSkinsHaveTheSameLayout) {
    // The two skins are separate files that must be kept in step. A layout change made in only one
    // of them fails here, and the trace tells which one was being checked.
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        CMessageBox box(nullptr, QStringLiteral("x"), kMsgBoxOk, QStringLiteral("center"), embedded);
        box.Create(nullptr, QString(), 0, 0);
        box.show();
        ASSERT_TRUE(box.SkinLoaded());
        EXPECT_EQ(box.GetClientSize(), QSize(392, 182));
        EXPECT_EQ(box.GetWindowInfo().shadowSize, 9);
        EXPECT_EQ(box.GetWindowInfo().shadowCorner, QMargins(10, 10, 10, 10));
        EXPECT_EQ(box.GetWindowInfo().shadowImage, QStringLiteral("Images/shadow.png"));
        // The close box ends at 362 + 30 = 392, flush with the right edge. The areas follow each
        // other downwards: content from 30 to 130, buttons from 130 to 166, and 16 pixels left
        // free at the bottom.
        EXPECT_EQ(box.FindControl(QStringLiteral("cls"))->GetPos(), QRect(362, 0, 30, 30));
        EXPECT_EQ(box.FindControl(QStringLiteral("content_area"))->GetPos(), QRect(0, 30, 392, 100));
        EXPECT_EQ(box.FindControl(QStringLiteral("btn_area"))->GetPos(), QRect(0, 130, 392, 36));
        // Fonts 0 to 3 are 13, 14, 15 and 16 pixels high. The buttons choose theirs by this index,
        // so the order matters as much as the sizes.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(box.GetFont(i).pixelSize(), 13 + i);
        // the whole window drags, except where a control takes the click
        const QPoint origin = box.GetClientRectOnScreen().topLeft();
        // The point (10, 170) lies below the button row, which ends at 166, so no button is under
        // it. The hit test message carries screen coordinates, hence the added origin, and a
        // caption answer is what makes the spot drag the window.
        EXPECT_EQ(box.SendMessage(skin::kMsgNcHitTest, 0, skin::MakeLParam(origin + QPoint(10, 170))), skin::kHtCaption);
        // the lone button is centred in the window
        const QRect right = box.RightButton()->GetPos();
        // 196 is half of the 392 wide window. Two pixels are allowed for rounding.
        EXPECT_NEAR(right.center().x(), 196, 2);
    }
}

TEST_F(MessageBoxTest, WithoutTextOnlyTheButtonsShow) {
    CMessageBox box(nullptr, QString(), kMsgBoxOkCancel, QStringLiteral("center"), false);
    box.Create(nullptr, QString(), 0, 0);
    // An empty text creates no label at all, rather than one with nothing in it.
    EXPECT_TRUE(ChildrenOf<CLabelUI2>(&box).isEmpty());
    EXPECT_NE(box.RightButton(), nullptr);
    EXPECT_NE(box.LeftButton(), nullptr);
}

// Inked extent of a label painted on white.
QRect InkOf(CLabelUI2* label) {
    // The label is painted into an image and the result is judged by its pixels. Coordinates match
    // the label's own as long as one widget pixel is one image pixel.
    const QImage img = label->grab().toImage();
    // Starts as a null rectangle, which uniting ignores, so the first dark pixel sets the extent.
    // It stays empty if nothing was drawn. Grey runs from 0 for black to 255 for white, and the
    // limit of 200 leaves out the faintest edges of the smoothed glyphs.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 200) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(MessageBoxTest, LabelWrapsCentresVerticallyAndAlignsByItsWord) {
    skin::CContainerUI host;
    host.SetBkColor(Qt::white);
    host.resize(300, 65);
    auto* label = new CLabelUI2;
    // Floating with a fixed position makes the label fill the 300 x 65 host, so the numbers below
    // are measured from the label's edges.
    label->SetAttribute(QStringLiteral("float"), QStringLiteral("true"));
    label->SetAttribute(QStringLiteral("pos"), QStringLiteral("0,0,300,65"));
    label->SetTextColor(Qt::black);
    // A white background keeps the empty area above the grey limit, so that only the black text
    // counts as ink.
    label->SetBkColor(Qt::white);
    host.Add(label);
    host.show();
    label->SetText(QStringLiteral("短"));
    // Measured before any SetAlignment call, so this also fixes centring as the default.
    const QRect center = InkOf(label);
    label->SetAlignment(QStringLiteral("left"));
    const QRect left = InkOf(label);
    label->SetAlignment(QStringLiteral("right"));
    const QRect right = InkOf(label);
    // Without this, a label that draws nothing would give null rectangles and the comparisons
    // below would mean little.
    ASSERT_FALSE(center.isEmpty());
    EXPECT_LT(left.left(), 4);
    EXPECT_GT(right.right(), 295);
    EXPECT_NEAR(center.center().x(), 150, 4);
    // vertically centred
    EXPECT_NEAR(center.top(), 65 - 1 - center.bottom(), 3);
    // a long text without blanks breaks into several lines, still centred
    label->SetText(QString(40, QChar(0x56FE)));
    const QRect wrapped = InkOf(label);
    // More than twice the height of the single character shows that the text was broken into
    // lines. The width check then makes sure they stay within the label.
    EXPECT_GT(wrapped.height(), 2 * center.height());
    EXPECT_LE(wrapped.width(), 300);
    // The blank rows above the ink are its top, and those below are 64 minus its bottom. Centred
    // text keeps the two within 3 pixels of each other.
    EXPECT_NEAR(wrapped.top(), 65 - 1 - wrapped.bottom(), 3);
}

}  // namespace
