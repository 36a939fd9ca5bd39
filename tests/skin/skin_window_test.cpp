// The skin layer driven through whole windows: loading from archives, bad input, layout,
// sprite cells, notifications and hooks.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/skin/skin_list.h"
#include "skin_fixture.h"
#include "support/temp_root.h"

using namespace skin;

namespace {

// The skin most tests here load. Its numbers are the base of the expected positions, so a changed
// height or width moves them. Two classes are unknown on purpose: <Missing>, which no window
// makes, and <CenterEdit>, which one test's window makes itself. Row 1 of the list is disabled to
// show that it can't be selected.
const char* kGoodSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30">
  <Font id="0" name="微软雅黑" size="13"/>
  <Font id="3" name="微软雅黑" size="16" bold="true"/>
  <Default name="Edit" value="textcolor=&quot;#FF112233&quot; maxchar=&quot;3&quot;"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <HorizontalLayout name="top" height="30">
      <Control/>
      <Button name="cls" width="30" normalimage="file='sprite.png' source='0,0,10,10'"
              hotimage="file='sprite.png' source='10,0,20,10'" pushedimage="file='sprite.png' source='20,0,30,10'"/>
    </HorizontalLayout>
    <HorizontalLayout name="middle" inset="10,5,10,5" childpadding="4">
      <Option name="a" group="g" text="A" width="50" selected="true"/>
      <Option name="b" group="g" text="B" width="50"/>
      <CheckBox name="c" text="C" padding="6,0,0,0"/>
    </HorizontalLayout>
    <List name="list" height="60" itemhotbkcolor="#FFEEEEEE">
      <ListLabelElement name="row0" text="zero" height="20"/>
      <ListLabelElement name="row1" text="one" height="20" enabled="false"/>
      <ListContainerElement name="row2" height="20"><Label name="row2label" text="two"/></ListContainerElement>
    </List>
    <TabLayout name="tabs" height="20"><Label name="page0"/><Label name="page1"/></TabLayout>
    <Container name="floats" height="40">
      <Label name="floater" float="true" pos="5,6,25,16" text="f"/>
      <Edit name="edit" float="true" pos="30,0,130,30" numberonly="true"/>
      <CenterEdit name="custom" float="true" pos="140,0,240,30"/>
      <Edit name="notes" float="true" pos="250,0,300,30" multiline="true" maxchar="5"/>
    </Container>
    <Missing name="ghost"/>
  </VerticalLayout>
</Window>)";

// Three 10 x 10 cells: red, green and blue for the normal, hot and pushed pictures of the button
// "cls".
QByteArray Sprite() { return SolidPng(30, 10, {Qt::red, Qt::green, Qt::blue}); }

class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Opened archives are kept beyond a single test, so they are dropped before a new one is
        // written.
        CSkinArchive::ClearCache();
        archive = dir.filePath(QStringLiteral("res.zip"));
        // bad.xml stops with its tags still open, and norootclass.xml is well formed but has the
        // wrong root element.
        ASSERT_TRUE(WriteZip(archive, {{"good.xml", kGoodSkin},
                                       {"sprite.png", Sprite()},
                                       {"bad.xml", "<Window size='1,1'><VerticalLayout>"},
                                       {"norootclass.xml", "<Dialog/>"}}));
    }
    // Creates the window without the visible flag, so a test can look at it or change it before
    // calling show. An empty zip means the fixture's own archive.
    std::unique_ptr<RecordingWindow> Make(const QString& skinFile, const QString& zip = QString()) {
        auto w = std::make_unique<RecordingWindow>(zip.isEmpty() ? archive : zip, skinFile);
        w->Create(nullptr, QString(), kDialogStyle & ~kWsVisible, 0);
        return w;
    }
    // The point is relative to the control. grab paints the control afresh, so the colour shows
    // its state at the time of the call.
    QColor PixelOf(CControlUI* c, QPoint p) { return c->grab().toImage().pixelColor(p); }

    TempRoot root;
    QTemporaryDir dir;
    QString archive;
};

TEST_F(SkinWindowTest, BadSkinSourcesGiveAnEmptyWindowAndAClearLogLine) {
    const QString notZip = dir.filePath(QStringLiteral("notzip.zip"));
    {
        QFile f(notZip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not an archive at all");
    }
    // The first two cases fail on the archive, the third on the entry and the last two on the XML.
    // An empty zip selects the good archive, so there only the skin can be at fault.
    struct Case {
        QString zip, skin, logPart;
    } cases[] = {
        {dir.filePath(QStringLiteral("absent.zip")), QStringLiteral("good.xml"), QStringLiteral("is missing")},
        {notZip, QStringLiteral("good.xml"), QStringLiteral("not a usable zip archive")},
        {QString(), QStringLiteral("nothere.xml"), QStringLiteral("skin nothere.xml is missing")},
        {QString(), QStringLiteral("bad.xml"), QStringLiteral("malformed XML")},
        {QString(), QStringLiteral("norootclass.xml"), QStringLiteral("not <Window>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin.toStdString() + " " + c.zip.toStdString());
        // Created before the window, because the skin is loaded and the error logged inside Make.
        LogCapture log;
        auto w = Make(c.skin, c.zip);
        // A failed skin doesn't stop the window from being created. It has a root but none of the
        // skin's controls, so code that looks one up has to cope with null.
        EXPECT_TRUE(w->IsCreated());
        EXPECT_FALSE(w->SkinLoaded());
        ASSERT_NE(w->GetRoot(), nullptr);
        EXPECT_EQ(w->FindControlQuiet(QStringLiteral("cls")), nullptr);
        EXPECT_EQ(w->initCount, 1);  // the window still runs its init hook
        EXPECT_TRUE(log.Has(c.logPart)) << log.lines.join('\n').toStdString();
        w->show();
        w->grab();  // painting an empty window is fine
    }
}

TEST_F(SkinWindowTest, UnknownClassesAndMissingNamesAreLoggedNotFatal) {
    LogCapture log;
    auto w = Make(QStringLiteral("good.xml"));
    // One unknown element costs only that element; the rest of the skin is still built.
    ASSERT_TRUE(w->SkinLoaded());
    EXPECT_TRUE(log.Has(QStringLiteral("<Missing>")));
    EXPECT_EQ(w->FindControl(QStringLiteral("ghost")), nullptr);
    EXPECT_EQ(w->FindControl(QStringLiteral("no_such_control")), nullptr);
    EXPECT_TRUE(log.Has(QStringLiteral("\"no_such_control\"")));
}

TEST_F(SkinWindowTest, MissingPictureIsLoggedOnceAndDrawsNothing) {
    LogCapture log;
    auto w = Make(QStringLiteral("good.xml"));
    auto* cls = w->FindControlAs<CButtonUI>(QStringLiteral("cls"));
    ASSERT_NE(cls, nullptr);
    cls->SetNormalImage(QStringLiteral("file='images/none.png' source='0,0,10,10'"));
    w->show();
    // Painted twice on purpose: a missing picture is looked for on painting, and a line for each
    // repaint would flood the log.
    cls->grab();
    cls->grab();
    EXPECT_EQ(log.lines.filter(QStringLiteral("images/none.png")).size(), 1);
}

TEST_F(SkinWindowTest, LayoutFollowsFixedSizesInsetPaddingAndFloats) {
    auto w = Make(QStringLiteral("good.xml"));
    w->show();
    EXPECT_EQ(w->GetClientSize(), QSize(300, 200));
    // The nameless control in front takes the free width, 300 - 30 = 270, and so pushes the button
    // to the right edge.
    EXPECT_EQ(w->FindControl(QStringLiteral("cls"))->GetPos(), QRect(270, 0, 30, 30));
    // middle stretches: 200 - 30 - 60 - 20 - 40 = 50
    EXPECT_EQ(w->FindControl(QStringLiteral("middle"))->GetPos(), QRect(0, 30, 300, 50));
    // The inset of 10,5,10,5 moves the first child to x = 10 and y = 30 + 5, and leaves 50 - 10 =
    // 40 of the height.
    EXPECT_EQ(w->FindControl(QStringLiteral("a"))->GetPos(), QRect(10, 35, 50, 40));
    // 10 + 50 for the first option plus a childpadding of 4 gives 64.
    EXPECT_EQ(w->FindControl(QStringLiteral("b"))->GetPos(), QRect(64, 35, 50, 40));
    // the check box takes what is left after its padding: 280 - 50 - 50 - 8 - 6
    EXPECT_EQ(w->FindControl(QStringLiteral("c"))->GetPos(), QRect(124, 35, 166, 40));
    // A float's pos is left, top, right, bottom within its parent. The parent starts at 30 + 50 +
    // 60 + 20 = 160, so 5,6,25,16 becomes a 20 x 10 box at y = 166.
    EXPECT_EQ(w->FindControl(QStringLiteral("floater"))->GetPos(), QRect(5, 166, 20, 10));
    // hiding a control gives its space to the others
    w->FindControl(QStringLiteral("list"))->SetVisible(false);
    // The 60 of the list is added to the 50 the stretching row had. The layout is already up to
    // date when SetVisible returns.
    EXPECT_EQ(w->FindControl(QStringLiteral("middle"))->GetPos().height(), 110);
}

TEST_F(SkinWindowTest, ButtonDrawsTheSpriteCellOfItsState) {
    auto w = Make(QStringLiteral("good.xml"));
    w->show();
    auto* cls = w->FindControlAs<CButtonUI>(QStringLiteral("cls"));
    ASSERT_NE(cls, nullptr);
    // The middle of the 30 x 30 button. It lies outside an unscaled 10 x 10 cell, so it also shows
    // that the cell is stretched over the button.
    const QPoint mid(15, 15);
    EXPECT_EQ(PixelOf(cls, mid), QColor(Qt::red));
    // The enter event is sent directly, so the test doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(cls, &enter);
    EXPECT_TRUE(cls->IsHot());
    EXPECT_EQ(PixelOf(cls, mid), QColor(Qt::green));
    QTest::mousePress(cls, Qt::LeftButton, {}, mid);
    // The button is hot and pressed at once here, and the pushed picture wins.
    EXPECT_EQ(PixelOf(cls, mid), QColor(Qt::blue));
    QTest::mouseRelease(cls, Qt::LeftButton, {}, mid);
    EXPECT_EQ(w->clicks, QStringList{QStringLiteral("cls")});
    // disabled: no disabled picture given, so the normal cell, and no click
    cls->SetEnabled(false);
    QTest::mouseClick(cls, Qt::LeftButton, {}, mid);
    EXPECT_EQ(w->clicks.size(), 1);
}

TEST_F(SkinWindowTest, OptionsOfAGroupExcludeEachOtherAndCheckBoxesToggle) {
    auto w = Make(QStringLiteral("good.xml"));
    w->show();
    auto* a = w->FindControlAs<COptionUI>(QStringLiteral("a"));
    auto* b = w->FindControlAs<COptionUI>(QStringLiteral("b"));
    auto* c = w->FindControlAs<CCheckBoxUI>(QStringLiteral("c"));
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->IsSelected());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    // The option that loses the selection reports first, with 0, then the new one with 1. There is
    // no entry from loading the skin, although "a" starts out selected.
    EXPECT_EQ(w->Filtered(QStringLiteral("selectchanged")),
              (QStringList{QStringLiteral("selectchanged:a:0"), QStringLiteral("selectchanged:b:1")}));
    // a selected option of a group stays selected when clicked again
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->IsSelected());
    QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_TRUE(c->GetCheck());
    QTest::mouseClick(c, Qt::LeftButton);
    EXPECT_FALSE(c->GetCheck());
    // Two from the change from a to b and two from the check box. The second click on b adds none,
    // as nothing changed.
    EXPECT_EQ(w->Filtered(QStringLiteral("selectchanged")).size(), 4);
    // Clicks are counted whether or not the selection changes: b twice and c twice.
    EXPECT_EQ(w->Filtered(QStringLiteral("click")).size(), 4);
}

TEST_F(SkinWindowTest, ListRowsReportTheirIndexAndDisabledRowsDoNot) {
    auto w = Make(QStringLiteral("good.xml"));
    w->show();
    auto* list = w->FindControlAs<CListUI>(QStringLiteral("list"));
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(w->FindControl(QStringLiteral("row0")), Qt::LeftButton);
    QTest::mouseClick(w->FindControl(QStringLiteral("row1")), Qt::LeftButton);
    // a click on the label inside a container row selects the row
    QTest::mouseClick(w->FindControl(QStringLiteral("row2label")), Qt::LeftButton);
    // The disabled row reports nothing but keeps its place in the count, so the third row is 2 and
    // not 1.
    EXPECT_EQ(w->Filtered(QStringLiteral("itemselect")),
              (QStringList{QStringLiteral("itemselect:list:0"), QStringLiteral("itemselect:list:2")}));
    EXPECT_EQ(list->GetCurSel(), 2);
}

TEST_F(SkinWindowTest, TabLayoutShowsOnePageAndReportsTheSwitch) {
    auto w = Make(QStringLiteral("good.xml"));
    w->show();
    auto* tabs = w->FindControlAs<CTabLayoutUI>(QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(w->FindControl(QStringLiteral("page0"))->isVisible());
    EXPECT_FALSE(w->FindControl(QStringLiteral("page1"))->isVisible());
    EXPECT_TRUE(tabs->SelectItem(1));
    // There are two pages, so index 2 is out of range: the call fails, the current page stays and
    // no tabselect is sent.
    EXPECT_FALSE(tabs->SelectItem(2));
    EXPECT_TRUE(w->FindControl(QStringLiteral("page1"))->isVisible());
    EXPECT_FALSE(w->FindControl(QStringLiteral("page0"))->isVisible());
    EXPECT_EQ(w->Filtered(QStringLiteral("tabselect")), QStringList{QStringLiteral("tabselect:tabs:1")});
}

TEST_F(SkinWindowTest, HitTestFollowsTheCaptionAndMessagesReachTheHooks) {
    auto w = Make(QStringLiteral("good.xml"));
    w->MoveClientTo(QPoint(100, 100));
    w->show();
    // Hit tests take screen positions, so the offsets below are added to the real origin of the
    // client area.
    const QPoint origin = w->GetClientRectOnScreen().topLeft();
    // The skin's caption is the top 30 rows: 10 down is inside it, 40 down is not.
    EXPECT_EQ(w->SendMessage(kMsgNcHitTest, 0, MakeLParam(origin + QPoint(10, 10))), kHtCaption);
    EXPECT_EQ(w->SendMessage(kMsgNcHitTest, 0, MakeLParam(origin + QPoint(10, 40))), kHtClient);
    // The create message is the only one so far; the two hit tests were answered without reaching
    // the hook.
    EXPECT_EQ(w->custom, QStringList{QStringLiteral("%1:0:0").arg(kMsgCreate)});
    w->custom.clear();
    w->PostMessage(3054, 2, 0);
    w->PostMessage(3054, -1, 0);
    // Posted messages wait in the event queue, so they arrive only once it runs. They keep their
    // order, and -1 comes through with its sign.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->custom, (QStringList{QStringLiteral("3054:2:0"), QStringLiteral("3054:-1:0")}));
    w->SetTimer(7, 1);
    EXPECT_TRUE(w->HasTimer(7));
    // A timer with a 1 ms period can fire any number of times while waiting, so the test looks for
    // its message and doesn't count.
    QTRY_VERIFY_WITH_TIMEOUT(w->custom.contains(QStringLiteral("%1:7:0").arg(kMsgTimer)), 2000);
    w->KillTimer(7);
    EXPECT_FALSE(w->HasTimer(7));
}

TEST_F(SkinWindowTest, ModalRunReturnsTheCloseCodeAndWindowInitComesOnce) {
    auto w = Make(QStringLiteral("good.xml"));
    // ShowModal blocks, so the click and the close are set up beforehand and run in its event
    // loop.
    QTimer::singleShot(0, w.get(), [&] { w->FindControlAs<CButtonUI>(QStringLiteral("cls"))->Activate(); });
    // OnClick only records; close from a timer after the click arrived
    QTimer::singleShot(10, w.get(), [&] { w->Close(42); });
    EXPECT_EQ(w->ShowModal(), 42);
    // The windowinit notification comes with the first show and isn't repeated during the run.
    EXPECT_EQ(w->Filtered(QStringLiteral("windowinit")).size(), 1);
    EXPECT_EQ(w->clicks, QStringList{QStringLiteral("cls")});
    // a closed window's modal run returns at once
    EXPECT_EQ(w->ShowModal(), 42);
}

TEST_F(SkinWindowTest, EditsReportOnlyTheUsersChangesAndWindowsMakeTheirOwnClasses) {
    struct Window : RecordingWindow {
        using RecordingWindow::RecordingWindow;
        // Asked for classes the skin layer may not know. Null means this window doesn't know it
        // either, so <Missing> is still left out.
        CControlUI* CreateControl(const QString& cls) override {
            if (cls != QLatin1String("CenterEdit")) return nullptr;
            auto* e = new CEditUI;
            e->SetTextAlign(kAlignCenter | kAlignVCenter);
            return e;
        }
    };
    Window w(archive, QStringLiteral("good.xml"));
    w.Create(nullptr, QString(), 0, 0);
    w.show();
    auto* edit = w.FindControlAs<CEditUI>(QStringLiteral("edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetTextColor(), QColor(0x11, 0x22, 0x33));  // from the skin's Default entry
    EXPECT_EQ(edit->GetMaxChar(), 3);
    // Text set by the program sends no textchanged, so a handler that sets the text itself doesn't
    // trigger itself again.
    edit->SetText(QStringLiteral("12"));
    EXPECT_TRUE(w.Filtered(QStringLiteral("textchanged")).isEmpty());
    edit->SetFocusToEdit();
    // With "12" in the field, 3 is taken, "a" is refused by numberonly, and 4 and 5 go over the
    // maxchar of 3 from the Default entry. One accepted key makes one notification.
    QTest::keyClicks(edit->LineEdit(), QStringLiteral("3a45"));
    EXPECT_EQ(edit->GetText(), QStringLiteral("123"));  // digits only, three at most
    EXPECT_EQ(w.Filtered(QStringLiteral("textchanged")).size(), 1);
    auto* custom = w.FindControlAs<CEditUI>(QStringLiteral("custom"));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->LineEdit()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // a multiline field keeps line breaks and its limit, and reports typing only
    auto* notes = w.FindControlAs<CEditUI>(QStringLiteral("notes"));
    ASSERT_TRUE(notes && notes->IsMultiline());
    notes->SetText(QStringLiteral("a\nb"));
    EXPECT_EQ(notes->GetText(), QStringLiteral("a\nb"));
    EXPECT_EQ(w.Filtered(QStringLiteral("textchanged")).size(), 1);
    notes->SetFocusToEdit();
    // SetText need not leave the cursor at the end, and the typed letters have to go behind the
    // "b".
    notes->TextBox()->moveCursor(QTextCursor::End);
    QTest::keyClicks(notes->TextBox(), QStringLiteral("cdefg"));
    // The line break counts towards the limit of 5: "a", the break and "b" make three, so only c
    // and d still fit.
    EXPECT_EQ(notes->GetText(), QStringLiteral("a\nbcd"));
    EXPECT_GE(w.Filtered(QStringLiteral("textchanged")).size(), 2);
}

// A Qt widget without a parent opens as a window of its own when shown, so a loose control must
// only remember the wish. IsVisible gives that remembered state, isVisible what is really on
// screen.
TEST(SkinControls, ControlsOutsideAWindowNeverShowAsWindows) {
    TestApp();
    CButtonUI loose;
    loose.SetAttribute(QStringLiteral("visible"), QStringLiteral("true"));
    loose.SetVisible(false);
    loose.SetVisible(true);
    EXPECT_FALSE(loose.isVisible());
    EXPECT_TRUE(loose.IsVisible());
    CVerticalLayoutUI host;
    host.resize(100, 100);
    host.show();
    auto* hidden = new CLabelUI;
    hidden->SetVisible(false);
    // Adding the control to a visible host must not show it, because it was hidden before it had a
    // parent. The wish is carried out as soon as it is made visible again.
    host.Add(hidden);
    EXPECT_FALSE(hidden->isVisible());
    hidden->SetVisible(true);
    EXPECT_TRUE(hidden->isVisible());
    // As the only child without a fixed size it gets the whole 100 x 100 of the host.
    EXPECT_EQ(hidden->geometry(), QRect(0, 0, 100, 100));
}

TEST(SkinArchive, EntryNamesIgnoreCaseAndBackslashes) {
    TestApp();
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(WriteZip(zip, {{"Images/shadow.png", SolidPng(4, 4, {Qt::black})}}));
    auto a = CSkinArchive::OpenFile(zip);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Contains(QStringLiteral("images/Shadow.PNG")));
    EXPECT_TRUE(a->Contains(QStringLiteral("Images\\shadow.png")));
    // The folder is part of the name; only case and the direction of the slashes are ignored.
    EXPECT_FALSE(a->Contains(QStringLiteral("shadow.png")));
    EXPECT_EQ(a->Image(QStringLiteral("images/shadow.png")).size(), QSize(4, 4));
    LogCapture log;
    EXPECT_FALSE(CSkinArchive::OpenEmbedded(999));
    EXPECT_TRUE(log.Has(QStringLiteral("999")));
}

TEST(SkinAttributes, ValuesParseAsTheSkinsWriteThem) {
    QColor c;
    // Eight digits are alpha first, then red, green and blue, while QColor takes alpha last:
    // #80FF0000 is red with alpha 0x80. Six digits mean opaque. Colour names, a prefix without
    // digits and nine digits are refused.
    struct ColorCase {
        const char* text;
        bool ok;
        QColor want;
    } colors[] = {
        {"0xFF888888", true, QColor(0x88, 0x88, 0x88, 0xFF)},
        {"#80FF0000", true, QColor(255, 0, 0, 0x80)},
        {"#00FF00", true, QColor(0, 255, 0, 255)},
        {"red", false, QColor()},
        {"0x", false, QColor()},
        {"#123456789", false, QColor()},
    };
    for (const auto& k : colors) {
        SCOPED_TRACE(k.text);
        // Reset for each case, so a colour parsed earlier can't stand in for one that wasn't set.
        c = QColor();
        EXPECT_EQ(ParseColor(QString::fromLatin1(k.text), &c), k.ok);
        if (k.ok) {
            EXPECT_EQ(c, k.want);
        }
    }
    // The text gives left, top, right and bottom, with the right edge not included: 232 - 108 =
    // 124 wide.
    EXPECT_EQ(ParseRect(QStringLiteral("108,0,232,36")), QRect(108, 0, 124, 36));
    const ImageDescription s = ParseImageDescription(QStringLiteral("file='images/icon1.png' source='20,0,40,20' dest='12,8,32,28'"));
    EXPECT_EQ(s.file, QStringLiteral("images/icon1.png"));
    EXPECT_EQ(s.source, QRect(20, 0, 20, 20));
    EXPECT_EQ(s.dest, QRect(12, 8, 20, 20));
    // A description without a file has nothing to draw and is marked as not valid.
    EXPECT_FALSE(ParseImageDescription(QStringLiteral("source='0,0,1,1'")).valid);
    EXPECT_EQ(ParseImageDescription(QStringLiteral("images/bg_msg.png")).file, QStringLiteral("images/bg_msg.png"));
    // The word replaces only the horizontal part; the vertical centring is kept from the value
    // passed in.
    EXPECT_EQ(ParseAlign(QStringLiteral("right"), kAlignLeft | kAlignVCenter), unsigned(kAlignRight | kAlignVCenter));
    // x fills the low 16 bits and y the next 16: -3 is FFFD and 700 is 02BC. Reading back must
    // restore the sign, since screens left of or above the main one have negative positions.
    EXPECT_EQ(MakeLParam(QPoint(-3, 700)), qintptr(0x02BCFFFD));
    EXPECT_EQ(PointFromLParam(MakeLParam(QPoint(-3, 700))), QPoint(-3, 700));
}

}  // namespace
