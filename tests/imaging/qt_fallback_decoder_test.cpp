#include "platform/imaging/qt_fallback_decoder.h"
#include "support/temp_root.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

TEST(QtFallbackDecoder, ReadsAFormatOfItsOwnAsStraightBgra) {
    // A binary PPM of 3 x 2: our decoders do not read PPM, Qt does.
    QByteArray ppm("P6\n3 2\n255\n");
    for (int i = 0; i < 3 * 2 * 3; ++i) ppm.append(char(i * 13));
    TempRoot root;
    auto bitmap = DecodeWithQt(root.writeFile("a.ppm", ppm));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetSize(), (Size{3, 2}));
    ASSERT_EQ(bitmap->GetPixelFormat(), PixelFormat::BGRA32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* p = bitmap->Row(y) + x * 4;
            const int i = (y * 3 + x) * 3;
            EXPECT_EQ(p[2], std::uint8_t(i * 13));        // red
            EXPECT_EQ(p[1], std::uint8_t((i + 1) * 13));  // green
            EXPECT_EQ(p[0], std::uint8_t((i + 2) * 13));  // blue
            EXPECT_EQ(p[3], 255);
        }
}

TEST(QtFallbackDecoder, KeepsStraightAlpha) {
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(200, 100, 50, 128));
    image.setPixel(1, 0, qRgba(10, 20, 30, 0));
    TempRoot root;
    const QString path = root.path() + "/alpha.png";
    ASSERT_TRUE(image.save(path, "PNG"));
    auto bitmap = DecodeWithQt(path);
    ASSERT_TRUE(bitmap);
    const std::uint8_t* p = bitmap->Row(0);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[7], 0);
}

TEST(QtFallbackDecoder, DrawsADrawingAsLargeAsTheScreenAllows) {
    // Designed at 64 x 48: red on the left, blue on the right. Without screens it is drawn
    // within 2048 x 2048, sharp edges and all.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48' viewBox='0 0 64 48'>"
                           "<rect width='32' height='48' fill='#ff0000'/><rect x='32' width='32' height='48' "
                           "fill='#0000ff'/></svg>";
    TempRoot root;
    auto bitmap = DecodeWithQt(root.writeFile("drawing.svg", svg));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetSize(), (Size{2048, 1536}));
    const std::uint8_t* left = bitmap->Row(768) + 1022 * 4;
    const std::uint8_t* right = bitmap->Row(768) + 1026 * 4;
    EXPECT_EQ(left[2], 255);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(right[0], 255);
    EXPECT_EQ(right[2], 0);
}

TEST(QtFallbackDecoder, RefusesWhatItCannotOrMustNotRead) {
    TempRoot root;
    ASSERT_TRUE(QDir(root.path()).mkdir("dir.ppm"));
    EXPECT_FALSE(DecodeWithQt(root.path() + "/dir.ppm"));
    EXPECT_FALSE(DecodeWithQt(root.path() + "/missing.ppm"));
    EXPECT_FALSE(DecodeWithQt(root.writeFile("empty.ppm", {})));
    EXPECT_FALSE(DecodeWithQt(root.writeFile("words.ppm", "hello")));
    // A header claiming 200000 x 200000 pixels is refused before anything is allocated.
    EXPECT_FALSE(DecodeWithQt(root.writeFile("huge.ppm", QByteArray("P6\n200000 200000\n255\n") + QByteArray(64, 'x'))));
    // Pixel data cut short.
    EXPECT_FALSE(DecodeWithQt(root.writeFile("short.ppm", QByteArray("P6\n30 20\n255\n") + QByteArray(10, 'x'))));
}

}  // namespace
