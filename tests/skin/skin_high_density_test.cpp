// Pictures on high-density screens: an archive's @2x version is drawn there, with the skin's
// source cells and nine-slice corners in its own units; elsewhere the plain picture. Borders
// keep their corners closed at any density.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include "platform/skin/skin_controls.h"
#include "platform/skin/skin_image.h"
#include "skin_fixture.h"

namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

// What a 10 x 10 unit control shows of the description at a device pixel ratio.
QImage Drawn(skin::CSkinArchive* archive, const QString& description, qreal ratio) {
    QImage target(QSize(10, 10) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::black);
    QPainter p(&target);
    EXPECT_TRUE(skin::DrawImage(p, archive, skin::ParseImageDescription(description), QRect(0, 0, 10, 10)));
    return target;
}

TEST(SkinHighDensity, TheTwiceAsDenseVersionIsDrawnOnlyWhereThePixelRatioAsksForIt) {
    TestApp();
    QTemporaryDir dir;
    const QString zip = dir.filePath("art.zip");
    // 1x: a sprite of two 4 x 4 cells, red and green; 2x: the same sprite, blue and yellow.
    ASSERT_TRUE(WriteZip(zip, {{"images/cells.png", SolidPng(8, 4, {kRed, kGreen})},
                               {"images/cells@2x.png", SolidPng(16, 8, {kBlue, kYellow})},
                               {"images/plain.png", SolidPng(4, 4, {kRed})}}));
    auto archive = skin::CSkinArchive::OpenFile(zip);
    ASSERT_TRUE(archive);
    const QString second = QStringLiteral("file='images/cells.png' source='4,0,8,4'");
    EXPECT_EQ(Drawn(archive.get(), second, 1.0).pixelColor(5, 5), kGreen);
    EXPECT_EQ(Drawn(archive.get(), second, 2.0).pixelColor(10, 10), kYellow);
    const QString first = QStringLiteral("file='images/cells.png' source='0,0,4,4'");
    EXPECT_EQ(Drawn(archive.get(), first, 2.0).pixelColor(19, 19), kBlue);
    // without a 2x version the plain picture is drawn at any ratio
    EXPECT_EQ(Drawn(archive.get(), QStringLiteral("images/plain.png"), 2.0).pixelColor(10, 10), kRed);
    EXPECT_EQ(skin::HighDensityName(QStringLiteral("images/x.png")), QStringLiteral("images/x@2x.png"));
    EXPECT_EQ(skin::HighDensityName(QStringLiteral("dir.v1/noext")), QStringLiteral("dir.v1/noext@2x"));
}

TEST(SkinHighDensity, NineSliceCornersOfTheDenseVersionKeepTheirSizeInUnits) {
    TestApp();
    QTemporaryDir dir;
    const QString zip = dir.filePath("frame.zip");
    // A 2x frame of 12 x 12 device pixels: a 4-pixel (2-unit) blue border around yellow.
    QImage dense(12, 12, QImage::Format_ARGB32);
    dense.fill(kBlue);
    for (int y = 4; y < 8; ++y)
        for (int x = 4; x < 8; ++x) dense.setPixelColor(x, y, kYellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dense.save(&buffer, "PNG");
    ASSERT_TRUE(WriteZip(zip, {{"frame.png", SolidPng(6, 6, {kRed})}, {"frame@2x.png", png}}));
    auto archive = skin::CSkinArchive::OpenFile(zip);
    ASSERT_TRUE(archive);
    const QImage drawn = Drawn(archive.get(), QStringLiteral("file='frame.png' corner='2,2,2,2'"), 2.0);
    // 2 units of corner are 4 device pixels of border, the middle stretched yellow
    EXPECT_EQ(drawn.pixelColor(1, 1), kBlue);
    EXPECT_EQ(drawn.pixelColor(3, 10), kBlue);
    EXPECT_EQ(drawn.pixelColor(5, 10), kYellow);
    EXPECT_EQ(drawn.pixelColor(10, 10), kYellow);
    EXPECT_EQ(drawn.pixelColor(14, 10), kYellow);
    EXPECT_EQ(drawn.pixelColor(17, 10), kBlue);
}

struct PaintedControl : skin::CControlUI {
    using CControlUI::DoPaint;
};

TEST(SkinHighDensity, ABorderClosesItsCornersAtEveryDensity) {
    TestApp();
    PaintedControl c;
    c.SetAttribute(QStringLiteral("bkcolor"), QStringLiteral("#FFFF0000"));
    c.SetAttribute(QStringLiteral("bordercolor"), QStringLiteral("#FF0000FF"));
    c.SetAttribute(QStringLiteral("bordersize"), QStringLiteral("1"));
    c.resize(10, 10);
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        QImage target(QSize(10, 10) * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::black);
        {
            QPainter p(&target);
            c.DoPaint(p);
        }
        const int last = 10 * ratio - 1;
        // every device pixel of the one-unit line, the outermost corner ones included
        for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            EXPECT_EQ(target.pixelColor(corner), kBlue) << corner.x() << "," << corner.y();
        EXPECT_EQ(target.pixelColor(ratio - 1, 5 * ratio), kBlue);
        EXPECT_EQ(target.pixelColor(ratio, 5 * ratio), kRed);
    }
}

}  // namespace
