// Writing a decoded picture: which pixels each type gets (turned or not, sRGB or with the
// profile), and which metadata travel along. Everything is read back with Qt, ImageMagick and
// exiv2, never with our own decoders.
#include "decode/exif_fixture.h"
#include "decode/image_loader.h"
#include "decode/picture_encode.h"
#include "platform/imaging/memory_bitmap.h"
#include "support/gui_app.h"
#include "support/temp_root.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTransform>

#include <gtest/gtest.h>

namespace {

// The two sides differ, so a quarter turn already shows in the size: 48x32 becomes 32x48, which
// LargestDifference answers with 1000.
constexpr int kWidth = 48, kHeight = 32;

// Smooth colour with a hard saturated edge: turns are visible, colour conversion is too.
QImage Picture() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    // Columns 0 to 11 are flat green, the rest a gradient. The largest values are 47 * 5 = 235 and
    // 31 * 7 = 217, so the channels stay within the 0 to 255 that QColor takes.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            img.setPixelColor(x, y, x < kWidth / 4 ? QColor(20, 200, 40) : QColor(x * 5, y * 7, 150));
    return img;
}

// Gives the pixels as they lie in the file: with the automatic transform off, a JPEG tagged 6
// keeps its stored width and height. The common 32-bit format lets pictures from different file
// types be compared. An unreadable file gives a null image.
QImage ReadWithQt(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The largest channel difference of two same-sized pictures; 1000 for other sizes.
int LargestDifference(const QImage& a, const QImage& b) {
    // Pixels can be compared only once the sizes agree, since pixel() needs coordinates inside
    // both images. A channel difference ends at 255, so 1000 is above every tolerance used here.
    // Two null images have the same size and give 0.
    if (a.size() != b.size()) return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Keeps the running maximum rather than an average, so a single wrong pixel is enough
            // to fail a test. Alpha is not compared.
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// With y pointing down, a positive angle turns clockwise: the bottom left pixel moves to the top
// left. This is the turn that orientation 6 asks a viewer to make.
QImage TurnedClockwise(const QImage& image) {
    QTransform quarter;
    quarter.rotate(90);
    return image.transformed(quarter);
}

QByteArray ProfileByImageMagick(const QString& path) {
    QProcess convert;
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("icc:-")});
    // A picture without a profile gives an empty result, and so does a run that cannot start,
    // fails or takes more than a minute. A test that expects a profile therefore first checks that
    // the one from the source is not empty.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0) return {};
    return convert.readAllStandardOutput();
}

struct Blocks {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

Blocks ReadBlocks(const QString& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    // The blocks are copied out, because the image that owns them is destroyed on return.
    return {image->exifData(), image->xmpData(), image->iptcData()};
}

// Reads a tag without adding it. A missing tag gives empty text, which is how the tests below
// check that a tag was not carried over.
std::string Text(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

class PictureEncodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }

    // A JPEG as a camera leaves it: EXIF with a make and GPS, XMP, IPTC, a wide-gamut profile and
    // the given orientation.
    QString CameraJpeg(int orientation) {
        QImage img = Picture();
        // This labels the pixels with the profile and leaves their numbers alone. A later
        // conversion to sRGB is what changes the numbers.
        img.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const QString path = root.path() + "/camera.jpg";
        EXPECT_TRUE(fixture::WriteFile(path, fixture::Encode(img, "JPG", 95)));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // Starts from an empty block instead of the one just read, so the EXIF set below holds
        // just these tags.
        Exiv2::ExifData exif;
        fixture::SetAscii(exif, "Exif.Image.Make", "Glimmora Test Cam");
        // Degrees, minutes and seconds as fractions: 30/1 15/1 0/1 is 30 degrees 15 minutes, and
        // reads back in this same form.
        fixture::SetRationals(exif, "Exif.GPSInfo.GPSLatitude", {{30, 1}, {15, 1}, {0, 1}});
        fixture::SetAscii(exif, "Exif.GPSInfo.GPSLatitudeRef", "N");
        // Orientation 0 leaves the tag out altogether, which is a different file from one tagged
        // 1.
        if (orientation) fixture::SetShort(exif, "Exif.Image.Orientation", orientation);
        image->setExifData(exif);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.title"] = "lake at dawn";
        image->setXmpData(xmp);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Caption"] = "a caption";
        image->setIptcData(iptc);
        // The set calls above change the image object in memory; the file on disk gets the blocks
        // with this call.
        image->writeMetadata();
        return path;
    }

    QString Target(const char* name) const { return root.path() + "/" + name; }

    TempRoot root;
};

TEST_F(PictureEncodeTest, EachTypeGetsThePixelsProfileAndMetadataItCanCarry) {
    const QString source = CameraJpeg(6);
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(source);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->metadata().orientation, 6);
    // The expected pixels come from the finished JPEG, not from Picture(), so the loss of the
    // first encoding is on both sides and the tolerances cover the second encoding alone.
    const QImage stored = ReadWithQt(source);
    const QByteArray profile = ProfileByImageMagick(source);
    // Without this check, an empty profile on both sides would pass for a profile carried over.
    ASSERT_FALSE(profile.isEmpty());
    // What a picture in the wide-gamut profile looks like in sRGB, upright.
    QImage inSrgb = stored;
    // The order matters: the first call says what the numbers mean, the second recalculates them
    // for sRGB. Converting first would start from the wrong meaning.
    inSrgb.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    inSrgb.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    inSrgb = TurnedClockwise(inSrgb.convertToFormat(QImage::Format_RGB32));

    struct Case {
        const char* name;
        bool turned;      // pixels turned upright (else stored as decoded, the tag carrying the turn)
        bool srgb;        // pixels converted to sRGB, no profile
        bool metadata;    // EXIF, XMP and IPTC carried
        // Largest channel difference allowed. The lossless PNG and TIFF get 2, BMP gets 3 for the
        // rounding of the colour conversion, JPEG 8 for its loss, and GIF 40 because it has at
        // most 256 colours per palette.
        int tolerance;
    };
    const Case cases[] = {
        {"out.jpg", false, false, true, 8},  {"out.png", true, false, true, 2}, {"out.tif", true, false, true, 2},
        {"out.bmp", true, true, false, 3},   {"out.gif", true, true, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Target(c.name);
        ASSERT_TRUE(decode::Encode(*picture, path, 95));
        const QImage written = ReadWithQt(path);
        // inSrgb is already turned, so srgb is asked first. out.jpg is compared with the stored
        // 48x32 pixels, out.png and out.tif with the 32x48 turned ones, out.bmp and out.gif with
        // the turned and converted ones.
        const QImage expected = c.srgb ? inSrgb : c.turned ? TurnedClockwise(stored) : stored;
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_LE(LargestDifference(written, expected), c.tolerance);
        // The profile must arrive byte for byte. Pixels converted to sRGB must come without one,
        // or a reader would apply the wide-gamut profile to numbers that no longer belong to it.
        EXPECT_EQ(ProfileByImageMagick(path), c.srgb ? QByteArray() : profile);
        if (!c.metadata) continue;
        Blocks blocks = ReadBlocks(path);
        EXPECT_EQ(Text(blocks.exif, "Exif.Image.Make"), "Glimmora Test Cam");
        EXPECT_EQ(Text(blocks.exif, "Exif.GPSInfo.GPSLatitude"), "30/1 15/1 0/1");
        // Unturned pixels carry the turn in the tag; upright pixels must not be turned again.
        EXPECT_EQ(Text(blocks.exif, "Exif.Image.Orientation"), c.turned ? "1" : "6");
        // Exiv2 stores dc.title as text per language, so plain text becomes the x-default entry
        // and is printed with that mark. Looking up a missing key adds an empty entry, which then
        // fails the comparison.
        EXPECT_EQ(blocks.xmp["Xmp.dc.title"].toString(), "lang=\"x-default\" lake at dawn");
        EXPECT_EQ(blocks.iptc["Iptc.Application2.Caption"].toString(), "a caption");
    }
}

TEST_F(PictureEncodeTest, ATallPictureStreamsThroughInManyBandsUnchanged) {
    // Rows decoded in sequence, converted to sRGB band by band for BMP, written as they come.
    QImage tall(1200, 2400, QImage::Format_RGB32);  // several bands of every writer
    // Red moves by one column per row, and its jump from 255 to 0 moves along, so a band off by
    // one row differs far beyond the tolerance. A slip of 256 rows leaves red unchanged but moves
    // green by about 256 / 12 = 21.
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x) tall.setPixelColor(x, y, QColor((x + y) % 256, (y / 12) % 256, 90));
    tall.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QString source = Target("tall.jpg");
    ASSERT_TRUE(fixture::WriteFile(source, fixture::Encode(tall, "JPG", 90)));
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(source);
    ASSERT_TRUE(picture);
    const QImage stored = ReadWithQt(source);
    // The source has no orientation tag, so neither expected picture is turned.
    QImage inSrgb = stored;
    inSrgb.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    inSrgb.convertToColorSpace(QColorSpace(QColorSpace::SRgb));

    ASSERT_TRUE(decode::Encode(*picture, Target("tall.png"), 90));
    EXPECT_LE(LargestDifference(ReadWithQt(Target("tall.png")), stored), 2);
    ASSERT_TRUE(decode::Encode(*picture, Target("tall.bmp"), 90));
    EXPECT_LE(LargestDifference(ReadWithQt(Target("tall.bmp")), inSrgb.convertToFormat(QImage::Format_RGB32)), 3);
}

TEST_F(PictureEncodeTest, ASavedTurnIsTheTagOfAJpegAndThePixelsOfOtherTypes) {
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(CameraJpeg(0));
    ASSERT_TRUE(picture);
    picture->RotateOrientation(true);  // 0 -> 6
    // The turn lives in the picture object; its file still holds the unturned 48x32 pixels, which
    // serve as the reference for both types.
    const QImage stored = ReadWithQt(picture->path());

    ASSERT_TRUE(decode::Encode(*picture, Target("turned.jpg"), 90));
    EXPECT_EQ(Text(ReadBlocks(Target("turned.jpg")).exif, "Exif.Image.Orientation"), "6");
    // An equal size shows that the pixels were left unturned; turned ones would be 32x48 and the
    // tag would turn them a second time.
    EXPECT_EQ(ReadWithQt(Target("turned.jpg")).size(), stored.size());

    ASSERT_TRUE(decode::Encode(*picture, Target("turned.png"), 90));
    EXPECT_LE(LargestDifference(ReadWithQt(Target("turned.png")), TurnedClockwise(stored)), 2);
}

TEST_F(PictureEncodeTest, APictureMadeFromPixelsHasNoMetadataButKeepsItsProfile) {
    const QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    auto pixels = imaging::MemoryBitmap::Create(20, 10, imaging::PixelFormat::BGRA32);
    // Byte 3 of each BGRA pixel is alpha, made opaque here. The colour bytes are not set, since
    // the test looks at metadata and profile alone.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) pixels->Row(y)[x * 4 + 3] = 255;
    // There is no file behind this picture, so there are no blocks to copy, and the profile is the
    // one handed in.
    const CWICImageLoader picture(pixels, profile);
    ASSERT_TRUE(decode::Encode(picture, Target("pixels.jpg"), 80));
    EXPECT_TRUE(ReadBlocks(Target("pixels.jpg")).exif.empty());
    EXPECT_EQ(ProfileByImageMagick(Target("pixels.jpg")), profile);
}

TEST_F(PictureEncodeTest, TheFilesOwnTagsOfATiffSourceStayBehindAndItsTagSaysItIsAsShown) {
    // A TIFF's EXIF holds its size and strips: copied into another file they would describe
    // pixels that are not there.
    const QString source = CameraJpeg(0);
    const CWICImageLoaderPtr jpeg = decode::OpenDecodedPicture(source);
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(decode::Encode(*jpeg, Target("source.tif"), 90));
    // The viewer shows a TIFF as stored whatever its orientation tag says; the copies must say so.
    fixture::EditExif(Target("source.tif"), [](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", 6); });
    const CWICImageLoaderPtr tiff = decode::OpenDecodedPicture(Target("source.tif"));
    ASSERT_TRUE(tiff);
    // The tag in the file says 6, yet no turn is applied. This is the precondition for expecting
    // 48x32 pixels and tag 1 in both copies.
    ASSERT_EQ(tiff->GetTransform(), 0);
    for (const char* name : {"again.tif", "again.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decode::Encode(*tiff, Target(name), 90));
        EXPECT_EQ(ReadWithQt(Target(name)).size(), QSize(kWidth, kHeight));
        const Blocks blocks = ReadBlocks(Target(name));
        EXPECT_EQ(Text(blocks.exif, "Exif.Image.Make"), "Glimmora Test Cam");
        EXPECT_EQ(Text(blocks.exif, "Exif.Image.Orientation"), "1");
        // The TIFF copy rightly has a size and strip offsets of its own, so their absence can be
        // checked only in the JPEG.
        if (QString(name).endsWith(".jpg")) {
            EXPECT_EQ(Text(blocks.exif, "Exif.Image.StripOffsets"), "");
            EXPECT_EQ(Text(blocks.exif, "Exif.Image.ImageWidth"), "");
        }
    }
}

TEST_F(PictureEncodeTest, OnlyTheFiveStandardTypesAreWritten) {
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(CameraJpeg(0));
    ASSERT_TRUE(picture);
    for (const char* name : {"x.webp", "x.ico", "noextension", "x."}) {
        // An unknown, missing or empty extension gives no encoder, and Encode then fails without
        // leaving a file under that name.
        EXPECT_FALSE(decode::CreateEncoderForPath(Target(name))) << name;
        EXPECT_FALSE(decode::Encode(*picture, Target(name), 90)) << name;
        EXPECT_FALSE(QFileInfo::exists(Target(name))) << name;
    }
    // Letter case does not matter and the less common spellings count too. This loop just asks for
    // an encoder and writes nothing.
    for (const char* name : {"a.BMP", "a.dib", "a.JPEG", "a.jfif", "a.jpe", "a.gif", "a.tiff", "a.TIF", "a.png"})
        EXPECT_TRUE(decode::CreateEncoderForPath(Target(name))) << name;
}

}  // namespace
