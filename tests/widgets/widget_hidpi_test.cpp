// Painting at a device pixel ratio of 2: the back buffer has the device's pixels, so
// half-pixel detail survives and nothing is scaled on the way to the screen.
#include "widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class HalfPixelItem : public CWidgetItem {
public:
    HalfPixelItem(int id, const CWidgetRect& rect) : CWidgetItem(id) { SetRect(rect); }
    void Draw(QPainter& dc) override {
        dc.fillRect(QRectF(0, 0, Width(), Height()), Qt::blue);
        dc.fillRect(QRectF(0, 0, 0.5, 0.5), Qt::red);  // one device pixel
    }
};

}  // namespace

TEST(WidgetHiDpi, BackBufferHasDevicePixelsAndIsCopiedOneToOne) {
    TestApp();
    RecordingWindow w;
    w.resize(40, 30);
    w.AddItem(new HalfPixelItem(1, CWidgetRect(10, 10, 20, 20)));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_DOUBLE_EQ(w.devicePixelRatioF(), 2.0);
    w.repaint();

    const QImage& buffer = w.GetBackBuffer();
    EXPECT_EQ(buffer.size(), QSize(80, 60));
    EXPECT_DOUBLE_EQ(buffer.devicePixelRatio(), 2.0);
    EXPECT_EQ(buffer.pixel(20, 20), QColor(Qt::red).rgb());
    EXPECT_EQ(buffer.pixel(21, 20), QColor(Qt::blue).rgb());
    EXPECT_EQ(buffer.pixel(20, 21), QColor(Qt::blue).rgb());
    EXPECT_EQ(buffer.pixel(39, 39), QColor(Qt::blue).rgb());
    EXPECT_EQ(buffer.pixel(40, 40), QColor(Qt::darkGray).rgb());

    const QImage shown = w.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(80, 60));
    EXPECT_EQ(shown.pixel(20, 20), QColor(Qt::red).rgb());
    EXPECT_EQ(shown.pixel(21, 21), QColor(Qt::blue).rgb());
    EXPECT_EQ(shown.pixel(19, 19), QColor(Qt::darkGray).rgb());
}

TEST(WidgetHiDpi, UpdateRectangleStaysInLogicalCoordinates) {
    TestApp();
    RecordingWindow w;
    w.resize(40, 30);
    auto* item = new RecordingItem(1, CWidgetRect(0, 0, 40, 30), Qt::green);
    w.AddItem(item);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.repaint();
    item->SetRect(CWidgetRect(0, 0, 0, 0));  // gone, but only part of the window is repainted
    w.backgrounds.clear();
    w.repaint(QRect(5, 5, 3, 3));
    EXPECT_EQ(w.backgrounds, std::vector<CWidgetRect>{CWidgetRect(5, 5, 8, 8)});
    // In device pixels the update covers 10..15; around it the buffer keeps the last paint.
    const QImage& buffer = w.GetBackBuffer();
    EXPECT_EQ(buffer.pixel(10, 10), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(buffer.pixel(15, 15), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(buffer.pixel(9, 9), QColor(Qt::green).rgb());
    EXPECT_EQ(buffer.pixel(16, 16), QColor(Qt::green).rgb());
}

int main(int argc, char** argv) {
    // Read when the application object is made, which the tests do on first use.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
