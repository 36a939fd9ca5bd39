// Painting at a fractional device pixel ratio (1.75): a logical pixel covers one and three
// quarters device pixels, so an update rectangle may begin or end inside a device pixel. Repainting
// part of the window must leave exactly the pixels a whole repaint gives: no seams, no
// half-pixel shift, nothing blended at the update's edges.
#include "support/image_compare.h"
#include "widget_test_support.h"
#include "widgets/picture_cell.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every device pixel of its own colour, so a shifted or blended copy shows.
class DevicePatternItem : public CWidgetItem {
public:
    DevicePatternItem(int id, const CWidgetRect& rect) : CWidgetItem(id) { SetRect(rect); }
    void Draw(QPainter& dc) override {
        const qreal ratio = dc.device()->devicePixelRatioF();
        dc.save();
        dc.scale(1.0 / ratio, 1.0 / ratio);
        const int w = int(std::lround(Width() * ratio)), h = int(std::lround(Height() * ratio));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) dc.fillRect(QRect(x, y, 1, 1), QColor((x * 37) & 255, (y * 53) & 255, (x ^ y) & 255));
        dc.restore();
    }
};

QImage Target(const QSize& deviceSize, qreal ratio) {
    QImage image(deviceSize, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    return image;
}

int Differences(const QImage& a, const QImage& b) { return PixelsDifferingBeyond(a, b, 0); }

}  // namespace

TEST(WidgetFractionalHiDpi, PartialRepaintsGiveTheSamePixelsAsAWholeOne) {
    TestApp();
    RecordingWindow w;
    w.resize(41, 31);
    w.AddItem(new DevicePatternItem(1, CWidgetRect(0, 0, 41, 31)));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const qreal ratio = w.devicePixelRatioF();
    ASSERT_DOUBLE_EQ(ratio, 1.75);

    const QSize device(int(std::ceil(41 * ratio)), int(std::ceil(31 * ratio)));
    QImage whole = Target(device, ratio);
    {
        QPainter p(&whole);
        ASSERT_TRUE(w.PaintUpdateRect(p, w.rect()));
    }
    ASSERT_EQ(whole.pixel(0, 0) == QColor(Qt::magenta).rgb(), false);

    const QRect updates[] = {QRect(3, 3, 5, 5), QRect(1, 0, 1, 31), QRect(0, 7, 41, 1), QRect(10, 11, 7, 3),
                             QRect(40, 30, 1, 1), QRect(0, 0, 41, 31)};
    for (const QRect& update : updates) {
        SCOPED_TRACE(update.x() * 1000 + update.y());
        QImage patched = whole.copy();
        {
            QPainter p(&patched);
            ASSERT_TRUE(w.PaintUpdateRect(p, update));
        }
        EXPECT_EQ(Differences(patched, whole), 0);
    }
}

// An item at logical (3, 3, 8, 8) starts and ends inside device pixels 5 and 14; it changes
// colour and only its rectangle is repainted: the window must look as if all was repainted.
TEST(WidgetFractionalHiDpi, AnItemRepaintedAloneLooksAsAfterAWholeRepaint) {
    TestApp();
    for (const CWidgetRect& rect : {CWidgetRect(3, 3, 8, 8), CWidgetRect(11, 13, 45, 47), CWidgetRect(1, 1, 2, 2)}) {
        SCOPED_TRACE(rect.left);
        RecordingWindow w;
        w.resize(60, 60);
        w.background = Qt::darkGray;
        auto* item = new RecordingItem(1, rect, Qt::green);
        w.AddItem(item);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const qreal ratio = w.devicePixelRatioF();
        const QSize device(int(std::ceil(60 * ratio)), int(std::ceil(60 * ratio)));
        QImage shown = Target(device, ratio);
        {
            QPainter p(&shown);
            ASSERT_TRUE(w.PaintUpdateRect(p, w.rect()));
        }
        w.RemoveItem(1);
        w.AddItem(new RecordingItem(2, rect, Qt::blue));
        {
            QPainter p(&shown);
            ASSERT_TRUE(w.PaintUpdateRect(p, rect.ToQRect()));
        }
        QImage whole = Target(device, ratio);
        {
            QPainter p(&whole);
            ASSERT_TRUE(w.PaintUpdateRect(p, w.rect()));
        }
        EXPECT_EQ(Differences(shown, whole), 0);
    }
}

// 27 x 23 logical pixels are 47.25 x 40.25 device pixels: the buffer's last column and row
// are a quarter inside the window. They show on screen, so they are painted (here with the window's
// background), never left black or as the memory happened to be.
TEST(WidgetFractionalHiDpi, ThePartlyCoveredLastColumnAndRowArePaintedToo) {
    TestApp();
    RecordingWindow w;
    w.resize(27, 23);
    w.background = QColor(39, 39, 39);
    w.AddItem(new RecordingItem(1, CWidgetRect(5, 5, 10, 10), Qt::green));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const QRect& update : {QRect(0, 0, 27, 23), QRect(20, 0, 7, 23), QRect(0, 22, 27, 1)}) {
        SCOPED_TRACE(update.x() * 100 + update.y());
        w.backgrounds.clear();
        w.repaint(update);
        const QImage& buffer = w.GetBackBuffer();
        ASSERT_EQ(buffer.size(), QSize(48, 41));
        int wrong = 0;
        for (int y = 0; y < 41; ++y) wrong += buffer.pixel(47, y) != w.background.rgb();
        for (int x = 0; x < 48; ++x) wrong += buffer.pixel(x, 40) != w.background.rgb();
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(buffer.pixel(10, 10), QColor(Qt::green).rgb());  // inside the item
        // The background was asked for the logical pixels that cover the update's device pixels.
        ASSERT_FALSE(w.backgrounds.empty());
        EXPECT_GE(w.backgrounds.back().right, update.x() + update.width());
    }
}

// A sprite of two 8 x 8 cells: red above green in the left cell, blue in the right one.
FCObjImage TwoCellSprite() {
    QImage picture(16, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) picture.setPixel(x, y, y < 4 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    FCObjImage image;
    FCObjImage::FromQImage(picture, image, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The left cell of a double-size sprite drawn into a 4 x 4 logical item: at 2x it is copied
// pixel for pixel; at 1.75 and 3 it is smoothed, upright, and nothing of the cell beside it
// comes in.
TEST(WidgetFractionalHiDpi, PictureCellsAreExactAtTheirRatioAndSmoothedWithoutBleedingElsewhere) {
    TestApp();
    const FCObjImage sprite = TwoCellSprite();
    ASSERT_TRUE(sprite.IsValid());
    for (qreal ratio : {2.0, 1.75, 3.0}) {
        SCOPED_TRACE(ratio * 100);
        const int side = int(std::ceil(6 * ratio));
        QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::black);
        {
            QPainter p(&target);
            p.translate(1, 1);
            DrawPictureCell(p, sprite, QRect(0, 0, 8, 8), QRect(0, 0, 4, 4));
        }
        const int first = int(std::ceil(ratio)), last = int(std::floor(5 * ratio)) - 1;
        int blue = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) blue += qBlue(target.pixel(x, y)) != 0;
        EXPECT_EQ(blue, 0) << "the right cell bled in";
        EXPECT_EQ(target.pixel(first, first), qRgb(255, 0, 0)) << "upright: red on top";
        EXPECT_EQ(target.pixel(last, last), qRgb(0, 255, 0));
        if (ratio == 2.0) {
            for (int y = 2; y < 10; ++y)
                for (int x = 2; x < 10; ++x)
                    ASSERT_EQ(target.pixel(x, y), y < 6 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) << x << "," << y;
        }
    }
}

int main(int argc, char** argv) {
    // Read when the application object is made, which the tests do on first use.
    qputenv("QT_SCALE_FACTOR", "1.75");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
