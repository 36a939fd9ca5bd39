// Keeping a region screenshot: its name, a second picture of the same second beside the first
// (never over it), and a folder that takes no file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "screenshot_file.h"

namespace {

using tray_tools::SaveScreenshot;
using tray_tools::ScreenshotFileName;

const QDateTime kWhen(QDate(2027, 1, 3), QTime(9, 5, 7));

QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return image;
}

TEST(ScreenshotFile, NamesCarryTheDateAndTimeAndThenACount) {
    EXPECT_EQ(ScreenshotFileName(kWhen), "Screenshot 2027-01-03 090507.png");
    EXPECT_EQ(ScreenshotFileName(kWhen, 2), "Screenshot 2027-01-03 090507 (2).png");
    EXPECT_EQ(ScreenshotFileName(QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59)), 1),
              "Screenshot 2027-12-31 235959.png");
}

TEST(ScreenshotFile, ASecondPictureOfTheSameSecondGoesBesideTheFirst) {
    QTemporaryDir folder;
    const QImage first = Pattern(40, 30);
    const QImage second = Pattern(20, 10);
    const QString firstPath = SaveScreenshot(first, folder.path(), kWhen);
    ASSERT_EQ(firstPath, folder.filePath("Screenshot 2027-01-03 090507.png"));
    const QString secondPath = SaveScreenshot(second, folder.path(), kWhen);
    ASSERT_EQ(secondPath, folder.filePath("Screenshot 2027-01-03 090507 (2).png"));
    EXPECT_EQ(QImage(firstPath).convertToFormat(QImage::Format_RGB32), first);
    EXPECT_EQ(QImage(secondPath).convertToFormat(QImage::Format_RGB32), second);
    // A dangling link takes a name too: nothing is written through it.
    const QString linkTarget = folder.filePath("elsewhere.png");
    ASSERT_TRUE(QFile::link(linkTarget, folder.filePath("Screenshot 2027-01-03 090507 (3).png")));
    EXPECT_EQ(SaveScreenshot(first, folder.path(), kWhen), folder.filePath("Screenshot 2027-01-03 090507 (4).png"));
    EXPECT_FALSE(QFile::exists(linkTarget));
    // Nothing else: no working files left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System).size(), 4);
}

TEST(ScreenshotFile, AFolderThatTakesNoFileGivesNoPath) {
    QTemporaryDir root;
    const QString locked = root.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
    // Root writes anywhere: the read-only folder shows only for other users.
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0)
        EXPECT_TRUE(SaveScreenshot(Pattern(8, 8), locked, kWhen).isEmpty());
    EXPECT_TRUE(SaveScreenshot(Pattern(8, 8), root.filePath("missing"), kWhen).isEmpty());
    QFile plain(root.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(SaveScreenshot(Pattern(8, 8), plain.fileName(), kWhen).isEmpty());
    EXPECT_TRUE(SaveScreenshot(QImage(), root.path(), kWhen).isEmpty());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{"plain"});
}

}  // namespace
