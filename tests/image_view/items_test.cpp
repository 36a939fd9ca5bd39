// The view's items on their own: the alpha effect, the layout, the arrow fade and the
// loading animation.
#include "image_view_fixture.h"

#include <QPainter>

using namespace main_view;

namespace {

// Checks the view's items and layout apart from the image view itself, with sizes and pixel values
// small enough to compute by hand. The alpha effect runs on tiny images, the layout on stand-alone
// windows filled with inert items, and the arrow and loading items are driven by calling their
// mouse and timer handlers directly, so no test waits for real time. Painting tests draw into a
// QImage and read its pixels back. The fade tests depend on call order: a mouse enter or leave
// starts the timer, and the ticks then move the alpha.
struct AlphaCase {
    std::uint8_t b, g, r, a;
    int percent;
    std::uint8_t eb, eg, er, ea;
};

}  // namespace

// The order of the two truncations shows in the results. In the first case alpha becomes 127, so
// blue is 200*127/255 = 99; computing blue from the untruncated 127.5 would give 100.
TEST(EffectFillCurrentAlpha, ScalesAlphaThenPremultipliesWithTruncation) {
    // Each expected value worked out by hand: A' = A*p/100, C' = C*A'/255, both truncated.
    const AlphaCase cases[] = {
        {200, 100, 50, 255, 50, 99, 49, 24, 127},    // 127.5 -> 127; 99.6, 49.8, 24.9 down
        {255, 255, 255, 255, 100, 255, 255, 255, 255},
        {255, 128, 1, 201, 33, 66, 33, 0, 66},        // 66.33 -> 66
        {90, 90, 90, 0, 100, 0, 0, 0, 0},             // transparent stays transparent
        {255, 255, 255, 255, 0, 0, 0, 0, 0},
        {17, 34, 51, 254, 10, 1, 3, 5, 25},           // 25.4 -> 25; 1.66, 3.33, 5.0
    };
    for (const AlphaCase& c : cases) {
        FCObjImage image;
        ASSERT_TRUE(image.Allocate(1, 1, 32));
        // The pointer is taken before the effect runs and read afterwards, so the test also relies
        // on the effect changing the pixels in place.
        std::uint8_t* p = image.GetBits(0, 0);
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
        CEffectFillCurrentAlpha effect(c.percent);
        image.RunEffect(effect);
        // The casts to int make a failure print numbers, since gtest would otherwise show the
        // bytes as characters.
        EXPECT_EQ(int(p[0]), c.eb) << "percent " << c.percent << " alpha " << int(c.a);
        EXPECT_EQ(int(p[1]), c.eg);
        EXPECT_EQ(int(p[2]), c.er);
        EXPECT_EQ(int(p[3]), c.ea);
    }
}

TEST(EffectFillCurrentAlpha, LeavesPicturesOtherThan32BitAlone) {
    FCObjImage image;
    ASSERT_TRUE(image.Allocate(2, 1, 24));
    std::uint8_t* p = image.GetBits(0, 0);
    // Two pixels of three bytes make the six bytes filled here; row padding is neither set nor
    // checked.
    for (int i = 0; i < 6; ++i) p[i] = 200;
    CEffectFillCurrentAlpha effect(50);
    EXPECT_FALSE(effect.CanProcess(image));
    // The effect is run even though CanProcess has refused the image, to show that RunEffect
    // leaves the bytes alone as well.
    image.RunEffect(effect);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], 200);
}

namespace {

// Carries just an id and a rectangle, which is all the layout test looks at; drawing is
// deliberately empty.
class PlainItem : public CWidgetItem {
public:
    PlainItem(int id, CWidgetRect rect) : CWidgetItem(id) { SetRect(rect); }
    void Draw(QPainter&) override {}
};

class LayoutWindow : public CWidgetWindow {};

}  // namespace

TEST(MainViewLayout, PlacesArrowsTipsAndTheWelcomeScreen) {
    TestApp();
    struct Case {
        int w, h;
    };
    // An odd size checks that the halves truncate.
    for (const Case size : {Case{800, 600}, Case{801, 599}}) {
        LayoutWindow window;
        window.resize(size.w, size.h);
        auto* layout = new CMainViewLayout(40);
        window.SetLayout(layout);
        // The odd starting rectangle matches no expected place, so a correct result can come only
        // from Relayout.
        for (int id : {kItemTurnPrevious, kItemTurnNext, kItemLoadError, kItemLoading, kItemFileMissing, kItemSaving})
            window.AddItem(new PlainItem(id, CWidgetRect(1, 2, 3, 4)));
        // The slogan and the button start with their real sizes because the layout keeps those and
        // moves the rectangles, unlike the tips, which are given 180 x 50.
        window.AddItem(new PlainItem(kItemWelcomeSlogan, CWidgetRect(0, 0, 240, 150)));
        window.AddItem(new PlainItem(kItemWelcomeOpen, CWidgetRect(0, 0, 226, 48)));
        window.AddItem(new PlainItem(999, CWidgetRect(5, 6, 7, 8)));
        window.Relayout();

        const int w = size.w, h = size.h;
        EXPECT_EQ(window.FindItem(kItemTurnPrevious)->GetRect(), CWidgetRect(0, 0, 40, h));
        EXPECT_EQ(window.FindItem(kItemTurnNext)->GetRect(), CWidgetRect(w - 40, 0, w, h));
        EXPECT_EQ(window.FindItem(kItemLoadError)->GetRect(), CWidgetRect(0, 0, w, h));
        EXPECT_EQ(window.FindItem(kItemLoading)->GetRect(), CWidgetRect(0, 0, w, h));
        // For 801 x 599 this gives 310 and 274, from 310.5 and 274.5.
        const int tx = (w - 180) / 2, ty = (h - 50) / 2;
        EXPECT_EQ(window.FindItem(kItemFileMissing)->GetRect(), CWidgetRect(tx, ty, tx + 180, ty + 50));
        EXPECT_EQ(window.FindItem(kItemSaving)->GetRect(), CWidgetRect(tx, ty, tx + 180, ty + 50));
        // For 801 x 599 the slogan starts at 280, 198. The button is 226 wide against the slogan's
        // 240, so the offset of 7 below keeps both on the same centre line.
        const int g = (w - 240) / 2, top = (h - 150 - 52) / 2;
        EXPECT_EQ(window.FindItem(kItemWelcomeSlogan)->GetRect(), CWidgetRect(g, top, g + 240, top + 150));
        EXPECT_EQ(window.FindItem(kItemWelcomeOpen)->GetRect(),
                  CWidgetRect(g + 7, top + 237, g + 7 + 226, top + 237 + 48));
        EXPECT_EQ(window.FindItem(999)->GetRect(), CWidgetRect(5, 6, 7, 8)) << "unknown items stay put";
        // A second layout of the same size changes nothing (the welcome pair keeps its size).
        window.Relayout();
        EXPECT_EQ(window.FindItem(kItemWelcomeOpen)->Width(), 226);
    }
}

namespace {

// A 4 x 20 arrow picture of straight alpha with a known pixel.
ResourceImage ArrowPicture() {
    ResourceImage picture;
    picture.image.Allocate(4, -20, 32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = picture.image.GetBits(x, y);
            // Red at 250 exceeds the alpha of 200, which premultiplied data could not hold, so a
            // missing premultiply step would show in the faded copy.
            p[0] = 100, p[1] = 150, p[2] = 250, p[3] = 200;
        }
    return picture;
}

}  // namespace

TEST(TurnPageItem, FadesInOverTenTicksAndOutAgain) {
    TestApp();
    CTurnPageItem item(kItemTurnPrevious, ArrowPicture(), nullptr);
    EXPECT_EQ(item.Alpha(), 0);
    item.OnMouseEnter();
    EXPECT_TRUE(item.IsTimerRunning());
    EXPECT_EQ(item.Step(), 10);
    for (int tick = 1; tick <= 10; ++tick) {
        item.OnTimer();
        ASSERT_EQ(item.Alpha(), tick * 10);
        // The display copy carries the faded, premultiplied arrow.
        const std::uint8_t* p = item.DisplayImage().GetBits(1, 7);
        ASSERT_NE(p, nullptr);
        // On the fifth tick alpha is 50, so a is 100, red is 250*100/255 = 98 and blue is
        // 100*100/255 = 39.
        const int a = 200 * item.Alpha() / 100;
        EXPECT_EQ(int(p[3]), a);
        EXPECT_EQ(int(p[2]), 250 * a / 255);
        EXPECT_EQ(int(p[0]), 100 * a / 255);
        // The timer must stop within the tick that reaches 100, not one tick later.
        EXPECT_EQ(item.IsTimerRunning(), tick < 10) << "tick " << tick;
    }
    item.OnTimer();  // a late tick stays at full
    EXPECT_EQ(item.Alpha(), 100);

    item.OnMouseLeave();
    EXPECT_TRUE(item.IsTimerRunning());
    for (int tick = 1; tick <= 10; ++tick) {
        item.OnTimer();
        ASSERT_EQ(item.Alpha(), 100 - tick * 10);
    }
    EXPECT_FALSE(item.IsTimerRunning());
    EXPECT_EQ(int(item.DisplayImage().GetBits(0, 0)[3]), 0);
}

TEST(TurnPageItem, LeavingHalfWayFadesBackFromWhereItWas) {
    TestApp();
    CTurnPageItem item(kItemTurnNext, ArrowPicture(), nullptr);
    item.OnMouseEnter();
    for (int i = 0; i < 3; ++i) item.OnTimer();
    item.OnMouseLeave();
    std::vector<int> seen;
    // The loop ends only because the item stops its own timer at zero. Three ticks had brought the
    // alpha to 30, so a fade out that began at 100 would record ten values instead of three.
    while (item.IsTimerRunning()) {
        item.OnTimer();
        seen.push_back(item.Alpha());
    }
    EXPECT_EQ(seen, (std::vector<int>{20, 10, 0}));
}

TEST(TurnPageItem, DrawsNothingAtAlphaZeroAndStretchesTheOuterBandsOnly) {
    TestApp();
    // A picture whose top and bottom five rows are red and whose middle is green.
    ResourceImage picture;
    picture.image.Allocate(4, -20, 32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = picture.image.GetBits(x, y);
            const bool band = y < 5 || y >= 15;
            p[0] = 0, p[1] = band ? 0 : 255, p[2] = band ? 255 : 0, p[3] = 255;
        }
    CTurnPageItem item(kItemTurnPrevious, picture, nullptr);
    item.SetRect(CWidgetRect(0, 0, 4, 100));
    QImage target(4, 100, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter dc(&target);
        item.Draw(dc);
    }
    EXPECT_EQ(target.pixel(2, 50), QColor(Qt::black).rgb()) << "nothing drawn while invisible";

    // The fade has to finish first, since a partly faded arrow would blend with the black
    // background and miss the full 255 values.
    item.OnMouseEnter();
    while (item.IsTimerRunning()) item.OnTimer();
    {
        QPainter dc(&target);
        item.Draw(dc);
    }
    // e = (100 - 10) / 2 = 45: rows 0-44 red, 45-54 green unscaled, 55-99 red.
    EXPECT_EQ(QColor(target.pixel(2, 10)).red(), 255);
    // Rows 44 and 45, then 54 and 55, sit on either side of the two seams, so a band that is off
    // by one row fails.
    EXPECT_EQ(QColor(target.pixel(2, 44)).red(), 255);
    EXPECT_EQ(QColor(target.pixel(2, 45)).green(), 255);
    EXPECT_EQ(QColor(target.pixel(2, 54)).green(), 255);
    EXPECT_EQ(QColor(target.pixel(2, 55)).red(), 255);
    EXPECT_EQ(QColor(target.pixel(2, 99)).red(), 255);
}

TEST(LoadingGifItem, StepsThroughTheSquareFramesAndWraps) {
    TestApp();
    ProvideViewPictures();
    CLoadingGifItem item(nullptr);
    EXPECT_FALSE(item.IsEnabled());
    const int side = item.Strip().Height();
    ASSERT_GT(side, 0) << "loading.png missing";
    // Frames are squares laid side by side, so a strip of 480 x 40, say, would hold 12.
    const int frames = item.Strip().Width() / side;
    // With a single frame the loop below would be empty and the wrap would prove nothing.
    ASSERT_GT(frames, 1);
    EXPECT_EQ(item.SourceRect(), QRect(0, 0, side, side));
    for (int i = 1; i < frames; ++i) {
        item.OnTimer();
        ASSERT_EQ(item.SourceRect(), QRect(i * side, 0, side, side));
    }
    item.OnTimer();
    EXPECT_EQ(item.SourceRect(), QRect(0, 0, side, side)) << "back to the first frame";
    EXPECT_TRUE(item.IsTimerRunning());
}

TEST(LoadingGifItem, FrameIsShrunkIntoASmallItemButNeverEnlarged) {
    TestApp();
    ProvideViewPictures();
    CLoadingGifItem item(nullptr);
    const int side = item.Strip().Height();
    ASSERT_GT(side, 4);
    struct Case {
        int w, h, expected;
    };
    // The three sizes leave room to spare, limit the frame by width, and limit it by height. The
    // last needs a side above 3, which the assertion above ensures.
    for (const Case c : {Case{400, 300, side}, Case{side / 2, 300, side / 2}, Case{300, 3, 3}}) {
        item.SetRect(CWidgetRect(0, 0, c.w, c.h));
        QImage target(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        {
            QPainter dc(&target);
            item.Draw(dc);
        }
        // The painted square's width: columns with anything in them.
        int left = c.w, right = -1;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (qAlpha(target.pixel(x, y)) != 0) left = std::min(left, x), right = std::max(right, x);
        // If nothing was painted, right stays -1 and left stays at the width, so this fails.
        ASSERT_GE(right, left) << c.w << "x" << c.h;
        EXPECT_LE(right - left + 1, c.expected);
        // The artwork may not reach the edges of its frame, so two thirds of the expected size is
        // enough; for the 3-pixel case that means at least 2 columns.
        EXPECT_GE(right - left + 1, c.expected * 2 / 3) << c.w << "x" << c.h;
        // Centred.
        EXPECT_NEAR((left + right) / 2.0, (c.w - 1) / 2.0, c.expected / 4.0 + 1);
    }
}
