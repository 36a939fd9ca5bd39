/*
 * Saves a half-transparent 4 x 2 picture and an opaque 8 x 4 "@2x" partner, then loads them by the
 * plain name and checks pixels, size and reported scale. The files exist only while the Pictures
 * object lives, so it has to outlast the loads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "image/resource_picture.h"
#include "platform/system/folders.h"

namespace {
// Pictures of the test's own, in the test program's resources/ folder.
struct Pictures {
    Pictures() {
        QDir().mkpath(platform::ProgramFolder() + "resources");
        // The process id keeps test programs that run side by side from overwriting or deleting
        // each other's files.
        name = QStringLiteral("respic_%1.png").arg(QCoreApplication::applicationPid());
        QImage one(4, 2, QImage::Format_ARGB32);
        one.fill(qRgba(200, 100, 50, 128));
        one.save(ResourcePicturePath(name));
        QImage two(8, 4, QImage::Format_ARGB32);
        two.fill(qRgba(10, 20, 30, 255));
        two.save(ResourcePicturePath(name).replace(".png", "@2x.png"));
    }
    ~Pictures() {
        QFile::remove(ResourcePicturePath(name));
        QFile::remove(ResourcePicturePath(name).replace(".png", "@2x.png"));
    }
    QString name;
};
}  // namespace

TEST(ResourcePicture, LoadsPremultipliedOrStraightAndPrefersTheDoubleSizeOnHighDensityScreens) {
    int argc = 1;
    char arg0[] = "t";
    char* argv[] = {arg0};
    QGuiApplication app(argc, argv);
    Pictures pictures;

    FCObjImage image;
    int scale = 0;
    ASSERT_TRUE(LoadResourcePicture(pictures.name, image, true, 1.0, &scale));
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.ColorBits(), 32);
    const std::uint8_t* p = image.GetBits(0, 0);
    EXPECT_EQ(p[3], 128);
    // Byte 2 is red: 200 * 128 / 255 gives 100, and the tolerance of 1 allows for either rounding.
    EXPECT_NEAR(p[2], 200 * 128 / 255, 1) << "premultiplied red";

    ASSERT_TRUE(LoadResourcePicture(pictures.name, image, false, 1.0));
    EXPECT_NEAR(image.GetBits(1, 1)[2], 200, 1) << "straight red";

    ASSERT_TRUE(LoadResourcePicture(pictures.name, image, true, 2.0, &scale));
    EXPECT_EQ(scale, 2);
    EXPECT_EQ(image.Width(), 8);

    EXPECT_FALSE(LoadResourcePicture("no-such-picture.png", image));
    // The image still held the 8 x 4 picture, so a failed load has to clear it.
    EXPECT_FALSE(image.IsValid());
}
