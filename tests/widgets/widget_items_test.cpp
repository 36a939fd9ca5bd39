// Item list, hit-testing, layouts, tooltips and the two picture items.
#include "widget_test_support.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <cstring>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Ids in list order, so one comparison checks both the content and the order.
std::vector<int> Ids(const CWidgetWindow& w) {
    std::vector<int> ids;
    for (const CWidgetItem* item : w.GetItems()) ids.push_back(item->GetId());
    return ids;
}

// A 32-bit picture whose columns [k * cell, (k + 1) * cell) have colours[k].
FCObjImage StripImage(int cellWidth, int height, const std::vector<QRgb>& colours) {
    // Each colour fills cellWidth columns over the full height. With cells of 3 and three colours
    // the width is 9, and columns 0 to 2 take colour 0, 3 to 5 colour 1 and 6 to 8 colour 2.
    FCObjImage image;
    const int width = cellWidth * int(colours.size());
    EXPECT_TRUE(image.Allocate(width, -height, 32));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = colours[std::size_t(x / cellWidth)];
            std::uint8_t* p = image.GetBits(x, y);
            // Bytes lie in the order blue, green, red, alpha. Alpha is 255 throughout, so
            // premultiplied and plain values are the same.
            p[0] = std::uint8_t(qBlue(c));
            p[1] = std::uint8_t(qGreen(c));
            p[2] = std::uint8_t(qRed(c));
            p[3] = 255;
        }
    }
    return image;
}

// Draws the item without a window on black, so an untouched pixel reads as black. The painter is
// not moved to the item's position: the item draws from its own origin, and its rectangle matters
// for its size.
QImage DrawItem(CWidgetItem& item, int width, int height) {
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    QPainter painter(&target);
    item.Draw(painter);
    return target;
}

// Records what it is given and leaves the item rectangles alone, so tests can also use it where
// items must stay where they were put.
class CountingLayout : public CWidgetLayout {
public:
    explicit CountingLayout(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~CountingLayout() override {
        // Lets a test see the deletion from outside; the flag has to outlive the window that owns
        // the layout.
        if (m_destroyed) *m_destroyed = true;
    }
    void Layout(CWidgetWindow& window, const CWidgetItemList& items) override {
        ++calls;
        lastClient = window.GetClientRect();
        lastCount = items.size();
    }
    int calls = 0;
    CWidgetRect lastClient;
    std::size_t lastCount = 0;

private:
    bool* m_destroyed;
};

class WidgetItems : public ::testing::Test {
protected:
    // Widgets can't be built before the application object exists, so it is made ahead of each
    // test body.
    void SetUp() override { TestApp(); }
};

}  // namespace

TEST_F(WidgetItems, NewItemIsVisibleAndEnabledWithNothingElseSet) {
    RecordingItem item(7, CWidgetRect());
    // 12 is 4 + 8, so exactly two flag bits are set.
    EXPECT_EQ(item.GetFlags(), 12u);
    EXPECT_EQ(item.GetUserValue(), 0);
    EXPECT_TRUE(item.GetRect().IsEmpty());
    EXPECT_TRUE(item.GetToolTipText().isEmpty());
}

TEST_F(WidgetItems, AddItemAtAnIndex) {
    struct Case {
        int index;
        std::vector<int> order;  // ids after adding item 9 to [1, 2, 3]
        bool deleted;
    };
    // -1 appends, and so does 3, the current count. 4 and -2 are out of range: the list stays as
    // it was and the item is deleted, so the caller gives up the pointer whatever the index.
    const Case cases[] = {
        {-1, {1, 2, 3, 9}, false}, {0, {9, 1, 2, 3}, false}, {1, {1, 9, 2, 3}, false},
        {3, {1, 2, 3, 9}, false},  {4, {1, 2, 3}, true},     {-2, {1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        CWidgetWindow w;
        for (int id = 1; id <= 3; ++id) w.AddItem(new RecordingItem(id, CWidgetRect()));
        w.AddItem(new RecordingItem(9, CWidgetRect(), Qt::white, &log), c.index);
        EXPECT_EQ(Ids(w), c.order) << "index " << c.index;
        // Read while the window still lives, so a logged deletion can only come from AddItem
        // refusing the item. Items 1 to 3 have no log and can't blur the result.
        EXPECT_EQ(log == std::vector<std::string>{"delete 9"}, c.deleted) << "index " << c.index;
    }
}

TEST_F(WidgetItems, FindAndRemoveTakeTheFirstItemWithTheId) {
    // Declared before the window, because the items left in it write to the log when the window
    // deletes them.
    std::vector<std::string> log;
    CWidgetWindow w;
    auto* first = new RecordingItem(5, CWidgetRect(), Qt::white, &log);
    auto* second = new RecordingItem(5, CWidgetRect(), Qt::white, &log);
    w.AddItem(new RecordingItem(1, CWidgetRect(), Qt::white, &log));
    w.AddItem(first);
    w.AddItem(second);
    EXPECT_EQ(w.FindItem(5), first);
    EXPECT_EQ(w.FindItem(42), nullptr);

    w.RemoveItem(42);
    EXPECT_TRUE(log.empty());
    w.RemoveItem(5);
    EXPECT_EQ(log, std::vector<std::string>{"delete 5"});
    // Only the first match went; the other item with the same id now becomes the one found.
    EXPECT_EQ(w.FindItem(5), second);
    EXPECT_EQ(Ids(w), (std::vector<int>{1, 5}));
}

TEST_F(WidgetItems, WindowDeletesItsItemsAndLayout) {
    std::vector<std::string> log;
    bool layoutGone = false;
    {
        CWidgetWindow w;
        w.SetLayout(new CountingLayout(&layoutGone));
        w.AddItem(new RecordingItem(1, CWidgetRect(), Qt::white, &log));
        w.AddItem(new RecordingItem(2, CWidgetRect(), Qt::white, &log));
    }
    // Items are deleted in list order.
    EXPECT_EQ(log, (std::vector<std::string>{"delete 1", "delete 2"}));
    EXPECT_TRUE(layoutGone);
}

TEST_F(WidgetItems, HitTest) {
    CWidgetWindow w;
    w.AddItem(new RecordingItem(1, CWidgetRect(10, 10, 30, 30)));
    w.AddItem(new RecordingItem(2, CWidgetRect(20, 20, 40, 40)));  // overlaps 1
    auto* hidden = new RecordingItem(3, CWidgetRect(50, 0, 60, 10));
    hidden->SetVisible(false);
    w.AddItem(hidden);
    auto* disabled = new RecordingItem(4, CWidgetRect(70, 0, 80, 10));
    disabled->SetEnabled(false);
    w.AddItem(disabled);
    // Shares its rectangle with the hidden item ahead of it in the list, so the search has to pass
    // over a hidden item and go on.
    w.AddItem(new RecordingItem(5, CWidgetRect(50, 0, 60, 10)));  // under the hidden one

    struct Case {
        int x, y, id;  // id 0: nothing
    };
    // Rectangles include left and top but not right and bottom: 10 to 30 covers 10 to 29. So (30,
    // 30) misses item 1 and hits item 2. The point (75, 5) lies in the disabled item and finds
    // nothing.
    const Case cases[] = {
        {10, 10, 1}, {29, 29, 1}, {25, 25, 1},  // the overlap goes to the earlier item
        {30, 30, 2}, {39, 39, 2}, {40, 40, 0},  // right and bottom edges are outside
        {9, 15, 0},  {55, 5, 5},  {75, 5, 0},   {-65535, -65535, 0},
    };
    for (const Case& c : cases) {
        CWidgetItem* hit = w.HitTest(c.x, c.y);
        EXPECT_EQ(hit ? hit->GetId() : 0, c.id) << c.x << "," << c.y;
    }
}

TEST_F(WidgetItems, LayoutRunsOnEveryResizeWithTheNewClientRectangle) {
    CWidgetWindow w;
    auto* layout = new CountingLayout;
    w.SetLayout(layout);
    w.AddItem(new RecordingItem(1, CWidgetRect()));
    w.resize(200, 100);
    w.show();
    // Qt holds back the resize event of a hidden widget until it is shown, so the layout is
    // awaited here.
    ASSERT_TRUE(PumpUntil([&] { return layout->calls > 0; }));
    EXPECT_EQ(layout->lastClient, CWidgetRect(0, 0, 200, 100));
    EXPECT_EQ(layout->lastCount, 1u);
    // Showing may run the layout more than once, so the next wait is for a call beyond this count.
    const int calls = layout->calls;
    w.resize(321, 123);
    ASSERT_TRUE(PumpUntil([&] { return layout->calls > calls; }));
    EXPECT_EQ(layout->lastClient, CWidgetRect(0, 0, 321, 123));
}

TEST_F(WidgetItems, SwitchLayoutGivesVisibleItemsTheWholeWindow) {
    CWidgetWindow w;
    w.SetLayout(new CSwitchLayout);
    auto* large = new RecordingItem(0, CWidgetRect(0, 0, 95, 23));
    auto* mini = new RecordingItem(1, CWidgetRect(0, 0, 27, 23));
    mini->SetVisible(false);
    w.AddItem(large);
    w.AddItem(mini);
    w.resize(95, 23);
    // Called directly, because the window is never shown and gets no resize event of its own.
    w.Relayout();
    EXPECT_EQ(large->GetRect(), CWidgetRect(0, 0, 95, 23));
    EXPECT_EQ(mini->GetRect(), CWidgetRect(0, 0, 27, 23));

    large->SetVisible(false);
    mini->SetVisible(true);
    w.resize(27, 23);
    w.Relayout();
    EXPECT_EQ(mini->GetRect(), CWidgetRect(0, 0, 27, 23));
    EXPECT_EQ(large->GetRect(), CWidgetRect(0, 0, 95, 23));  // hidden: left alone
    // Until now each size matched the rectangle the visible item was made with. 40 x 30 differs
    // from both, so this step shows that the layout really sets the rectangle.
    w.resize(40, 30);
    w.Relayout();
    EXPECT_EQ(mini->GetRect(), CWidgetRect(0, 0, 40, 30));
    EXPECT_EQ(large->GetRect(), CWidgetRect(0, 0, 95, 23));
}

TEST_F(WidgetItems, ToolIdsCountEveryVisibleItemButOnlyTextsBecomeTools) {
    CWidgetWindow w;
    w.SetLayout(new CountingLayout);
    auto* a = new RecordingItem(1, CWidgetRect(0, 0, 10, 10));
    auto* b = new RecordingItem(2, CWidgetRect(10, 0, 20, 10));
    auto* hidden = new RecordingItem(3, CWidgetRect(20, 0, 30, 10));
    auto* c = new RecordingItem(4, CWidgetRect(30, 0, 40, 10));
    a->SetToolTipText(QStringLiteral("first"));
    hidden->SetToolTipText(QStringLiteral("hidden"));
    hidden->SetVisible(false);
    c->SetToolTipText(QStringLiteral("third"));
    for (CWidgetItem* item : {static_cast<CWidgetItem*>(a), static_cast<CWidgetItem*>(b),
                              static_cast<CWidgetItem*>(hidden), static_cast<CWidgetItem*>(c)}) {
        w.AddItem(item);
    }
    w.Relayout();
    const auto& tools = w.GetToolTipCtrl().GetTools();
    ASSERT_EQ(tools.size(), 2u);
    // The id is 100 plus the position among visible items: a is 0, b is 1 although it has no text,
    // the hidden item is not counted, and c is 2. That gives 100 and 102 here.
    EXPECT_EQ(tools[0].id, 100);
    EXPECT_EQ(tools[0].text, QStringLiteral("first"));
    EXPECT_EQ(tools[0].rect, a->GetRect());
    EXPECT_EQ(tools[1].id, 102);
    EXPECT_EQ(tools[1].text, QStringLiteral("third"));
    EXPECT_TRUE(w.GetToolTipCtrl().IsActive());

    // Registering again replaces the tools instead of adding to them.
    b->SetToolTipText(QStringLiteral("second"));
    w.ResetToolTips();
    ASSERT_EQ(w.GetToolTipCtrl().GetTools().size(), 3u);
    // The number b had already taken up is now used, so the ids of its neighbours don't shift.
    EXPECT_EQ(w.GetToolTipCtrl().GetTools()[1].id, 101);

    // Without visible items there is no tooltip control at all.
    for (CWidgetItem* item : w.GetItems()) item->SetVisible(false);
    w.Relayout();
    EXPECT_FALSE(w.GetToolTipCtrl().HasWindow());
    EXPECT_TRUE(w.GetToolTipCtrl().GetTools().empty());
}

TEST_F(WidgetItems, TooltipShownIsTheOneOfTheItemUnderTheMouse) {
    CWidgetWindow w;
    w.SetLayout(new CountingLayout);
    auto* a = new RecordingItem(1, CWidgetRect(0, 0, 50, 50));
    auto* b = new RecordingItem(2, CWidgetRect(50, 0, 100, 50));
    auto* silent = new RecordingItem(3, CWidgetRect(0, 50, 100, 100));
    a->SetToolTipText(QStringLiteral("Zoom in"));
    b->SetToolTipText(QString::fromUtf8("\xe4\xb8\x8a\xe4\xb8\x80\xe5\xbc\xa0"));
    w.AddItem(a);
    w.AddItem(b);
    w.AddItem(silent);
    w.resize(100, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Relayout();

    // Sends the help event straight to the window, with no wait for Qt's hover delay. The local
    // point picks the item; an empty result means that no tip is on screen.
    auto ask = [&](int x, int y) {
        QHelpEvent help(QEvent::ToolTip, QPoint(x, y), w.mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(&w, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(ask(10, 10), QStringLiteral("Zoom in"));
    EXPECT_EQ(ask(60, 10), b->GetToolTipText());
    // No text over the third item: the tip goes away (Qt fades it out).
    ask(10, 60);
    EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }));
    // Asks again after the tip has gone, to show that the silent item did not switch tips off for
    // the others.
    EXPECT_EQ(ask(10, 10), QStringLiteral("Zoom in"));
}

TEST_F(WidgetItems, BitmapButtonDrawsTheCellOfItsState) {
    const QRgb normal = qRgb(255, 0, 0), hot = qRgb(0, 255, 0), pressed = qRgb(0, 0, 255);
    struct Case {
        bool isHot, isPressed;
        QRgb expected;
    };
    // The last case sets both states: pressed wins over hot.
    const Case cases[] = {{false, false, normal}, {true, false, hot}, {false, true, pressed}, {true, true, pressed}};
    for (const Case& c : cases) {
        widget_window::CWidgetItemBitmapButton button(105);
        // 11 pixels wide: cells of 11 / 3 = 3 pixels, the last two columns belong to none.
        button.GetImage() = StripImage(3, 4, {normal, hot, pressed});
        FCObjImage wide;
        ASSERT_TRUE(wide.Allocate(11, -4, 32));
        // Copies the 9 coloured pixels of each row, 4 bytes each, into the 11-pixel picture.
        // Rounding the cell width down to 3 keeps the cells starting at 0, 3 and 6, so the two
        // spare columns must not show.
        for (int y = 0; y < 4; ++y) std::memcpy(wide.GetBits(y), button.GetImage().GetBits(y), 9 * 4);
        button.GetImage() = std::move(wide);
        button.SetRect(CWidgetRect(0, 0, 20, 20));
        button.SetHot(c.isHot);
        button.SetPressed(c.isPressed);
        // The item is 20 x 20 and the cell 3 x 4, so stretching would colour the pixels at (3, 0)
        // and (0, 4).
        const QImage out = DrawItem(button, 20, 20);
        EXPECT_EQ(out.pixel(0, 0), c.expected);
        EXPECT_EQ(out.pixel(2, 3), c.expected);
        EXPECT_EQ(out.pixel(3, 0), qRgb(0, 0, 0)) << "drawn one cell wide, not stretched";
        EXPECT_EQ(out.pixel(0, 4), qRgb(0, 0, 0)) << "drawn as high as the picture";
    }
}

TEST_F(WidgetItems, ImageItemStretchesItsPictureOverTheItem) {
    widget_window::CWidgetItemImage item(0);
    item.GetImage() = StripImage(1, 1, {qRgb(200, 10, 10), qRgb(10, 10, 200)});
    item.SetRect(CWidgetRect(0, 0, 8, 4));
    // Two pixels over 8 x 4 give each of them 4 columns and all 4 rows, with a hard edge between
    // columns 3 and 4. The target is larger than the item, so drawing past its right or bottom
    // edge would show.
    const QImage out = DrawItem(item, 10, 6);
    EXPECT_EQ(out.pixel(0, 0), qRgb(200, 10, 10));
    EXPECT_EQ(out.pixel(3, 3), qRgb(200, 10, 10));
    EXPECT_EQ(out.pixel(4, 0), qRgb(10, 10, 200));
    EXPECT_EQ(out.pixel(7, 3), qRgb(10, 10, 200));
    EXPECT_EQ(out.pixel(8, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(0, 4), qRgb(0, 0, 0));

    widget_window::CWidgetItemImage empty(1);  // a missing picture draws nothing
    empty.SetRect(CWidgetRect(0, 0, 8, 4));
    EXPECT_EQ(DrawItem(empty, 8, 4).pixel(1, 1), qRgb(0, 0, 0));
}

TEST_F(WidgetItems, CreateMakesAVisibleChildAtTheRectangle) {
    QWidget parent;
    parent.resize(300, 200);
    // Not deleted here: once Create succeeds the parent owns the child, as Qt parents do. The
    // refused call with a null parent leaves the object fit for a second try.
    auto* w = new CWidgetWindow;
    EXPECT_FALSE(w->Create(nullptr, CWidgetRect(0, 0, 10, 10)));
    ASSERT_TRUE(w->Create(&parent, CWidgetRect(10, 20, 110, 60)));
    EXPECT_EQ(w->parentWidget(), &parent);
    // Right and bottom are exclusive: 110 - 10 = 100 wide and 60 - 20 = 40 high.
    EXPECT_EQ(w->geometry(), QRect(10, 20, 100, 40));
    EXPECT_EQ(w->GetClientRect(), CWidgetRect(0, 0, 100, 40));
    // isHidden rather than isVisible, because the parent is never shown and isVisible would be
    // false for its child too.
    EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(w->testAttribute(Qt::WA_OpaquePaintEvent));  // no erase before painting
}

TEST_F(WidgetItems, TooltipRectanglesFollowTheLayout) {
    CWidgetWindow w;
    w.SetLayout(new CSwitchLayout);
    auto* item = new RecordingItem(1, CWidgetRect());
    item->SetToolTipText(QStringLiteral("logo"));
    w.AddItem(item);
    w.resize(95, 23);
    w.show();
    ASSERT_TRUE(PumpUntil([&] { return !w.GetToolTipCtrl().GetTools().empty(); }));
    // The item was made with an empty rectangle, so this one can only come from the layout; tools
    // must be registered after it has run.
    EXPECT_EQ(w.GetToolTipCtrl().GetTools()[0].rect, CWidgetRect(0, 0, 95, 23));
    w.resize(27, 23);
    // Waits for the rectangle and not for a tool to appear, since the one from the first layout is
    // already there.
    ASSERT_TRUE(PumpUntil([&] { return w.GetToolTipCtrl().GetTools()[0].rect == CWidgetRect(0, 0, 27, 23); }));
    ASSERT_EQ(w.GetToolTipCtrl().GetTools().size(), 1u);
    // x = 30 lay inside the old width of 95 but is outside the new 27, so a leftover of the old
    // tool would be found here.
    EXPECT_EQ(w.GetToolTipCtrl().ToolAt(QPoint(30, 5)), nullptr);
}
