// Copy: the clipboard gets the picture turned upright, at full size, with straight alpha, and
// the file's URI in the two forms file managers paste, only while the file exists. A picture
// beyond the bound leaves the clipboard as it was.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "basic_lib/clipboard_copy.h"
#include "decode/current_image_state.h"
#include "decode/exif_fixture.h"
#include "image/obj_image.h"
#include "support/qt_print.h"
#include "support/test_app.h"

namespace {

constexpr int kStoredWidth = 40;
constexpr int kStoredHeight = 20;

// Stored: left half red, right half blue, with EXIF orientation 6 (shown turned a quarter
// clockwise, so red lands in the top half of a 20 x 40 picture).
QString TurnedJpeg(const QString& name) {
    QImage img(kStoredWidth, kStoredHeight, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    for (int y = 0; y < kStoredHeight; ++y)
        for (int x = 0; x < kStoredWidth / 2; ++x) img.setPixelColor(x, y, QColor(255, 0, 0));
    const QString path = SharedRoot().writeFile("pics/" + name, fixture::Encode(img, "JPEG", 100));
    fixture::EditExif(path, [](Exiv2::ExifData& exif) { fixture::SetShort(exif, "Exif.Image.Orientation", 6); });
    return path;
}

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

class ClipboardCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QGuiApplication::clipboard()->setText("kept");
    }
    void TearDown() override { CCurrentImageState::Instance().Close(); }
    static const QMimeData* Clipboard() { return QGuiApplication::clipboard()->mimeData(); }
};

}  // namespace

TEST_F(ClipboardCopyTest, ThePictureGoesTurnedAtFullSizeWithTheFilesUri) {
    const QString path = TurnedJpeg("turned.jpg");
    CCurrentImageState::Instance().Open(path);
    ASSERT_EQ(CopyToClipboard(), ClipboardCopyResult::Copied);

    const QMimeData* data = Clipboard();
    ASSERT_TRUE(data && data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_EQ(image.size(), QSize(kStoredHeight, kStoredWidth));
    EXPECT_TRUE(Near(image.pixelColor(10, 5), QColor(255, 0, 0))) << image.pixelColor(10, 5).name().toStdString();
    EXPECT_TRUE(Near(image.pixelColor(10, 35), QColor(0, 0, 255))) << image.pixelColor(10, 35).name().toStdString();

    const QUrl url = QUrl::fromLocalFile(path);
    EXPECT_EQ(data->urls(), QList<QUrl>{url});
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
}

TEST_F(ClipboardCopyTest, AFileDeletedMeanwhileGivesThePixelsAlone) {
    const QString path = TurnedJpeg("deleted later.jpg");
    CCurrentImageState::Instance().Open(path);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(CopyToClipboard(), ClipboardCopyResult::Copied);
    const QMimeData* data = Clipboard();
    ASSERT_TRUE(data && data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(kStoredHeight, kStoredWidth));
    EXPECT_FALSE(data->hasUrls());
    EXPECT_FALSE(data->hasFormat("x-special/gnome-copied-files"));
}

TEST_F(ClipboardCopyTest, APictureBeyondTheBoundIsRefusedAndTheClipboardKept) {
    CCurrentImageState::Instance().Open(TurnedJpeg("bound.jpg"));
    const std::uint64_t bytes = std::uint64_t(kStoredWidth) * kStoredHeight * 4;
    EXPECT_EQ(CopyToClipboard(bytes - 1), ClipboardCopyResult::TooLarge);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_FALSE(Clipboard()->hasImage());
    // Exactly at the bound it goes.
    EXPECT_EQ(CopyToClipboard(bytes), ClipboardCopyResult::Copied);
    EXPECT_TRUE(Clipboard()->hasImage());
}

TEST_F(ClipboardCopyTest, NothingIsCopiedWithoutADecodedPicture) {
    CCurrentImageState::Instance().Open(SharedRoot().writeFile("pics/broken.jpg", "not a picture"));
    EXPECT_EQ(CopyToClipboard(), ClipboardCopyResult::NothingToCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

TEST_F(ClipboardCopyTest, TheEffectKeepsStraightAlphaAndTopDownRows) {
    // A 3 x 2 picture, top-down: a half-transparent orange pixel first, then opaque ones.
    std::uint8_t pixels[3 * 2 * 4] = {};
    const std::uint8_t orange[4] = {0x22, 0x7A, 0xFF, 0x80};  // B, G, R, A
    std::copy(orange, orange + 4, pixels);
    for (int i = 1; i < 6; ++i) {
        pixels[i * 4 + 0] = std::uint8_t(i * 40);
        pixels[i * 4 + 3] = 0xFF;
    }
    FCObjImage image;
    ASSERT_TRUE(image.AttachPixels(3, -2, 32, pixels));
    FCEffectCopyToClipboard effect{QString()};
    image.RunEffect(effect);
    image.DetachPixels();
    ASSERT_EQ(effect.Result(), ClipboardCopyResult::Copied);

    const QImage copied = qvariant_cast<QImage>(Clipboard()->imageData()).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(copied.size(), QSize(3, 2));
    EXPECT_EQ(copied.pixel(0, 0), qRgba(0xFF, 0x7A, 0x22, 0x80));  // not premultiplied
    EXPECT_EQ(qBlue(copied.pixel(2, 1)), 200);                      // the last pixel stays last
    EXPECT_FALSE(Clipboard()->hasUrls());                            // no file, no URI
}
