// The sprite buttons (which cell of the sprite each state draws) and the two layouts.
#include "toolbar_fixture.h"

#include <QImage>
#include <QPainter>

#include "toolbar/toolbar_button.h"
#include "widgets/widget_window.h"

using namespace wnd_main_toolbar;

namespace {

// Every cell filled with a colour that names its column and row.
QRgb CellColor(int column, int row) { return qRgb(10 + column * 17, 30 + row * 70, 200); }

// Builds a sprite in memory by filling its fields directly, so the tests need no picture file. The
// cell sizes are logical and the picture is scale times larger: 14 x 3 cells of 34 at scale 2 give
// 952 x 204 pixels.
CSpritePtr MakeSprite(int columns, int rows, int cellW, int cellH, int scale) {
    QImage picture(columns * cellW * scale, rows * cellH * scale, QImage::Format_ARGB32);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The painter lives for one cell, so none is open on the picture when it is converted
            // below.
            QPainter p(&picture);
            // Column 5 in row 1 becomes (95, 100, 200). Up to column 13 and row 2 the values stay
            // at or below 231, so no two cells share a colour and one pixel tells which was drawn.
            p.fillRect(QRect(c * cellW * scale, r * cellH * scale, cellW * scale, cellH * scale), QColor(CellColor(c, r)));
        }
    auto sprite = std::make_shared<CSpritePicture>(QStringLiteral("unused.png"));
    FCObjImage::FromQImage(picture, sprite->image, QImage::Format_ARGB32_Premultiplied);
    sprite->scale = scale;
    sprite->loadedRatio = scale;
    return sprite;
}

// What the item draws over a black square of its size, at the given device pixel ratio.
QImage Drawn(CWidgetItem& item, int dpr) {
    QImage target(item.Width() * dpr, item.Height() * dpr, QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical units: a 34 wide item covers all 68 pixels of the
    // target at ratio 2.
    target.setDevicePixelRatio(dpr);
    // Black is no cell's colour, so a black pixel means that nothing was drawn there.
    target.fill(Qt::black);
    QPainter p(&target);
    item.Draw(p);
    return target;
}

enum State { kNormal, kHot, kPressed, kActive, kDisabled, kDisabledHot };

// Sets all four flags on every call, so nothing is left over from the state applied before. The
// disabled hot state sets two conditions at once, to show that disabled wins over hover.
void Apply(CWidgetItem& item, State s) {
    item.SetHot(s == kHot || s == kDisabledHot);
    item.SetPressed(s == kPressed);
    item.SetActive(s == kActive);
    item.SetEnabled(s != kDisabled && s != kDisabledHot);
}

class ToolbarButtonTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

}  // namespace

TEST_F(ToolbarButtonTest, ToolbarButtonDrawsItsColumnInTheRowOfItsState) {
    const struct {
        State state;
        int row;
    } cases[] = {{kNormal, 0}, {kHot, 1}, {kPressed, 1}, {kActive, 1}, {kDisabled, 2}, {kDisabledHot, 2}};
    for (int scale : {1, 2}) {
        CToolbarButton button(20003, MakeSprite(14, 3, 34, 34, scale), 5, kGroupCentre);
        button.SetRect(CWidgetRect(0, 0, 34, 34));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " state " << c.state);
            Apply(button, c.state);
            EXPECT_EQ(button.CurrentRow(), c.row);
            // The source is in picture pixels, not logical ones: hot at scale 2 gives x = 5 * 68 =
            // 340, y = 68 and a side of 68.
            EXPECT_EQ(button.SourceRect(), QRect(5 * 34 * scale, c.row * 34 * scale, 34 * scale, 34 * scale));
            // Drawn at the logical size: the cell fills the item exactly, edges included.
            const QImage shown = Drawn(button, scale);
            ASSERT_EQ(shown.size(), QSize(34 * scale, 34 * scale));
            // Opposite corners and the middle: a cell shifted or scaled wrongly would show a
            // neighbour's colour or the black ground at a corner.
            for (QPoint at : {QPoint(0, 0), QPoint(34 * scale - 1, 34 * scale - 1), QPoint(17 * scale, 17 * scale)})
                EXPECT_EQ(shown.pixel(at), CellColor(5, c.row)) << at.x() << "," << at.y();
        }
    }
}

TEST_F(ToolbarButtonTest, CellChangesTakeEffectOnTheNextDraw) {
    CToolbarButton button(20002, MakeSprite(14, 3, 34, 34, 1), 0, kGroupCentre);
    button.SetRect(CWidgetRect(100, 13, 134, 47));  // the position does not matter to Draw
    EXPECT_EQ(Drawn(button, 1).pixel(17, 17), CellColor(0, 0));
    button.SetCell(12);
    EXPECT_EQ(Drawn(button, 1).pixel(17, 17), CellColor(12, 0));
}

TEST_F(ToolbarButtonTest, MenuButtonDrawsOneOfFourCellsInARow) {
    const struct {
        State state;
        int column;
    } cases[] = {{kNormal, 0}, {kHot, 1}, {kPressed, 2}, {kActive, 2}, {kDisabled, 3}, {kDisabledHot, 3}};
    for (int scale : {1, 2}) {
        CToolbarButton2 button(20012, MakeSprite(4, 1, 30, 30, scale), 0, kGroupCentre);
        button.SetRect(CWidgetRect(0, 0, 30, 30));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " state " << c.state);
            Apply(button, c.state);
            // The states are columns here, and there are four of them: pressed and active share
            // column 2, while on the toolbar sprite hot, pressed and active share one row.
            EXPECT_EQ(button.CurrentColumn(), c.column);
            const QImage shown = Drawn(button, scale);
            EXPECT_EQ(shown.pixel(0, 0), CellColor(c.column, 0));
            EXPECT_EQ(shown.pixel(30 * scale - 1, 30 * scale - 1), CellColor(c.column, 0));
        }
    }
    // Hot and active at once: the open menu's face wins over the hover.
    CToolbarButton2 button(20012, MakeSprite(4, 1, 30, 30, 1), 0, kGroupCentre);
    button.SetHot(true);
    button.SetActive(true);
    EXPECT_EQ(button.CurrentColumn(), 2);
}

TEST_F(ToolbarButtonTest, WithoutASpritePictureButtonsDrawNothing) {
    auto empty = std::make_shared<CSpritePicture>(QStringLiteral("no_such_sprite.png"));
    // The name has no picture behind it, and loading has to leave the image invalid without
    // failing. The draw below then keeps the black ground.
    empty->LoadFor(1.0);
    EXPECT_FALSE(empty->image.IsValid());
    CToolbarButton button(20003, empty, 1, kGroupCentre);
    button.SetRect(CWidgetRect(0, 0, 34, 34));
    const QImage shown = Drawn(button, 1);
    EXPECT_EQ(shown.pixel(17, 17), qRgb(0, 0, 0));
}

namespace {

// Toolbar buttons in the order and groups the toolbar uses.
struct Listed {
    int id;
    int group;
};
const Listed kToolbarOrder[] = {
    {20002, kGroupCentre}, {20010, kGroupCentre}, {20003, kGroupCentre}, {20004, kGroupCentre},
    {20005, kGroupCentre}, {20006, kGroupCentre}, {20007, kGroupCentre}, {20008, kGroupCentre},
    {20009, kGroupCentre}, {20011, kGroupCentre}, {20000, kGroupRight},  {20001, kGroupLeft},
    {20014, kGroupCentre},
};

class PlainWindow : public CWidgetWindow {};

}  // namespace

TEST_F(ToolbarButtonTest, ToolbarLayoutPlacesTheCentreLineAroundTheMiddleWithItsGaps) {
    // Left edges relative to c = (width - 34 * 11) / 2.
    const struct {
        int id;
        int fromC;
    } offsets[] = {{20002, -65}, {20010, -19}, {20003, 27},  {20004, 73},  {20005, 119}, {20006, 165},
                   {20007, 211}, {20008, 257}, {20009, 303}, {20011, 349}, {20014, 407}};
    for (int width : {600, 601, 1600}) {
        SCOPED_TRACE(width);
        PlainWindow window;
        window.resize(width, 60);
        // The layout tests place items and do not draw them, so the buttons need no sprite.
        for (const Listed& b : kToolbarOrder) window.AddItem(new CToolbarButton(b.id, nullptr, 0, b.group));
        window.SetLayout(new CToolbarButtonLayout);
        // Comes after the items and the layout are set, since the rectangles read below are the
        // ones it assigns.
        window.Relayout();
        // Whole-number division: 600 and 601 both give 113, and 1600 gives 613. Neighbours in the
        // centre line are 46 apart, 34 of button and 12 of gap; the step from 349 to 407 is 58,
        // which doubles the gap before the last button.
        const int c = (width - 374) / 2;
        if (width == 600) EXPECT_EQ(window.FindItem(20002)->GetRect().left, 48);
        for (const auto& o : offsets)
            EXPECT_EQ(window.FindItem(o.id)->GetRect(), CWidgetRect(c + o.fromC, 13, c + o.fromC + 34, 47)) << o.id;
        // The side buttons keep 10 from the edges whatever the width. At 600 the centre line runs
        // from 48 to 554, between the left button's end at 44 and the right one's start at 556.
        EXPECT_EQ(window.FindItem(20000)->GetRect(), CWidgetRect(width - 44, 13, width - 10, 47));
        EXPECT_EQ(window.FindItem(20001)->GetRect(), CWidgetRect(10, 13, 44, 47));
    }
}

TEST_F(ToolbarButtonTest, MenuBarLayoutCentresItsButton) {
    for (int width : {30, 60, 61, 200}) {
        SCOPED_TRACE(width);
        PlainWindow window;
        window.resize(width, 30);
        window.AddItem(new CToolbarButton2(20012, nullptr, 0, kGroupCentre));
        window.SetLayout(new CToolbarButtonLayout2);
        window.Relayout();
        // At width 30 the button fills the bar from 0; an odd remainder is rounded down, so 61
        // gives 15 and not 15.5.
        const int left = (width - 30) / 2;
        EXPECT_EQ(window.FindItem(20012)->GetRect(), CWidgetRect(left, 0, left + 30, 30));
    }
    // Side groups: the left from 10, the right ending 10 from the edge, each advancing by 30.
    PlainWindow window;
    window.resize(300, 30);
    // The groups are added interleaved to show that each keeps its own line and its own order.
    window.AddItem(new CToolbarButton2(1, nullptr, 0, kGroupLeft));
    window.AddItem(new CToolbarButton2(2, nullptr, 0, kGroupRight));
    window.AddItem(new CToolbarButton2(3, nullptr, 0, kGroupRight));
    window.AddItem(new CToolbarButton2(4, nullptr, 0, kGroupLeft));
    window.SetLayout(new CToolbarButtonLayout2);
    window.Relayout();
    EXPECT_EQ(window.FindItem(1)->GetRect().left, 10);
    EXPECT_EQ(window.FindItem(4)->GetRect().left, 40);
    // Two right buttons take 60, and the group ends at 300 - 10 = 290, so it starts at 230. The
    // one added first stands further left.
    EXPECT_EQ(window.FindItem(2)->GetRect().left, 230);
    EXPECT_EQ(window.FindItem(3)->GetRect().left, 260);
}
