// The image view at a device pixel ratio of 2: the zoom model works in device pixels, the
// picture reaches the screen one picture pixel per device pixel at ratio 1, and the view's
// own pictures come from the double-size files.
#include "image_view_fixture.h"

#include "view_render/view_render.h"

#include <QPainter>
#include <QTest>
#include <QWheelEvent>

using namespace main_view;

namespace {

// Columns alternating black and white, one pixel each: any scaling on the way shows as grey.
QString WriteStripes(const TempRoot& root, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, (x % 2) ? 0xFFFFFFFF : 0xFF000000);
    const QString path = root.path() + "/pictures/stripes.png";
    QDir().mkpath(root.path() + "/pictures");
    image.save(path);
    return path;
}

}  // namespace

class HiDpiTest : public ViewTest {};

TEST_F(HiDpiTest, ViewIsMadeInDevicePixelsAndPaintedOneToOne) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ASSERT_DOUBLE_EQ(view->devicePixelRatioF(), 2.0);
    Open(WriteStripes(root, 1280, 960));
    ASSERT_NE(view->GetView(), nullptr);
    EXPECT_EQ(view->GetView()->BackBuffer().Width(), 1280);
    EXPECT_EQ(view->GetView()->BackBuffer().Height(), 960);
    EXPECT_FLOAT_EQ(view->GetView()->GetFitRatio(), 1.0f) << "the whole picture fits the device pixels";
    view->repaint();
    const QImage& buffer = view->GetBackBuffer();
    ASSERT_EQ(buffer.size(), QSize(1280, 960));
    for (int x : {0, 1, 2, 639, 640, 641, 1278, 1279}) {
        SCOPED_TRACE(x);
        const QRgb expected = (x % 2) ? 0xFFFFFFFF : 0xFF000000;
        EXPECT_EQ(buffer.pixel(x, 10), expected);
        EXPECT_EQ(buffer.pixel(x, 950), expected);
    }
}

TEST_F(HiDpiTest, WheelZoomAnchorsAtTheDevicePixelUnderTheCursor) {
    ASSERT_DOUBLE_EQ(view->devicePixelRatioF(), 2.0);
    Open(WritePicture(root, "big.png", 2560, 1920));
    ASSERT_NE(view->GetView(), nullptr);
    config().mouse_wheel_action = 1;
    const CViewRender& render = *view->GetView();
    auto pictureX = [&](int logicalX) { return (logicalX * 2 - render.Geometry().OriginX()) / render.GetScaleX(); };
    auto wheel = [&] {
        const QPointF p(150, 100);
        QWheelEvent event(p, view->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    for (int i = 0; i < 3; ++i) wheel();
    const float before = pictureX(150);
    wheel();
    EXPECT_NEAR(pictureX(150), before, 1.5f);
}

TEST_F(HiDpiTest, DoubleSizePicturesAreDrawnAtHalfSize) {
    ASSERT_DOUBLE_EQ(view->devicePixelRatioF(), 2.0);
    FCObjImage single;
    ASSERT_TRUE(LoadResourcePicture(QStringLiteral("home_open.png"), single));
    Open(QString());
    auto* button = dynamic_cast<CWelcomeOpenItem*>(view->FindItem(kItemWelcomeOpen));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Scale(), 2);
    EXPECT_EQ(button->Width(), single.Width() / 3) << "one cell, in logical pixels";
    EXPECT_EQ(button->Height(), single.Height());
    EXPECT_EQ(button->GetImage().Height(), single.Height() * 2);
    auto* layout = dynamic_cast<CMainViewLayout*>(view->GetLayout());
    ASSERT_NE(layout, nullptr);
    FCObjImage arrow;
    ASSERT_TRUE(LoadResourcePicture(QStringLiteral("turn_page_indicator.png"), arrow));
    EXPECT_EQ(layout->IndicatorWidth(), arrow.Width());
    EXPECT_EQ(view->FindItem(kItemTurnPrevious)->Width(), arrow.Width());
}

int main(int argc, char** argv) {
    // Read when the application object is made, which the tests do on first use.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
