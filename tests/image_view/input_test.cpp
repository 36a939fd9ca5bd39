// Mouse input of the image view: wheel, presses, double clicks, dragging and the context
// menu's answer.
#include "image_view_fixture.h"

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_common.h"
#include "platform/skin/skin_controls.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/small_dialogs.h"
#include "popup_dialog/menu_commands.h"
#include "mainwnd/title_info.h"
#include "view_render/view_render.h"
#include "widgets/ui_event.h"

#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace main_view;

namespace {

// The event reaches the widget before this returns, without passing through the event queue. The
// buttons argument is the state after the event, so a release has to pass Qt::NoButton. A move has
// no button of its own but by default reports the left one as held, which makes it a drag.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The delta is the vertical angle, where 120 is one notch and a positive value turns up. The
// default point is the middle of the 640 x 480 view.
void SendWheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers, QPoint p = QPoint(320, 240)) {
    QWheelEvent event(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

QPoint Centre(const CWidgetItem* item) {
    const CWidgetRect& r = item->GetRect();
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

// The helpers finish with TakeCommands, which empties the list, so a command posted while opening
// cannot be mistaken for the answer to a test's first input.
class InputTest : public ViewTest {
protected:
    // A picture four times the view's size: fitted at 0.25, with room to zoom and pan.
    void OpenLargePicture() {
        // Both sides are twice those of the 640 x 480 view, so the whole picture fits at half
        // size.
        Open(WritePicture(root, "large.png", 1280, 960));
        ASSERT_NE(view->GetView(), nullptr);
        TakeCommands();
    }
    // Three pictures; the middle one opened and the folder collected, so both arrows show.
    void OpenMiddleOfThree() {
        WritePicture(root, "a.png", 64, 48);
        const QString b = WritePicture(root, "b.png", 64, 48);
        WritePicture(root, "c.png", 64, 48);
        Open(b);
        // The arrows depend on the neighbours in the folder, and the list is collected while
        // events are pumped. Checking visibility before the wait would be too early.
        ASSERT_TRUE(WaitForFolder());
        ASSERT_TRUE(view->FindItem(kItemTurnPrevious)->IsVisible());
        ASSERT_TRUE(view->FindItem(kItemTurnNext)->IsVisible());
        TakeCommands();
    }
};

// An empty path leaves the view without a CViewRender, so a wheel turn has nothing to zoom, page
// or scroll. Both settings and both modifiers are tried because each can select a different
// action.
TEST_F(InputTest, WelcomeScreenIgnoresTheWheelAndOpensOnButtonDown) {
    Open(QString());
    ASSERT_NE(view->FindItem(kItemWelcomeOpen), nullptr);
    ASSERT_NE(view->FindItem(kItemWelcomeSlogan), nullptr);
    EXPECT_EQ(view->GetView(), nullptr);
    for (int action : {0, 1}) {
        config().mouse_wheel_action = action;
        SendWheel(view, 120, Qt::NoModifier);
        SendWheel(view, -120, Qt::ControlModifier);
        SendWheel(view, 120, Qt::AltModifier);
    }
    EXPECT_TRUE(TakeCommands().empty());

    SendMouse(view, QEvent::MouseButtonPress, Centre(view->FindItem(kItemWelcomeOpen)));
    EXPECT_EQ(TakeCommands(), std::vector<int>{kCmdOpenFile}) << "posted before the button goes up";
    EXPECT_TRUE(view->FindItem(kItemWelcomeOpen)->IsPressed());
    SendMouse(view, QEvent::MouseButtonRelease, Centre(view->FindItem(kItemWelcomeOpen)), Qt::NoButton);
    EXPECT_TRUE(TakeCommands().empty()) << "the release adds nothing";
    EXPECT_FALSE(view->FindItem(kItemWelcomeOpen)->IsPressed());
}

TEST_F(InputTest, WheelZoomsOrTurnsPagesBySettingControlSwapsAltScrolls) {
    OpenLargePicture();
    struct Case {
        int action;
        Qt::KeyboardModifiers modifiers;
        int delta;
        int command;  // 0: a zoom, no command
    };
    // Setting 1 zooms on a plain turn and setting 0 turns pages; Control swaps the two. Alt
    // scrolls under either setting and wins over Control, as the last row shows.
    const Case cases[] = {
        {1, Qt::NoModifier, 120, 0},
        {1, Qt::NoModifier, -120, 0},
        {1, Qt::ControlModifier, 120, kCmdPreviousPicture},
        {1, Qt::ControlModifier, -120, kCmdNextPicture},
        {0, Qt::NoModifier, 120, kCmdPreviousPicture},
        {0, Qt::NoModifier, -120, kCmdNextPicture},
        {0, Qt::ControlModifier, 120, 0},
        {1, Qt::AltModifier, 120, kCmdScrollUp},
        {0, Qt::AltModifier, -120, kCmdScrollDown},
        {1, Qt::AltModifier | Qt::ControlModifier, -120, kCmdScrollDown},
    };
    for (const Case& c : cases) {
        config().mouse_wheel_action = c.action;
        // The rows share one view and a zoom stays in effect for the next row, so each result is
        // compared with the ratio just before its own turn, not with the fit.
        const float before = view->GetView()->GetRatio();
        SendWheel(view, c.delta, c.modifiers);
        const float after = view->GetView()->GetRatio();
        const std::vector<int> commands = TakeCommands();
        SCOPED_TRACE(testing::Message() << "action " << c.action << " modifiers " << int(c.modifiers) << " delta " << c.delta);
        if (c.command == 0) {
            EXPECT_TRUE(commands.empty());
            // A step multiplies the current ratio: from 0.5 the first row gives 0.55, and the
            // second gives 0.55 * 0.9 = 0.495, not 0.5 again.
            EXPECT_FLOAT_EQ(after, before * (c.delta > 0 ? 1.1f : 0.9f));
        } else {
            EXPECT_EQ(commands, std::vector<int>{c.command});
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(InputTest, SmallWheelDeltasAddUpToWholeNotches) {
    OpenLargePicture();
    config().mouse_wheel_action = 0;
    SendWheel(view, 40, Qt::NoModifier);
    SendWheel(view, 40, Qt::NoModifier);
    EXPECT_TRUE(TakeCommands().empty());
    // 40 + 40 is short of the 120 that make a notch, so the sum waits and nothing is posted. The
    // next 50 brings it to 130: one command, with 10 left over.
    EXPECT_EQ(view->PendingWheelDelta(), 80);
    SendWheel(view, 50, Qt::NoModifier);
    EXPECT_EQ(TakeCommands(), std::vector<int>{kCmdPreviousPicture});
    EXPECT_EQ(view->PendingWheelDelta(), 10) << "the rest is kept for the next notch";

    // Turning back drops what was gathered the other way.
    SendWheel(view, -60, Qt::NoModifier);
    // Adding to the old remainder would give 10 - 60 = -50. The change of sign clears it first, so
    // two turns of -60 make one full notch.
    EXPECT_EQ(view->PendingWheelDelta(), -60);
    SendWheel(view, -60, Qt::NoModifier);
    EXPECT_EQ(TakeCommands(), std::vector<int>{kCmdNextPicture});

    // Two notches at once zoom two steps.
    config().mouse_wheel_action = 1;
    const float before = view->GetView()->GetRatio();
    SendWheel(view, 240, Qt::NoModifier);
    // Notches that arrive together add up within one factor, 1 + 2 * 0.1 = 1.2. Two separate turns
    // would multiply to 1.1 * 1.1 = 1.21.
    EXPECT_FLOAT_EQ(view->GetView()->GetRatio(), before * 1.2f);
}

TEST_F(InputTest, WheelZoomKeepsThePictureUnderTheCursor) {
    OpenLargePicture();
    config().mouse_wheel_action = 1;
    // The first notch grows the picture past the view, so the point under the cursor matters.
    for (int i = 0; i < 6; ++i) SendWheel(view, 120, Qt::NoModifier, QPoint(100, 80));
    const CViewRender& render = *view->GetView();
    // The picture column under view x 100: the distance from the picture's left edge in the view,
    // divided by the scale. An anchored zoom changes both origin and scale but leaves this
    // quotient nearly the same.
    const float px = (100 - render.Geometry().OriginX()) / render.GetScaleX();
    SendWheel(view, 120, Qt::NoModifier, QPoint(100, 80));
    const float pxAfter = (100 - render.Geometry().OriginX()) / render.GetScaleX();
    EXPECT_NEAR(pxAfter, px, 1.5f);
}

// Qt delivers the second press of a quick pair as MouseButtonDblClick in place of a press. An
// arrow has to take it as a press, or fast clicking would lose every second page. The ratio is
// checked because the same event elsewhere in the view toggles the fit.
TEST_F(InputTest, DoubleClickOnAnArrowIsOnePageTurnAndNoZoom) {
    OpenMiddleOfThree();
    const float ratio = view->GetView()->GetRatio();
    SendMouse(view, QEvent::MouseButtonDblClick, Centre(view->FindItem(kItemTurnPrevious)));
    EXPECT_EQ(TakeCommands(), std::vector<int>{kCmdPreviousPicture});
    SendMouse(view, QEvent::MouseButtonRelease, Centre(view->FindItem(kItemTurnPrevious)), Qt::NoButton);
    SendMouse(view, QEvent::MouseButtonDblClick, Centre(view->FindItem(kItemTurnNext)));
    EXPECT_EQ(TakeCommands(), std::vector<int>{kCmdNextPicture});
    SendMouse(view, QEvent::MouseButtonRelease, Centre(view->FindItem(kItemTurnNext)), Qt::NoButton);
    EXPECT_EQ(view->GetView()->GetRatio(), ratio);
}

// The command belongs to the press. If the release posted one as well, a single click would turn
// two pages.
TEST_F(InputTest, PressOnAnArrowTurnsAtOnce) {
    OpenMiddleOfThree();
    SendMouse(view, QEvent::MouseButtonPress, Centre(view->FindItem(kItemTurnNext)));
    EXPECT_EQ(TakeCommands(), std::vector<int>{kCmdNextPicture});
    SendMouse(view, QEvent::MouseButtonRelease, Centre(view->FindItem(kItemTurnNext)), Qt::NoButton);
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(InputTest, DoubleClickBesideTheArrowsTogglesTheFit) {
    OpenLargePicture();
    const float fit = view->GetView()->GetFitRatio();
    SendMouse(view, QEvent::MouseButtonDblClick, QPoint(320, 240));
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(320, 240), Qt::NoButton);
    EXPECT_FLOAT_EQ(view->GetView()->GetRatio(), view->GetView()->GetDoubleClickRatio());
    // Without this check, a double click ratio equal to the fit would let the test pass although
    // nothing had zoomed.
    EXPECT_NE(view->GetView()->GetRatio(), fit);
    SendMouse(view, QEvent::MouseButtonDblClick, QPoint(320, 240));
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(320, 240), Qt::NoButton);
    EXPECT_EQ(view->GetView()->GetRatio(), fit);
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(InputTest, DragPansTheZoomedPictureByTheMouseTravel) {
    OpenLargePicture();
    view->ToggleActualSize();
    // At ratio 1 the picture exceeds the view by 640 columns and 480 rows, which gives the drag
    // room to move.
    ASSERT_EQ(view->GetView()->GetRatio(), 1.0f);
    const ViewRect start = view->GetView()->Geometry().scroll;
    SendMouse(view, QEvent::MouseButtonPress, QPoint(300, 200));
    SendMouse(view, QEvent::MouseMove, QPoint(290, 195));
    SendMouse(view, QEvent::MouseMove, QPoint(280, 185));
    const ViewRect middle = view->GetView()->Geometry().scroll;
    // The scroll position moves against the mouse: going left from 300 to 280 adds 20, and going
    // up from 200 to 185 adds 15.
    EXPECT_EQ(middle.left, start.left + 20);
    EXPECT_EQ(middle.top, start.top + 15);
    // No move event leads to this point, so the last 10 and 5 pixels of travel are known only from
    // the release and have to be counted there.
    SendMouse(view, QEvent::MouseButtonRelease, QPoint(270, 180), Qt::NoButton);
    const ViewRect end = view->GetView()->Geometry().scroll;
    EXPECT_EQ(end.left, start.left + 30);
    EXPECT_EQ(end.top, start.top + 20);
    // After the release a move no longer pans.
    SendMouse(view, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(view->GetView()->Geometry().scroll.left, end.left);
    EXPECT_TRUE(TakeCommands().empty());
}

// The menu's answer comes as a posted message with the command in its first value, and -1 stands
// for no choice. TakeCommands pumps events before it reads the list, so the message has been
// handled by then.
TEST_F(InputTest, ClosedMenuPostsItsChoiceOrNothing) {
    OpenLargePicture();
    QApplication::postEvent(view, new skin::CWindowMessageEvent(popup_dialog::kMsgMenuClosed, popup_dialog::kCmdCopy, 0));
    EXPECT_EQ(TakeCommands(), std::vector<int>{popup_dialog::kCmdCopy});
    QApplication::postEvent(view, new skin::CWindowMessageEvent(popup_dialog::kMsgMenuClosed, -1, 0));
    EXPECT_TRUE(TakeCommands().empty());
    // Only the low word is the command.
    QApplication::postEvent(view, new skin::CWindowMessageEvent(popup_dialog::kMsgMenuClosed, 0x10000 | 20002, 0));
    // 0x10000 sets a bit just above the low 16, so masking leaves 20002.
    EXPECT_EQ(TakeCommands(), std::vector<int>{20002});
}

TEST_F(InputTest, ZoomCommandsStepAboutTheCentreAndActualSizeToggles) {
    OpenLargePicture();
    const float fit = view->GetView()->GetRatio();
    view->ZoomIn();
    EXPECT_FLOAT_EQ(view->GetView()->GetRatio(), fit * 1.1f);
    view->ZoomOut();
    // A step in and a step out do not cancel: 1.1 * 0.9 = 0.99, one percent below the fit. That is
    // why the toggle that follows starts away from the fit.
    EXPECT_FLOAT_EQ(view->GetView()->GetRatio(), fit * 1.1f * 0.9f);
    // Away from the fit, actual size first returns to the fit.
    view->ToggleActualSize();
    EXPECT_EQ(view->GetView()->GetRatio(), fit);
    view->ToggleActualSize();
    EXPECT_EQ(view->GetView()->GetRatio(), 1.0f);
    view->ToggleActualSize();
    EXPECT_EQ(view->GetView()->GetRatio(), fit);
}

namespace {

// Returns false without clicking when the window has no control of that name.
bool ClickControl(skin::CSkinWindow* w, const QString& name) {
    skin::CControlUI* c = w->FindControl(name);
    if (!c) return false;
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    return true;
}

}  // namespace

// A setting of 99 is neither zoom nor paging, so the turn raises a question, and SendWheel returns
// only after it is answered. The timer callback plays the user from inside that wait.
TEST_F(InputTest, UndecidedWheelAsksOnceAndThenDoesWhatWasChosen) {
    // The dialog takes its look from the skin archive, which therefore has to be set before the
    // wheel turn opens it.
    skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
    OpenLargePicture();
    config().mouse_wheel_action = 99;
    const float before = view->GetView()->GetRatio();
    bool asked = false;
    bool ignoredMeanwhile = false;
    // Has to be queued before SendWheel, which would otherwise wait for an answer that nobody
    // gives.
    QTimer::singleShot(0, [&] {
        DlgMouseWheelFavorite2* dialog = g_pDlgMouseWheelFavorite;
        // Without a dialog, asked stays false and the check after the turn reports it, instead of
        // a null pointer being used here.
        if (!dialog) return;
        asked = view->IsWheelDialogOpen();
        // A turn of the wheel while the question is open does nothing.
        const float ratio = view->GetView()->GetRatio();
        SendWheel(view, 120, Qt::NoModifier);
        ignoredMeanwhile = view->GetView()->GetRatio() == ratio;
        // The choice comes first, since ok closes the question with whatever is selected at that
        // moment.
        ClickControl(dialog, QStringLiteral("zoom"));
        ClickControl(dialog, QStringLiteral("ok"));
    });
    SendWheel(view, 120, Qt::NoModifier);
    EXPECT_TRUE(asked) << "the question was not shown";
    EXPECT_TRUE(ignoredMeanwhile);
    EXPECT_FALSE(view->IsWheelDialogOpen());
    EXPECT_EQ(config().mouse_wheel_action, 1);
    // The turn that raised the question is carried out with the answer: a zoom.
    EXPECT_FLOAT_EQ(view->GetView()->GetRatio(), before * 1.1f);
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(InputTest, ContextMenuReplacesTheOpenOneAndGoesWhenItCloses) {
    skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
    OpenLargePicture();
    QContextMenuEvent first(QContextMenuEvent::Mouse, QPoint(100, 100), view->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(view, &first);
    // A QPointer turns null when its object is deleted, so it can show that the first menu is
    // gone. A plain pointer would keep its old value.
    QPointer<CContextMenu> menu = view->GetContextMenu();
    ASSERT_FALSE(menu.isNull());
    QContextMenuEvent second(QContextMenuEvent::Mouse, QPoint(200, 100), view->mapToGlobal(QPoint(200, 100)));
    QApplication::sendEvent(view, &second);
    EXPECT_TRUE(menu.isNull()) << "the first menu is deleted";
    ASSERT_NE(view->GetContextMenu(), nullptr);
    // Stands in for the message of a menu closed without a choice. On receiving it the view lets
    // go of its menu, so GetContextMenu gives null.
    QApplication::postEvent(view, new skin::CWindowMessageEvent(popup_dialog::kMsgMenuClosed, popup_dialog::kCmdNoChoice, 0));
    Pump();
    EXPECT_EQ(view->GetContextMenu(), nullptr);
    view->CloseContextMenu();  // nothing left to close
    EXPECT_EQ(view->GetContextMenu(), nullptr);
}

namespace {

// Keeps the ratio and fit ratio of each zoom event in order of arrival, so a test can check their
// number as well as their values.
class ZoomEvents : public CUIEventObserver {
public:
    void OnUIEvent(const CUIEventParam& event) override {
        // Other kinds of event come through here too. static_cast checks nothing at run time, so
        // the type has to be compared first.
        if (event.GetEventType() != CUIEventViewZoomChanged::EventType()) return;
        const auto& zoom = static_cast<const CUIEventViewZoomChanged&>(event);
        seen.push_back({zoom.GetRatio(), zoom.GetFitRatio()});
    }
    std::vector<std::pair<float, float>> seen;
};

}  // namespace

TEST_F(InputTest, ZoomIsToldToTheTitleAndTheEventBus) {
    OpenLargePicture();
    // Made after the picture is opened, so that zoom events from opening are not recorded and the
    // single turn accounts for exactly one.
    ZoomEvents events;
    config().mouse_wheel_action = 1;
    SendWheel(view, 120, Qt::NoModifier);
    const float ratio = view->GetView()->GetRatio();
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0].first, ratio);
    EXPECT_EQ(events.seen[0].second, view->GetView()->GetFitRatio());
    // The conversion to int cuts off the fraction, so the title has to do so too: a ratio of 0.559
    // counts as 55 percent, not 56.
    EXPECT_EQ(CTitleInfo::Instance().ZoomPercent(), int(ratio * 100.0f));
}
