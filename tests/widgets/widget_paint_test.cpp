// Double-buffered painting of the update rectangle.
#include "widget_test_support.h"

#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Remembers the region of every paint event Qt delivers.
class PaintRecordingWindow : public RecordingWindow {
public:
    std::vector<QRegion> regions;

protected:
    // Stores the region before the base class paints, so the tests can see what Qt asked for apart
    // from what was drawn.
    void paintEvent(QPaintEvent* event) override {
        regions.push_back(event->region());
        RecordingWindow::paintEvent(event);
    }
};

// Draws nothing and keeps the font that the painter carries when Draw is called. Its 10 by 10
// rectangle has to meet the update rectangle, or the font stays as it was.
class FontProbeItem : public CWidgetItem {
public:
    FontProbeItem() : CWidgetItem(50) { SetRect(CWidgetRect(0, 0, 10, 10)); }
    void Draw(QPainter& dc) override { font = dc.font(); }
    QFont font;
};

// Makes the application before the fixture's window member.
struct WithApp {
    WithApp() { TestApp(); }
};

// The window is a member by value, so it is built before SetUp runs and creating the application
// there would be too late. Base classes are constructed before members, which is why WithApp is a
// base.
class WidgetPaint : public ::testing::Test, private WithApp {
protected:
    void SetUp() override {
        w.resize(100, 60);
        a = new RecordingItem(1, CWidgetRect(0, 0, 40, 40), Qt::red);
        b = new RecordingItem(2, CWidgetRect(60, 0, 100, 40), Qt::green);
        top = new RecordingItem(3, CWidgetRect(20, 20, 50, 50), Qt::blue);  // over a, added later
        hidden = new RecordingItem(4, CWidgetRect(0, 0, 100, 60), Qt::white);
        // This white item covers the whole window and is added after items 1 to 3, so drawing it
        // by mistake would show in nearly all pixel checks.
        hidden->SetVisible(false);
        disabled = new RecordingItem(5, CWidgetRect(80, 45, 100, 60), Qt::cyan);
        disabled->SetEnabled(false);
        for (CWidgetItem* item : {static_cast<CWidgetItem*>(a), static_cast<CWidgetItem*>(b),
                                  static_cast<CWidgetItem*>(top), static_cast<CWidgetItem*>(hidden),
                                  static_cast<CWidgetItem*>(disabled)}) {
            w.AddItem(item);
        }
    }
    // Paints `update` onto a target pre-filled with magenta.
    QImage PaintOnto(const QRect& update) {
        QImage target(100, 60, QImage::Format_ARGB32_Premultiplied);
        // No item and no background uses magenta, so a pixel that still has it was not written.
        target.fill(Qt::magenta);
        QPainter painter(&target);
        w.PaintUpdateRect(painter, update);
        return target;
    }
    // Clears only the backgrounds and draw counts; recorded regions and draw origins stay.
    void ResetCounts() {
        w.backgrounds.clear();
        for (RecordingItem* item : {a, b, top, hidden, disabled}) item->draws = 0;
    }

    PaintRecordingWindow w;
    RecordingItem* a = nullptr;
    RecordingItem* b = nullptr;
    RecordingItem* top = nullptr;
    RecordingItem* hidden = nullptr;
    RecordingItem* disabled = nullptr;
};

}  // namespace

TEST_F(WidgetPaint, OnlyItemsMeetingTheUpdateRectangleAreDrawnAndOnlyThereIsCopied) {
    // Covers pixels 0 to 29 both ways. Items 1 and 3 reach into it, item 2 starts at x = 60, and
    // the hidden item meets it but must be skipped.
    const QImage out = PaintOnto(QRect(0, 0, 30, 30));
    EXPECT_EQ(w.backgrounds, std::vector<CWidgetRect>{CWidgetRect(0, 0, 30, 30)});
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(top->draws, 1);
    EXPECT_EQ(b->draws, 0);
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(out.pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(out.pixel(25, 25), QColor(Qt::blue).rgb());  // later item on top
    EXPECT_EQ(out.pixel(30, 30), QColor(Qt::magenta).rgb());  // outside: untouched
    // Item 1 was drawn and its rectangle covers this pixel, but x = 35 is beyond the update
    // rectangle, so nothing may be copied here.
    EXPECT_EQ(out.pixel(35, 5), QColor(Qt::magenta).rgb());
    EXPECT_EQ(out.pixel(70, 10), QColor(Qt::magenta).rgb());
}

TEST_F(WidgetPaint, ItemsDrawAtTheirOwnOriginAndDisabledOnesAreStillDrawn) {
    const QImage out = PaintOnto(QRect(0, 0, 100, 60));
    // drawOrigin is where the painter maps (0, 0), so it must equal the item's top left corner in
    // the window.
    EXPECT_EQ(a->drawOrigin, QPoint(0, 0));
    EXPECT_EQ(top->drawOrigin, QPoint(20, 20));
    EXPECT_EQ(b->drawOrigin, QPoint(60, 0));
    EXPECT_EQ(disabled->draws, 1);
    EXPECT_EQ(out.pixel(90, 50), QColor(Qt::cyan).rgb());
    EXPECT_EQ(out.pixel(55, 5), QColor(Qt::darkGray).rgb());  // background between items
    EXPECT_EQ(out.pixel(45, 45), QColor(Qt::blue).rgb());     // `top` reaches past `a`
    // A rectangle outside the window, or an empty one, paints nothing at all.
    ResetCounts();
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    // The window is 100 wide, so x = 200 misses it altogether; the next rectangle has zero width.
    // Both must return false before the background is drawn.
    EXPECT_FALSE(w.PaintUpdateRect(painter, QRect(200, 0, 10, 10)));
    EXPECT_FALSE(w.PaintUpdateRect(painter, QRect(10, 10, 0, 5)));
    EXPECT_TRUE(w.backgrounds.empty());
}

TEST_F(WidgetPaint, PaintEventsFromQtRepaintTheirRectangleOnly) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PumpUntil([&] { return !w.regions.empty(); });
    // Drops the counts from the first paint, so that the checks below see only the explicit
    // repaint.
    ResetCounts();
    // repaint paints before it returns, unlike update, so no event pumping is needed before the
    // checks.
    w.repaint(QRect(60, 0, 10, 10));
    // A position and size of (60, 0, 10, 10) becomes the edges 60, 0, 70, 10.
    EXPECT_EQ(w.backgrounds, std::vector<CWidgetRect>{CWidgetRect(60, 0, 70, 10)});
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(a->draws + top->draws + disabled->draws, 0);
    // Change what item a would draw: the partial paint must not have touched its pixels.
    const QImage& buffer = w.GetBackBuffer();
    EXPECT_EQ(buffer.pixel(65, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(buffer.pixel(5, 5), QColor(Qt::red).rgb());
    a->SetVisible(false);
    w.repaint(QRect(60, 0, 10, 10));
    // Item 1 is hidden now, yet its old red stays in the buffer, because the repainted rectangle
    // did not include this pixel. The next repaint does, and the background replaces it.
    EXPECT_EQ(w.GetBackBuffer().pixel(5, 5), QColor(Qt::red).rgb());
    w.repaint(QRect(0, 0, 10, 10));
    EXPECT_EQ(w.GetBackBuffer().pixel(5, 5), QColor(Qt::darkGray).rgb());
}

TEST_F(WidgetPaint, HoverChangesRepaintJustTheTwoItems) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    MoveTo(&w, 5, 5);  // the first move repaints the whole window
    PumpFor(30);
    ASSERT_FALSE(w.regions.empty());
    EXPECT_EQ(w.regions.back().boundingRect(), w.rect());
    w.regions.clear();
    MoveTo(&w, 65, 5);  // from a to b
    ASSERT_TRUE(PumpUntil([&] { return !w.regions.empty(); }));
    // Qt may deliver the two rectangles in one paint event or in several, so their union is
    // compared. The strip between the items, 40 to 60, must not be part of it.
    QRegion painted;
    for (const QRegion& r : w.regions) painted += r;
    EXPECT_EQ(painted, QRegion(a->GetRect().ToQRect()) + QRegion(b->GetRect().ToQRect()));
    w.regions.clear();
    MoveTo(&w, 70, 5);  // same item: nothing to repaint
    // There is no condition to wait for when nothing should happen, so the loop runs for a fixed
    // time.
    PumpFor(20);
    EXPECT_TRUE(w.regions.empty());
}

TEST_F(WidgetPaint, WindowFontOrTheSharedDefaultFont) {
    auto* probe = new FontProbeItem;
    w.AddItem(probe, 0);
    PaintOnto(QRect(0, 0, 10, 10));
    EXPECT_EQ(probe->font.pointSize(), 9);
    EXPECT_EQ(probe->font.family(), CWidgetWindow::GetDefaultFont().family());
    // Compares addresses: both calls must return the same object, not equal copies.
    EXPECT_EQ(&CWidgetWindow::GetDefaultFont(), &CWidgetWindow::GetDefaultFont());

    QFont own(QStringLiteral("Noto Sans CJK SC"));
    // Differs from the default size of 9, so the size alone tells which font the painter was
    // given.
    own.setPointSize(12);
    w.SetWidgetFont(own);
    PaintOnto(QRect(0, 0, 10, 10));
    EXPECT_EQ(probe->font.pointSize(), 12);
    w.ClearWidgetFont();
    PaintOnto(QRect(0, 0, 10, 10));
    EXPECT_EQ(probe->font.pointSize(), 9);
}

TEST_F(WidgetPaint, AnItemChangingThePainterDoesNotAffectTheNextOne) {
    // Leaves the painter moved, nearly transparent and in a mode that erases. If any of this
    // leaked, item 1 would start at (30, 30) or lose its colour.
    class Messy : public CWidgetItem {
    public:
        Messy() : CWidgetItem(60) { SetRect(CWidgetRect(0, 0, 5, 5)); }
        void Draw(QPainter& dc) override {
            dc.translate(30, 30);
            dc.setOpacity(0.1);
            dc.setCompositionMode(QPainter::CompositionMode_Clear);
        }
    };
    // Messy has to be drawn before item 1, or its changes could not reach it.
    w.AddItem(new Messy, 0);
    const QImage out = PaintOnto(QRect(0, 0, 100, 60));
    EXPECT_EQ(a->drawOrigin, QPoint(0, 0));
    EXPECT_EQ(out.pixel(5, 5), QColor(Qt::red).rgb());
}
