// What the image view shows: welcome screen, picture, load error, missing file, saving tip,
// the arrows after the folder is collected, rotation on screen and the image area.
#include "image_view_fixture.h"

#include "mainwnd/title_info.h"
#include "view_render/animation_gif_writer.h"
#include "view_render/message_window.h"
#include "view_render/view_render.h"
#include "widgets/ui_event.h"

#include <QPainter>

using namespace main_view;

namespace {

// Opens pictures, broken files and missing paths in a real view and checks what it then shows:
// overlay items, arrows, the fitted size and ratio, and in places the painted pixels. Some results
// come as posted messages, so those tests pump the event loop until a condition holds before they
// check it. This observer records the type of each UI event it receives, and tests count them to
// tell a new report from an earlier one. Resize tests bracket the size changes with the enter and
// exit calls of an edge drag, between which the view must not refit.
class EventLog : public CUIEventObserver {
public:
    void OnUIEvent(const CUIEventParam& event) override { types.push_back(event.GetEventType()); }
    // The log is never cleared, so the count is a running total; a test waiting for a further
    // event has to compare with the total it saw before.
    int Count(int type) const { return int(std::count(types.begin(), types.end(), type)); }
    std::vector<int> types;
};

// The items other than the two arrows.
std::vector<int> OverlayIds(const WndMainImageView& view) {
    std::vector<int> ids;
    // Ids come out in the view's own item order, so comparisons with a list, such as slogan before
    // open button, check the order too.
    for (const CWidgetItem* item : view.GetItems())
        if (item->GetId() != kItemTurnPrevious && item->GetId() != kItemTurnNext) ids.push_back(item->GetId());
    return ids;
}

}  // namespace

class StatesTest : public ViewTest {};

TEST_F(StatesTest, ShowsExactlyOneStateForEachKindOfPath) {
    const QString picture = WritePicture(root, "one.png", 64, 48);
    // The 18 bytes are the 8-byte PNG signature and 10 bytes of text, so the file starts like a
    // PNG but has no chunks to decode.
    const QString broken = root.writeFile("pictures/broken.png", QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    const QString missing = root.path() + "/pictures/gone.png";
    struct Case {
        QString path;
        bool view;
        std::vector<int> items;
    };
    const Case cases[] = {
        {picture, true, {}},
        {broken, false, {kItemLoadError}},
        {missing, false, {kItemFileMissing}},
        {QString(), false, {kItemWelcomeSlogan, kItemWelcomeOpen}},
        {picture, true, {}},  // and back: nothing of the earlier states is left
    };
    // Created before the first Open so that the event of every case is counted.
    EventLog events;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Open(c.path);
        EXPECT_EQ(view->GetView() != nullptr, c.view);
        EXPECT_EQ(OverlayIds(*view), c.items);
        // The arrows are looked up without a null check because they remain in the item list in
        // each state and are just hidden.
        EXPECT_FALSE(view->FindItem(kItemTurnPrevious)->IsVisible());
        EXPECT_FALSE(view->FindItem(kItemTurnNext)->IsVisible());
    }
    // Five opens give five events, one each, including those that end in an error, a missing file
    // or the welcome screen.
    EXPECT_EQ(events.Count(CUIEventViewImageChanged::EventType()), 5);
}

TEST_F(StatesTest, LoadErrorNamesTheFileAndIsNeverHot) {
    const QString broken = root.writeFile("pictures/broken.jpg", QByteArray(300, '\x42'));
    CTitleInfo::Instance().SetFile(broken, nullptr, 0, 0);
    Open(broken);
    auto* item = dynamic_cast<CLoadErrorItem*>(view->FindItem(kItemLoadError));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsEnabled());
    EXPECT_FALSE(item->ErrorText().isEmpty());
    EXPECT_EQ(item->GetRect(), CWidgetRect(0, 0, 640, 480));
    // The item covers the whole view, yet a hit in its centre finds nothing, which goes with its
    // being disabled.
    EXPECT_EQ(view->HitTest(320, 240), nullptr);
    // Its text is painted: the lower half, below the middle, is no longer plain canvas.
    QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&shot);
        ASSERT_TRUE(view->PaintUpdateRect(p, view->rect()));
    }
    const QColor canvas = config().canvas_back_color;
    // Returns true if any pixel in rows y0 up to but not including y1 differs from the canvas
    // colour, over the full 640-pixel width.
    auto differs = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 640; ++x)
                if (QColor(shot.pixel(x, y)) != canvas) return true;
        return false;
    };
    EXPECT_TRUE(differs(200, 240)) << "file name above the middle";
    EXPECT_TRUE(differs(240, 280)) << "error text below the middle";
    // The rows well above the text must stay canvas; otherwise a stray fill would satisfy the two
    // checks before this one.
    EXPECT_FALSE(differs(0, 150));
}

TEST_F(StatesTest, MissingFileTipIsCentredWithItsText) {
    Open(root.path() + "/nowhere/x.jpg");
    auto* tip = dynamic_cast<CTipItem*>(view->FindItem(kItemFileMissing));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Text(), QStringLiteral("当前文件不存在"));
    // In a 640 x 480 view the 180 x 50 tip starts at (640-180)/2 = 230 and (480-50)/2 = 215.
    EXPECT_EQ(tip->GetRect(), CWidgetRect(230, 215, 410, 265));
}

TEST_F(StatesTest, FirstFrameMessageRemovesTheLoadingItem) {
    Open(WritePicture(root, "one.png", 64, 48));
    // A still frame that is not there yet: the view adds the indicator itself.
    view->AddItem(new CLoadingGifItem(view));
    view->Relayout();
    ASSERT_NE(view->FindItem(kItemLoading), nullptr);
    // Posting only queues the message; the item goes when the loop is pumped below, not during
    // this call.
    ASSERT_TRUE(FCMessageWindow::PostMessage(view->MessageWindow(), kMsgFirstFrameArrived, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return view->FindItem(kItemLoading) == nullptr; }));
    // Only the indicator is taken away; the picture's view must survive the message.
    EXPECT_NE(view->GetView(), nullptr);
}

TEST_F(StatesTest, FolderCollectedShowsTheArrowsOfTheNeighbours) {
    const QString a = WritePicture(root, "a.png", 32, 32);
    const QString b = WritePicture(root, "b.png", 32, 32);
    const QString c = WritePicture(root, "c.png", 32, 32);
    struct Case {
        QString path;
        bool previous, next;
    };
    EventLog events;
    int collected = 0;
    for (const Case& k : {Case{a, false, true}, Case{b, true, true}, Case{c, true, false}}) {
        SCOPED_TRACE(k.path.toStdString());
        Open(k.path);
        // A new folder reports later; a step within the collected folder reports at once.
        if (collected == 0) EXPECT_FALSE(view->FindItem(kItemTurnNext)->IsVisible()) << "hidden until the folder reports";
        // Waiting for more than the earlier total matters from the second picture on, because the
        // first report would otherwise satisfy the wait at once.
        ASSERT_TRUE(PumpUntil([&] { return events.Count(CUIEventFolderImageCollected::EventType()) > collected; }));
        // The total is read again rather than raised by one, so several reports handled in one
        // wait do not spoil the next.
        collected = events.Count(CUIEventFolderImageCollected::EventType());
        EXPECT_EQ(view->FindItem(kItemTurnPrevious)->IsVisible(), k.previous);
        EXPECT_EQ(view->FindItem(kItemTurnNext)->IsVisible(), k.next);
    }
    // A lone picture shows none.
    const QString lone = WritePicture(root, "alone/x.png", 16, 16);
    // The subfolder holds a single picture, so it has no neighbour on either side.
    Open(lone);
    ASSERT_TRUE(PumpUntil([&] { return events.Count(CUIEventFolderImageCollected::EventType()) > collected; }));
    EXPECT_FALSE(view->FindItem(kItemTurnPrevious)->IsVisible());
    EXPECT_FALSE(view->FindItem(kItemTurnNext)->IsVisible());
}

TEST_F(StatesTest, SavingTipCoversTheViewAndGoesWhenTheSaveEnds) {
    // This file exists so that b.png has a previous neighbour, and with it a visible arrow that
    // the saving tip can hide.
    WritePicture(root, "a.png", 32, 32);
    const QString b = WritePicture(root, "b.png", 32, 32);
    Open(b);
    ASSERT_TRUE(WaitForFolder());
    ASSERT_TRUE(view->FindItem(kItemTurnPrevious)->IsVisible());
    view->ShowSavingTip();
    auto* tip = dynamic_cast<CTipItem*>(view->FindItem(kItemSaving));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Text(), QStringLiteral("保存图片中"));
    EXPECT_EQ(tip->GetRect(), CWidgetRect(230, 215, 410, 265));
    EXPECT_FALSE(view->FindItem(kItemTurnPrevious)->IsVisible());
    view->OnSavingFinished();
    EXPECT_EQ(view->FindItem(kItemSaving), nullptr);
    // The arrows return according to the neighbours, not simply all shown: b.png is the last
    // picture, so only the previous arrow comes back.
    EXPECT_TRUE(view->FindItem(kItemTurnPrevious)->IsVisible());
    EXPECT_FALSE(view->FindItem(kItemTurnNext)->IsVisible());
}

TEST_F(StatesTest, RotationTurnsTheViewAndTheTitleSize) {
    Open(WritePicture(root, "wide.png", 300, 100));
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->ImageWidth(), 300);
    view->RotateView(1);
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->ImageWidth(), 100);
    EXPECT_EQ(view->GetView()->ImageHeight(), 300);
    EXPECT_TRUE(CCurrentImageState::Instance().IsInMemory());
    // Orientation 6 is the EXIF value for a quarter turn clockwise.
    EXPECT_EQ(CCurrentImageState::Instance().GetPicture()->metadata().orientation, 6);
    view->RotateView(0);
    // Two turns the other way are needed: the first undoes the earlier turn, the second reaches 8,
    // a quarter turn anticlockwise. The width is therefore 100 again.
    view->RotateView(0);
    EXPECT_EQ(CCurrentImageState::Instance().GetPicture()->metadata().orientation, 8);
    EXPECT_EQ(view->GetView()->ImageWidth(), 100);
}

TEST_F(StatesTest, ImageAreaLeavesTheMarginsOnlyWhenTheToolbarFloats) {
    config().view_margin = 24;
    config().toolbar_dock = true;
    EXPECT_EQ(view->ImageArea(), QRect(0, 0, 640, 480));
    config().toolbar_dock = false;
    // The margin is taken from the left, right and bottom but not the top: 640 - 2*24 = 592 wide
    // and 480 - 24 = 456 high.
    EXPECT_EQ(view->ImageArea(), QRect(24, 0, 592, 456));
    // Exactly twice the image area in both directions, so the fit ratio is 0.5 with no rounding.
    // Fitting to the whole view instead would give a larger ratio.
    Open(WritePicture(root, "big.png", 1184, 912));
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 592);
    EXPECT_FLOAT_EQ(view->GetView()->GetFitRatio(), 0.5f);
    // The picture is painted inside the area, the margins stay canvas.
    QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&shot);
        ASSERT_TRUE(view->PaintUpdateRect(p, view->rect()));
    }
    // The three canvas samples lie left of x = 24, right of x = 616 and below y = 456, one in each
    // margin.
    EXPECT_EQ(QColor(shot.pixel(10, 100)), config().canvas_back_color);
    EXPECT_EQ(QColor(shot.pixel(630, 100)), config().canvas_back_color);
    EXPECT_EQ(QColor(shot.pixel(320, 470)), config().canvas_back_color);
    const QColor inside(shot.pixel(320, 100));
    // A tolerance of 3 allows for small colour changes when the picture is scaled down.
    EXPECT_NEAR(inside.red(), 200, 3);
    EXPECT_NEAR(inside.green(), 120, 3);
    config().toolbar_dock = true;
}

TEST_F(StatesTest, EdgeDragStretchesAndRefitsOnceAtTheEnd) {
    Open(WritePicture(root, "big.png", 1280, 960));
    ASSERT_NE(view->GetView(), nullptr);
    // From here until OnExitSizeMove the view keeps its old back buffer, so a drag does not cause
    // a refit for each step.
    view->OnEnterSizeMove();
    main->resize(320, 240);
    view->resize(320, 240);
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 640) << "no refit while the edge moves";
    view->OnExitSizeMove();
    EXPECT_FALSE(view->IsResizing());
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 320);
    // The ratio is 320/1280 = 0.25, where the first fit at 640 x 480 had 0.5.
    EXPECT_FLOAT_EQ(view->GetView()->GetFitRatio(), 0.25f);
    // An ordinary resize refits at once.
    view->resize(640, 480);
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 640);
}

TEST_F(StatesTest, ScrollCommandsMoveATallPictureByTheScrollDistance) {
    // At actual size the picture is 4000 high in a 480-high view, which leaves ample room to
    // scroll down by a full step.
    Open(WritePicture(root, "tall.png", 400, 4000));
    view->ToggleActualSize();
    ASSERT_EQ(view->GetView()->GetRatio(), 1.0f);
    const int d = view->ScrollDistance();
    ASSERT_GT(d, 0);
    // The starting position is read rather than assumed to be zero, so the checks depend only on
    // the distance moved.
    const int top = view->GetView()->Geometry().scroll.top;
    view->ScrollDown();
    EXPECT_EQ(view->GetView()->Geometry().scroll.top, top + d);
    view->ScrollUp();
    EXPECT_EQ(view->GetView()->Geometry().scroll.top, top);
    // Past the top end the picture stops at its edge.
    for (int i = 0; i < 20; ++i) view->ScrollUp();
    EXPECT_EQ(view->GetView()->Geometry().scroll.top, 0);
}

TEST_F(StatesTest, ReplacementReportedAfterADeletionIsShown) {
    const QString a = WritePicture(root, "a.png", 32, 32);
    WritePicture(root, "b.png", 32, 32);
    Open(a);
    ASSERT_TRUE(WaitForFolder());
    // The deletion left no picture (the folder was still being read); the welcome screen shows.
    Open(QString());
    ASSERT_EQ(view->GetView(), nullptr);
    // The replaced flag is what makes the view open the folder list's current picture; the same
    // message without it, posted further down, must leave the picture alone.
    ASSERT_TRUE(FCMessageWindow::PostMessage(view->MessageWindow(), kMsgFolderCollected, kFolderCurrentReplaced, 0));
    ASSERT_TRUE(PumpUntil([&] { return view->GetView() != nullptr; }));
    EXPECT_EQ(CCurrentImageState::Instance().GetPath(), main_view::FolderList().GetCurrentPath());
    EXPECT_EQ(view->FindItem(kItemWelcomeOpen), nullptr);
    // A plain report changes no picture.
    const QString shown = CCurrentImageState::Instance().GetPath();
    ASSERT_TRUE(FCMessageWindow::PostMessage(view->MessageWindow(), kMsgFolderCollected, 0, 0));
    // There is no condition to wait for, as nothing should change, so the loop is simply pumped
    // once before comparing.
    Pump();
    EXPECT_EQ(CCurrentImageState::Instance().GetPath(), shown);
}

TEST_F(StatesTest, AnimatedPictureIsNotTurned) {
    const QString path = root.path() + "/pictures/moving.gif";
    // The folder is made by hand because the GIF is written straight to its path.
    QDir().mkpath(root.path() + "/pictures");
    // Two frames are needed for the file to count as animated; each fills the whole 40 x 20 area
    // with its own palette colour.
    ASSERT_TRUE(WriteTestGif(path, 40, 20, {qRgb(255, 0, 0), qRgb(0, 0, 255)},
                             {SolidGifFrame(0, 0, 40, 20, 0, 10), SolidGifFrame(0, 0, 40, 20, 1, 10)}));
    Open(path);
    ASSERT_NE(view->GetView(), nullptr);
    ASSERT_TRUE(CCurrentImageState::Instance().GetPicture()->IsAnimatedGif());
    CViewRender* before = view->GetView();
    view->RotateView(1);
    // Comparing pointers catches a view that was rebuilt with the same size, which the width check
    // below would miss.
    EXPECT_EQ(view->GetView(), before) << "the view is kept";
    EXPECT_EQ(view->GetView()->ImageWidth(), 40);
    EXPECT_FALSE(CCurrentImageState::Instance().IsInMemory());
    EXPECT_EQ(CCurrentImageState::Instance().GetPicture()->metadata().orientation, 0);
}

TEST_F(StatesTest, LargePictureShowsLoadingUntilItsFirstFrameArrives) {
    // Large enough to be scaled off the window thread.
    Open(WritePicture(root, "huge.png", 2400, 1800));
    ASSERT_NE(view->GetView(), nullptr);
    // Noted straight after Open, before any message is pumped, since handling the first-frame
    // message would remove the item.
    const bool loading = view->FindItem(kItemLoading) != nullptr;
    CPreRender* pre = view->GetView()->GetPreRender();
    ASSERT_NE(pre, nullptr);
    // The test does not insist that loading appears; it only requires the indicator and the
    // missing frame to go together.
    EXPECT_EQ(loading, pre->GetFrameBitmap(false) == nullptr) << "loading shows exactly while there is no frame";
    // Both conditions are needed: the indicator must be gone and a frame must really exist.
    ASSERT_TRUE(PumpUntil([&] { return view->FindItem(kItemLoading) == nullptr && pre->GetFrameBitmap(true); }, 20000));
}

TEST_F(StatesTest, PictureShownBeforeTheWindowHasASizeIsFittedOnceItGetsOne) {
    view->resize(0, 0);
    Open(WritePicture(root, "one.png", 300, 200));
    ASSERT_NE(view->GetView(), nullptr);
    // Painting while the view is 0 x 0 must do no lasting harm; the fit after the resize still has
    // to be 150/300 = 0.5.
    view->repaint();
    view->resize(150, 100);
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 150);
    EXPECT_FLOAT_EQ(view->GetView()->GetFitRatio(), 0.5f);
}

TEST_F(StatesTest, EdgeDragRebuildsTheViewOfALongPictureOnlyAtTheEnd) {
    config().long_image_mode = true;
    Open(WritePicture(root, "long.png", 400, 4000));
    ASSERT_TRUE(CCurrentImageState::Instance().IsLongImage());
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->GetRatio(), 1.0f) << "long pictures open at full width";
    // A zoom the rebuilt view will not have.
    view->ZoomIn();
    // The zoomed ratio serves as a marker: while it reads 1.1 the old view is still in place, and
    // a return to 1.0 shows that a new one was built.
    ASSERT_FLOAT_EQ(view->GetView()->GetRatio(), 1.1f);
    view->OnEnterSizeMove();
    view->resize(500, 300);
    EXPECT_FLOAT_EQ(view->GetView()->GetRatio(), 1.1f) << "nothing rebuilt while the edge moves";
    view->OnExitSizeMove();
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->GetRatio(), 1.0f) << "rebuilt";
    // The new back buffer follows the width set during the drag, even though no resize comes after
    // OnExitSizeMove.
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 500);
    config().long_image_mode = false;
}
