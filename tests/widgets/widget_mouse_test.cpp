// Hot tracking, leaving the window, and the press that ends in a click or not.
#include "widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts enter and leave calls of the window as a whole, apart from the item enters and leaves
// that RecordingItem writes to the log. OnMouseLeave also forwards to the base class after
// counting, while OnMouseEnter only counts.
class HoverWindow : public RecordingWindow {
public:
    void OnMouseEnter() override { ++windowEnters; }
    void OnMouseLeave() override {
        ++windowLeaves;
        RecordingWindow::OnMouseLeave();
    }
    int windowEnters = 0;
    int windowLeaves = 0;
};

// Items 1 (0..40), 2 (40..80), 3 disabled (80..120), all 40 high; 4 (30..60 by 30..70)
// added last, over the corners of 1 and 2.
class WidgetMouse : public ::testing::Test {
protected:
    // TestApp comes first because a QWidget cannot be constructed without an application object.
    // The capture test calls this again by hand, so it has to replace the window and the four item
    // pointers together; it does not clear the log.
    void SetUp() override {
        TestApp();
        w = std::make_unique<HoverWindow>();
        // The size leaves room below and to the right of the items, so that (150, 80) is inside
        // the window but on no item.
        w->resize(200, 100);
        a = new RecordingItem(1, CWidgetRect(0, 0, 40, 40), Qt::red, &log);
        b = new RecordingItem(2, CWidgetRect(40, 0, 80, 40), Qt::green, &log);
        disabled = new RecordingItem(3, CWidgetRect(80, 0, 120, 40), Qt::blue, &log);
        disabled->SetEnabled(false);
        overlap = new RecordingItem(4, CWidgetRect(30, 30, 60, 70), Qt::yellow, &log);
        w->AddItem(a);
        w->AddItem(b);
        w->AddItem(disabled);
        // The order of adding decides who wins an overlap: (35, 35) lies in items 1 and 4, and the
        // tests expect 1. Adding item 4 earlier would change those results.
        w->AddItem(overlap);
    }
    // Goes on through the whole list after a match, so that a second hot item fails the test
    // instead of being hidden by the first.
    CWidgetItem* Hot() const {
        CWidgetItem* hot = nullptr;
        for (CWidgetItem* item : w->GetItems()) {
            if (item->IsHot()) {
                EXPECT_EQ(hot, nullptr) << "two hot items";
                hot = item;
            }
        }
        return hot;
    }
    // Zero can stand for no hot item because the fixture's ids start at 1.
    int HotId() const { return Hot() ? Hot()->GetId() : 0; }

    // Declared before the window, so it is destroyed after it. An item deleted during the window's
    // destruction still writes its "delete" entry into a living vector.
    std::vector<std::string> log;
    std::unique_ptr<HoverWindow> w;
    RecordingItem* a = nullptr;
    RecordingItem* b = nullptr;
    RecordingItem* disabled = nullptr;
    RecordingItem* overlap = nullptr;
};

}  // namespace

// The steps share one window and run in order, so an expected log depends on where the step before
// left the mouse. Reordering rows breaks the "leave" entries.
TEST_F(WidgetMouse, HotItemFollowsTheMouse) {
    struct Step {
        int x, y;
        int hot;
        std::vector<std::string> log;  // what this move adds
    };
    // Right and bottom edges are exclusive: (39, 39) is still item 1, although item 4 covers it
    // too, while (40, 5) already belongs to item 2. Leaving the old item is logged before entering
    // the new one.
    const Step steps[] = {
        {150, 80, 0, {}},
        {5, 5, 1, {"enter 1"}},
        {39, 39, 1, {}},  // still inside: no second enter
        {40, 5, 2, {"leave 1", "enter 2"}},
        {90, 5, 0, {"leave 2"}},  // disabled: never hot
        {100, 20, 0, {}},
        {75, 5, 2, {"enter 2"}},
        {35, 35, 1, {"leave 2", "enter 1"}},  // overlap: the earlier item
        {35, 60, 4, {"leave 1", "enter 4"}},
    };
    for (const Step& s : steps) {
        log.clear();
        MoveTo(w.get(), s.x, s.y);
        EXPECT_EQ(HotId(), s.hot) << s.x << "," << s.y;
        EXPECT_EQ(log, s.log) << s.x << "," << s.y;
    }
}

TEST_F(WidgetMouse, LeavingTheWindowClearsTheHotItem) {
    // Both moves land in item 2 (40..80), so a second window enter could only come from tracking
    // that was started twice.
    MoveTo(w.get(), 50, 10);
    MoveTo(w.get(), 55, 10);
    EXPECT_EQ(w->windowEnters, 1);  // tracking starts with the first move only
    ASSERT_EQ(HotId(), 2);
    log.clear();
    LeaveWindow(w.get());
    EXPECT_EQ(HotId(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"leave 2"});
    EXPECT_EQ(w->windowLeaves, 1);
    LeaveWindow(w.get());  // no tracking any more: nothing twice
    EXPECT_EQ(w->windowLeaves, 1);
    // The leave ended tracking, so this move starts it afresh: the window enter count goes to 2
    // and the item under the mouse becomes hot again.
    MoveTo(w.get(), 10, 10);
    EXPECT_EQ(w->windowEnters, 2);
    EXPECT_EQ(HotId(), 1);
}

// Runs press, drags and release for one path after another on the same window. What counts is the
// item under the press and under the release; the points between do not matter.
TEST_F(WidgetMouse, ClickOnlyWhenTheButtonGoesUpOverTheItemItWentDownOn) {
    struct Path {
        const char* name;
        QPoint down;
        std::vector<QPoint> drags;
        QPoint up;
        // Ids expected in OnItemClick, in order; empty means that the path must not click.
        std::vector<int> clicks;
    };
    // In the overlap rows, (45, 35) is past item 1's right edge at 40 but inside items 2 and 4, so
    // the earlier item 2 gets the click. At (45, 60) only item 4 is left.
    const Path paths[] = {
        {"press and release on the item", {10, 10}, {}, {20, 20}, {1}},
        {"drag off and release outside", {10, 10}, {{150, 80}}, {150, 80}, {}},
        {"drag off and back before releasing", {10, 10}, {{150, 80}, {60, 10}, {30, 30}}, {30, 30}, {1}},
        {"release over another item", {10, 10}, {{50, 10}}, {50, 10}, {}},
        {"release outside the window", {10, 10}, {{-20, 300}}, {-20, 300}, {}},
        {"press on nothing, release on an item", {150, 80}, {{10, 10}}, {10, 10}, {}},
        {"press on nothing, release on nothing", {150, 80}, {}, {150, 80}, {}},
        {"disabled item", {90, 10}, {}, {90, 10}, {}},
        {"overlap goes to the earlier item", {35, 35}, {}, {35, 35}, {1}},
        {"overlap with the later item 4", {45, 35}, {}, {45, 35}, {2}},
        {"the later item outside the overlap", {45, 60}, {}, {45, 60}, {4}},
    };
    for (const Path& p : paths) {
        w->clicks.clear();
        PressAt(w.get(), p.down.x(), p.down.y());
        // Capture is expected even when the press hits nothing or the disabled item, as at (150,
        // 80) and (90, 10).
        EXPECT_TRUE(w->HasCapture()) << p.name;
        for (const QPoint& d : p.drags) DragTo(w.get(), d.x(), d.y());
        ReleaseAt(w.get(), p.up.x(), p.up.y());
        EXPECT_FALSE(w->HasCapture()) << p.name;
        EXPECT_EQ(w->clicks, p.clicks) << p.name;
        // The pressed state must be gone from all items, also on the paths that end without a
        // click.
        for (CWidgetItem* item : w->GetItems()) EXPECT_FALSE(item->IsPressed()) << p.name;
    }
}

TEST_F(WidgetMouse, HotBitFollowsOnlyThePressedItemWhileTheButtonIsHeld) {
    MoveTo(w.get(), 10, 10);
    PressAt(w.get(), 10, 10);
    EXPECT_TRUE(a->IsPressed());
    EXPECT_TRUE(a->IsHot());
    DragTo(w.get(), 50, 10);  // over item 2: it must not light up during the press
    EXPECT_FALSE(a->IsHot());
    EXPECT_FALSE(b->IsHot());
    // IsHot shows only the present state; the counter would also reveal an enter that was undone
    // again.
    EXPECT_EQ(b->enters, 0);
    DragTo(w.get(), 20, 10);
    EXPECT_TRUE(a->IsHot());
    EXPECT_TRUE(a->IsPressed());
    ReleaseAt(w.get(), 20, 10);
    EXPECT_FALSE(a->IsPressed());
    ASSERT_EQ(w->released.size(), 1u);
    // The fields are id, x, y and inside. (20, 10) lies within item 1, so inside is true.
    EXPECT_EQ(w->released[0], (RecordingWindow::Release{1, 20, 10, true}));
}

TEST_F(WidgetMouse, NonZeroFromOnItemPressedEndsThePressAtOnce) {
    // RecordingWindow returns this value from OnItemPressed, so it must be set before the press is
    // sent.
    w->pressResult = 1;
    PressAt(w.get(), 10, 10);
    EXPECT_EQ(w->pressed, std::vector<int>{1});
    EXPECT_FALSE(w->HasCapture());
    EXPECT_FALSE(a->IsPressed());
    // The press is already over, so the real button release must produce neither a release
    // notification nor a click.
    ReleaseAt(w.get(), 10, 10);
    EXPECT_TRUE(w->released.empty());
    EXPECT_TRUE(w->clicks.empty());
}

TEST_F(WidgetMouse, LostCaptureEndsThePressWithoutAClick) {
    enum class Loss { Hidden, Disabled, Released, MoveWithoutButton, Deactivated };
    for (Loss loss : {Loss::Hidden, Loss::Disabled, Loss::Released, Loss::MoveWithoutButton, Loss::Deactivated}) {
        // Gives the next kind of loss a new window and new items, since hiding or disabling the
        // window would spoil the following round. It also points a at the new item 1.
        SetUp();
        // Hiding has an effect only on a window that is shown.
        w->show();
        PressAt(w.get(), 10, 10);
        // Stays inside item 1, so an ordinary release here would have been a click.
        DragTo(w.get(), 12, 12);
        switch (loss) {
        case Loss::Hidden: w->hide(); break;
        case Loss::Disabled: w->setEnabled(false); break;
        case Loss::Released: w->ReleaseCapture(); break;
        // MoveTo reports no button held, unlike DragTo, which is how the window learns that the
        // button went up elsewhere.
        case Loss::MoveWithoutButton: MoveTo(w.get(), 14, 14); break;
        case Loss::Deactivated: {
            // sendEvent delivers before it returns and does not take ownership, so an event on the
            // stack is enough.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(w.get(), &deactivate);
            break;
        }
        }
        const int how = int(loss);
        EXPECT_FALSE(w->HasCapture()) << how;
        ASSERT_EQ(w->released.size(), 1u) << how;
        EXPECT_EQ(w->released[0].id, 1) << how;
        // Reported as not inside although the last position was over item 1; this is what keeps a
        // lost press from counting as a click.
        EXPECT_FALSE(w->released[0].inside) << how;
        EXPECT_FALSE(a->IsPressed()) << how;
        ReleaseAt(w.get(), 10, 10);  // the late release is no click either
        EXPECT_TRUE(w->clicks.empty()) << how;
        EXPECT_EQ(w->released.size(), 1u) << how;
    }
}

// Qt sends the second press of a double click as MouseButtonDblClick instead of MouseButtonPress.
// Unless it is handled as a press, two quick clicks would give one id here instead of {1, 1}.
TEST_F(WidgetMouse, DoubleClickPressesLikeAButtonDown) {
    PressAt(w.get(), 10, 10);
    ReleaseAt(w.get(), 10, 10);
    DoubleClickAt(w.get(), 10, 10);
    EXPECT_TRUE(a->IsPressed());
    ReleaseAt(w.get(), 10, 10);
    EXPECT_EQ(w->clicks, (std::vector<int>{1, 1}));
}

TEST_F(WidgetMouse, ItemRemovedDuringThePressOrByItsClick) {
    PressAt(w.get(), 10, 10);
    // Takes the item away while it is pressed. The release is still reported once, but with a null
    // item, which RecordingWindow stores as -1, and no click follows.
    w->RemoveItem(1);
    DragTo(w.get(), 11, 11);
    ReleaseAt(w.get(), 11, 11);
    EXPECT_TRUE(w->clicks.empty());
    ASSERT_EQ(w->released.size(), 1u);
    EXPECT_EQ(w->released[0].id, -1);

    // Makes OnItemClick remove the clicked item, so the window must cope with its item list
    // changing inside its own callback.
    w->removeOnClick = true;
    PressAt(w.get(), 50, 10);
    ReleaseAt(w.get(), 50, 10);
    EXPECT_EQ(w->clicks, std::vector<int>{2});
    EXPECT_EQ(w->FindItem(2), nullptr);
}

TEST_F(WidgetMouse, ClickThroughTheWindowSystem) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QTest::mouseMove(w.get(), QPoint(50, 10));
    // The move may arrive through the event loop later, so the test pumps events until item 2 is
    // hot before it presses.
    ASSERT_TRUE(PumpUntil([&] { return HotId() == 2; }));
    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    // Another point than the press, but still within item 2 (40..80 by 0..40), so it counts as a
    // click.
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    EXPECT_EQ(w->clicks, std::vector<int>{2});

    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QTest::mouseMove(w.get(), QPoint(150, 80));
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    // The list was not cleared after the first click, so a single 2 means that this drag added
    // none.
    EXPECT_EQ(w->clicks, std::vector<int>{2});
    EXPECT_FALSE(b->IsPressed());
}

namespace {

// Drags when the button goes down on no item, as a view that pans does.
class DragWindow : public RecordingWindow {
public:
    // A press on an item keeps the normal item handling. Elsewhere the window takes the capture
    // itself and starts the path with the press point.
    int OnLButtonDown(int x, int y) override {
        if (HitTest(x, y)) return RecordingWindow::OnLButtonDown(x, y);
        SetCapture();
        path.push_back(QPoint(x, y));
        return 0;
    }
    void OnCaptureMouseMove(int x, int y) override {
        // Records moves of the window's own drag only: a pressed item or an empty path means that
        // no such drag is running.
        if (!GetPressedItem() && !path.empty()) path.push_back(QPoint(x, y));
        RecordingWindow::OnCaptureMouseMove(x, y);
    }
    void OnCaptureLButtonUp(int x, int y) override {
        path.push_back(QPoint(x, y));
        ended = "up";
        RecordingWindow::OnCaptureLButtonUp(x, y);
    }
    void OnCaptureLost(int x, int y) override {
        ended = "lost";
        RecordingWindow::OnCaptureLost(x, y);
    }
    std::vector<QPoint> path;
    // Tells how the last capture ended, by button release or by loss.
    std::string ended;
};

}  // namespace

TEST(WidgetCapture, SubclassDragGetsEveryMoveAndTheReleaseButNoHover) {
    TestApp();
    DragWindow w;
    w.resize(200, 100);
    auto* item = new RecordingItem(1, CWidgetRect(0, 0, 40, 40));
    w.AddItem(item);
    PressAt(&w, 100, 50);
    EXPECT_TRUE(w.HasCapture());
    DragTo(&w, 20, 20);  // across the item: it must not become hot while dragging
    // Outside the 200 by 100 window; the coordinates must arrive unclipped, negative y included.
    DragTo(&w, 300, -10);
    ReleaseAt(&w, 310, -12);
    EXPECT_FALSE(w.HasCapture());
    EXPECT_EQ(w.path, (std::vector<QPoint>{{100, 50}, {20, 20}, {300, -10}, {310, -12}}));
    EXPECT_EQ(w.ended, "up");
    EXPECT_EQ(item->enters, 0);
    EXPECT_TRUE(w.released.empty());  // no item press was involved
    EXPECT_TRUE(w.clicks.empty());

    // After the drag, moves are hover moves again.
    MoveTo(&w, 10, 10);
    EXPECT_TRUE(item->IsHot());
    // Ending a drag from the outside reports it as lost, once.
    PressAt(&w, 100, 50);
    w.ReleaseCapture();
    w.ReleaseCapture();
    // The first drag left "up" here, so "lost" can only come from the second one.
    EXPECT_EQ(w.ended, "lost");
    EXPECT_FALSE(w.HasCapture());
}
