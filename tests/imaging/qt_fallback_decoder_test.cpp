#include "platform/imaging/qt_fallback_decoder.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace imaging;

namespace {

TEST(QtFallbackDecoder, ReadsAFormatOfItsOwnAsStraightBgra) {
    // A binary PPM of 3 x 2: our decoders do not read PPM, Qt does.
    QByteArray ppm("P6\n3 2\n255\n");
    // The largest value is 17 * 13 = 221, so no byte wraps and all 18 differ; a swapped channel,
    // pixel or row shows up.
    for (int i = 0; i < 3 * 2 * 3; ++i) ppm.append(char(i * 13));
    TempRoot root;
    auto bitmap = DecodeWithQt(root.writeFile("a.ppm", ppm));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetSize(), (Size{3, 2}));
    ASSERT_EQ(bitmap->GetPixelFormat(), PixelFormat::BGRA32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* p = bitmap->Row(y) + x * 4;
            // Offset of the pixel's red byte in the PPM data: at x = 1, y = 1 it is 12, so red is
            // 156, green 169 and blue 182.
            const int i = (y * 3 + x) * 3;
            EXPECT_EQ(p[2], std::uint8_t(i * 13));        // red
            EXPECT_EQ(p[1], std::uint8_t((i + 1) * 13));  // green
            EXPECT_EQ(p[0], std::uint8_t((i + 2) * 13));  // blue
            EXPECT_EQ(p[3], 255);
        }
}

TEST(QtFallbackDecoder, KeepsStraightAlpha) {
    // A 2 x 1 uncompressed 32-bit TGA, top row first: blue, green, red, alpha a pixel.
    QByteArray tga(18, '\0');
    tga[2] = 2;                          // true colour
    tga[12] = 2, tga[14] = 1;            // 2 x 1
    tga[16] = 32, tga[17] = char(0x28);  // 32 bits, 8 of alpha, origin top left
    tga.append(QByteArray("\x32\x64\xc8\x80\x1e\x14\x0a\x00", 8));
    tga.append(QByteArray(8, '\0'));  // the TGA 2.0 footer Qt asks for: no extension areas
    tga.append(QByteArray("TRUEVISION-XFILE.\0", 18));
    TempRoot root;
    const QString path = root.writeFile("alpha.tga", tga);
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

TEST(QtFallbackDecoder, LeavesPngToOurOwnDecoder) {
    // Qt reads PNG through libpng without our limits on its ancillary chunks: a PNG our decoder
    // refused (here: a flood of small chunks, then a palette chunk claiming 1.7 GB) must not
    // reach it. A sound PNG is refused too, since ours reads every PNG Qt could.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    TempRoot root;
    const QString sound = root.path() + "/sound.png";
    ASSERT_TRUE(image.save(sound, "PNG"));
    EXPECT_EQ(DecodeWithQt(sound), nullptr);

    QFile source(sound);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray png = source.readAll();
    QByteArray bomb = png.left(8 + 25);  // signature and IHDR
    const auto chunk = [&](const char* type, const QByteArray& data, quint32 claimed) {
        for (int shift = 24; shift >= 0; shift -= 8) bomb.append(char((claimed >> shift) & 0xFF));
        bomb.append(type, 4);
        bomb.append(data);
        bomb.append(QByteArray(4, '\0'));  // CRC (wrong: nobody gets that far)
    };
    for (int i = 0; i < 480; ++i) {
        chunk("tEXt", QByteArray("Comment\0x", 9), 9);
        chunk("sPLT", QByteArray("p\0\x08\0\0\0\0\0\0\0", 10), 10);
    }
    chunk("sPLT", QByteArray(), 1778384908u);
    const QString bombPath = root.writeFile("bomb.png", bomb);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(DecodeWithQt(bombPath) == nullptr ? 0 : 1);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(usage.ru_maxrss, 300 * 1024) << "peak KiB";
}

}  // namespace
