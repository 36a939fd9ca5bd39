// The zoom model: fitting, steps and limits, anchoring, scrolling, long pictures.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "app_config.h"
#include "image/obj_image.h"
#include "support/temp_root.h"
#include "view_render/view_render.h"
#include "support/gui_app.h"

namespace {

// Draws a picture of known pixels, nearest-neighbour, so that any two renders of the same
// geometry give identical pixels.
class PatternPreRender : public CPreRender {
public:
    // The stored picture is at most 512 pixels a side, whatever the view's picture measures. The
    // parameters are overwritten with the clamped size so that the loops stay inside the image: a
    // 4000 x 3000 picture gives a 512 x 512 pattern.
    PatternPreRender(int w, int h) : m_picture(std::min(w, 512), std::min(h, 512), QImage::Format_RGB32) {
        w = m_picture.width();
        h = m_picture.height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) m_picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    }
    const FCObjImage* GetFrameBitmap(bool) override { return nullptr; }
    // The whole pattern is stretched over the rectangle, whose right and bottom edges are
    // exclusive. Smoothing stays off because blended pixels could differ between a strip and a
    // full render, which the scrolling test compares exactly.
    void Draw(QPainter& p, int l, int t, int r, int b) override {
        ++draws;
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(l, t, r - l, b - t), m_picture);
    }
    int draws = 0;

private:
    QImage m_picture;
};

class ViewRenderTest : public ::testing::Test {
protected:
    // The settings and hooks are shared by the whole process, so each test starts from the same
    // values here. The hooks have to be in place before a test constructs its view.
    void SetUp() override {
        EnsureGuiApplication();
        CAppConfig& c = CAppConfig::Instance();
        c.max_zoom_ratio = 8;
        c.double_click_action = false;
        c.long_image_mode = false;
        ViewRenderHooks& hooks = GetViewRenderHooks();
        hooks = {};
        hooks.zoom_changed = [this](float ratio, float fit) { events.push_back({ratio, fit}); };
        hooks.set_zoom = [this](float ratio) { lastTitleRatio = ratio; };
        hooks.make_pre_render = [](CViewRender& v, bool) -> std::unique_ptr<CPreRender> {
            return std::make_unique<PatternPreRender>(v.ImageWidth(), v.ImageHeight());
        };
    }
    // The hooks capture this fixture, so they are dropped before it is destroyed.
    void TearDown() override { GetViewRenderHooks() = {}; }

    TempRoot root;
    // One entry for each zoom_changed call: the new ratio, then the fit ratio.
    std::vector<std::pair<float, float>> events;
    // Starts at -1, which is no real ratio, so a set_zoom call that never came would show.
    float lastTitleRatio = -1;
};

}  // namespace

TEST_F(ViewRenderTest, SmallPictureIsNeverEnlargedAndSitsInTheCentre) {
    // The view could hold the picture 8 times enlarged, but the fit ratio stops at 1. The margins
    // are (800 - 100) / 2 = 350 and (600 - 50) / 2 = 275.
    CViewRender v({100, 50}, 800, 600, nullptr);
    EXPECT_FLOAT_EQ(v.GetFitRatio(), 1.0f);
    const CViewGeometry& g = v.Geometry();
    EXPECT_EQ(g.zoomed_width, 100);
    EXPECT_EQ(g.zoomed_height, 50);
    EXPECT_EQ(g.destination, (ViewRect{350, 275, 450, 325}));
    EXPECT_FLOAT_EQ(lastTitleRatio, 1.0f);
    v.ToggleActualSize();
    EXPECT_FLOAT_EQ(v.GetRatio(), 1.0f);
    // From the fit ratio the toggle goes to twice that ratio, and the second call returns to fit.
    v.ToggleFit(400, 300);
    EXPECT_FLOAT_EQ(v.GetRatio(), 2.0f);
    v.ToggleFit(400, 300);
    EXPECT_FLOAT_EQ(v.GetRatio(), 1.0f);
}

TEST_F(ViewRenderTest, WheelNotchZoomsTenPercentAboutTheCursor) {
    CViewRender v({4000, 3000}, 800, 600, nullptr);
    EXPECT_FLOAT_EQ(v.GetFitRatio(), 0.2f);
    EXPECT_EQ(v.Geometry().excess_width, 0);
    // The picture pixel under the cursor before the step...
    const int ax = 600, ay = 150;
    // With the origin at 0 and a scale of 0.2 this is picture pixel (3000, 750). The tolerance
    // used below is one screen pixel, about 4.5 picture pixels at 0.22.
    const float px = (ax - v.Geometry().OriginX()) / v.GetScaleX();
    const float py = (ay - v.Geometry().OriginY()) / v.GetScaleY();
    v.ZoomStep(1, ax, ay);
    EXPECT_FLOAT_EQ(v.GetRatio(), 0.22f);
    EXPECT_EQ(v.Geometry().zoomed_width, 880);
    EXPECT_EQ(v.Geometry().zoomed_height, 660);
    // ...is still under it after the step (to the pixel).
    EXPECT_NEAR((ax - v.Geometry().OriginX()) / v.GetScaleX(), px, 1.0f / v.GetScaleX());
    EXPECT_NEAR((ay - v.Geometry().OriginY()) / v.GetScaleY(), py, 1.0f / v.GetScaleY());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].first, 0.22f);
    EXPECT_FLOAT_EQ(events[0].second, 0.2f);
}

TEST_F(ViewRenderTest, ZoomLimits) {
    struct Case { int w, h; int steps; int repeat; float expected; };
    const Case cases[] = {
        {40000, 30000, -1, 40, 0.02f},  // fit 0.02 is below 0.05: the fit ratio is the floor
        {1600, 1200, -1, 60, 0.05f},    // fit 0.5: the floor is 0.05
        {100, 100, 1, 60, 8.0f},        // up to max_zoom_ratio exactly
        {100, 100, 3, 30, 8.0f},
    };
    for (const Case& c : cases) {
        CViewRender v({c.w, c.h}, 800, 600, nullptr);
        // The repeats run past the limit, so the result shows that the ratio lands exactly on it
        // and stays there.
        for (int i = 0; i < c.repeat; ++i) v.ZoomStep(c.steps, 400, 300);
        EXPECT_FLOAT_EQ(v.GetRatio(), c.expected) << c.w << "x" << c.h << " steps " << c.steps;
    }
}

TEST_F(ViewRenderTest, AStepThatKeepsTheIntegerSizeStoresTheRatioButDrawsNothing) {
    CViewRender v({10, 10}, 800, 600, nullptr);
    const int renders = v.RenderCount();
    v.ZoomTo(1.02f, 5, 5);  // 10.2 pixels is still 10
    EXPECT_FLOAT_EQ(v.GetRatio(), 1.02f);
    EXPECT_EQ(v.RenderCount(), renders);
    EXPECT_TRUE(events.empty());
}

TEST_F(ViewRenderTest, ScrollingAnAxisWhereThePictureFitsChangesNothing) {
    CViewRender v({1000, 300}, 800, 600, nullptr);
    // At full size the picture is 200 pixels wider than the view, so the left scroll edge can
    // range from 0 to 200, while the 300 pixel height leaves nothing to scroll.
    v.ZoomTo(1.0f, 400, 300);  // wider than the view, lower than it
    const int renders = v.RenderCount();
    const ViewRect before = v.Geometry().scroll;
    v.ScrollBy(0, 40);
    EXPECT_EQ(v.Geometry().scroll, before);
    EXPECT_EQ(v.RenderCount(), renders);
    v.ScrollBy(10000, 0);  // clamped at the left edge of the picture
    EXPECT_EQ(v.Geometry().scroll.left, 0);
    v.ScrollBy(-10000, 0);
    EXPECT_EQ(v.Geometry().scroll.left, 200);
    EXPECT_EQ(v.Geometry().scroll.right, 1000);
}

TEST_F(ViewRenderTest, ScrollingRedrawsOnlyTheUncoveredStripsYetMatchesAFullRender) {
    CViewRender v({1200, 900}, 300, 200, nullptr);
    v.ZoomTo(1.0f, 150, 100);
    // Moves the picture left and down, so strips are uncovered on two sides at once, at the right
    // and at the top.
    v.ScrollBy(-37, 23);
    // A deep copy is needed because the next render draws into the same back buffer.
    const QImage scrolled = v.BackBuffer().Image().copy();
    v.Render();
    EXPECT_EQ(scrolled, v.BackBuffer().Image()) << "the shifted buffer plus strips equals a full render";
}

TEST_F(ViewRenderTest, LongPictureOpensAtActualSizeFromItsTopEdge) {
    // Set before the views are made, since the opening ratio is chosen then. Fitting would give
    // 800 / 5000 = 0.16 instead of 1.
    CAppConfig::Instance().long_image_mode = true;
    CViewRender wide({1000, 5000, false, true}, 1200, 800, nullptr);
    EXPECT_FLOAT_EQ(wide.GetRatio(), 1.0f);
    EXPECT_EQ(wide.Geometry().OriginY(), 0);
    EXPECT_EQ(wide.Geometry().OriginX(), 100) << "centred where the area is wider";
    CViewRender narrow({1000, 5000, false, true}, 700, 800, nullptr);
    EXPECT_EQ(narrow.Geometry().OriginX(), 0) << "its left edge where the area is narrower";
    EXPECT_EQ(narrow.Geometry().OriginY(), 0);
}

TEST_F(ViewRenderTest, ANewViewSizeRefitsEvenAfterZooming) {
    CViewRender v({4000, 3000}, 800, 600, nullptr);
    v.ZoomStep(5, 10, 10);
    ASSERT_GT(v.GetRatio(), v.GetFitRatio());
    // One more pixel of width leaves the fit ratio at 0.2, as the height still decides it, yet the
    // zoom is dropped.
    v.SetViewSize(801, 600);
    EXPECT_FLOAT_EQ(v.GetRatio(), v.GetFitRatio());
    const int renders = v.RenderCount();
    v.SetViewSize(801, 600);  // the same size only reports the ratio
    EXPECT_EQ(v.RenderCount(), renders);
}

TEST_F(ViewRenderTest, DoubleClickRatioFollowsTheSetting) {
    CAppConfig::Instance().double_click_action = true;
    CViewRender v({4000, 3000}, 800, 600, nullptr);
    EXPECT_FLOAT_EQ(v.GetDoubleClickRatio(), 1.0f);
    CAppConfig::Instance().double_click_action = false;
    CViewRender w({4000, 3000}, 800, 600, nullptr);
    // With the setting off the ratio is twice the fit ratio, 2 x 0.2.
    EXPECT_FLOAT_EQ(w.GetDoubleClickRatio(), 0.4f);
}

TEST_F(ViewRenderTest, ZoomedSizeIsAtLeastOnePixel) {
    EXPECT_EQ(CViewRender::ZoomedLength(10, 0.05f), 1);
    // 30 x 0.05 is 1.5 and is cut to 1, not rounded; the 0.5 above is raised to 1.
    EXPECT_EQ(CViewRender::ZoomedLength(30, 0.05f), 1);
    EXPECT_EQ(CViewRender::ZoomedLength(40, 0.05f), 2);
    // The product, 10 to the 10th, does not fit an int. The result is capped at the largest float
    // below 2 to the 31st, which still converts.
    EXPECT_EQ(CViewRender::ZoomedLength(100000, 100000.0f), 2147483520);
}
