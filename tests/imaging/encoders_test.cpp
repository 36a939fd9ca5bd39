// The five encoders: what they write is read back by decoders that are not ours (Qt's readers,
// ImageMagick), and every failure is a false result, never a picture that looks written.
#include "imaging/encoder_fixtures.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/thread_split.h"
#include "support/temp_root.h"

#include <QFile>

#include <zlib.h>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace encoder_fixtures;
using imaging::ContainerFormat;
using imaging::PixelFormat;

namespace {

struct RoundTrip {
    const char* name;
    ContainerFormat container;
    const char* extension;
    PixelFormat format;
    bool fewColours;  // the picture has few colours (GIF can then be exact)
    int tolerance;    // per channel
    int allowedOff;   // pixels that may be further off
    bool premultiplied = false;  // Qt's reader of the format hands out premultiplied colour
};

class EncoderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(EncoderRoundTrip, AnIndependentReaderGetsThePicturesPixels) {
    const RoundTrip& c = GetParam();
    TempRoot root;
    const QString path = root.path() + "/out." + c.extension;
    const int width = 97, height = 61;  // odd sizes: row padding and partial blocks
    imaging::MemoryBitmapPtr bitmap = c.fewColours ? FewColours(width, height, c.format) : Photo(width, height, c.format);
    imaging::BitmapEncoderPtr encoder = imaging::CreateEncoder(c.container);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->GetContainerFormat(), c.container);
    ASSERT_TRUE(encoder->Encode(*bitmap, path, imaging::EncodeOptions{}));
    const QImage read = ReadWithQt(path);
    ASSERT_FALSE(read.isNull());
    QImage expected = ToQImage(*bitmap);
    if (c.container == ContainerFormat::Jpeg) expected = expected.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    EXPECT_LE(PixelsOff(read, expected, c.tolerance, c.premultiplied), c.allowedOff);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncoderRoundTrip,
    ::testing::Values(RoundTrip{"bmp_colour", ContainerFormat::Bmp, "bmp", PixelFormat::BGR24, false, 0, 0},
                      RoundTrip{"bmp_gray", ContainerFormat::Bmp, "bmp", PixelFormat::Gray8, false, 0, 0},
                      RoundTrip{"bmp_alpha", ContainerFormat::Bmp, "bmp", PixelFormat::BGRA32, false, 0, 0},
                      RoundTrip{"png_colour", ContainerFormat::Png, "png", PixelFormat::BGR24, false, 0, 0},
                      RoundTrip{"png_gray", ContainerFormat::Png, "png", PixelFormat::Gray8, false, 0, 0},
                      RoundTrip{"png_padded", ContainerFormat::Png, "png", PixelFormat::BGR32, false, 0, 0},
                      RoundTrip{"png_alpha", ContainerFormat::Png, "png", PixelFormat::BGRA32, false, 0, 0},
                      RoundTrip{"tiff_colour", ContainerFormat::Tiff, "tif", PixelFormat::BGR24, false, 0, 0},
                      RoundTrip{"tiff_gray", ContainerFormat::Tiff, "tif", PixelFormat::Gray8, false, 0, 0},
                      // libtiff premultiplies for Qt and rounds its own way: one step apart at most.
                      RoundTrip{"tiff_alpha", ContainerFormat::Tiff, "tif", PixelFormat::BGRA32, false, 1, 0, true},
                      RoundTrip{"gif_few_colours", ContainerFormat::Gif, "gif", PixelFormat::BGR24, true, 0, 0},
                      RoundTrip{"gif_transparent", ContainerFormat::Gif, "gif", PixelFormat::BGRA32, true, 0, 0},
                      // JPEG at quality 90: close everywhere, a few pixels of the noise a little further.
                      RoundTrip{"jpeg_colour", ContainerFormat::Jpeg, "jpg", PixelFormat::BGR24, false, 24, 97 * 61 / 50},
                      RoundTrip{"jpeg_gray", ContainerFormat::Jpeg, "jpg", PixelFormat::Gray8, false, 12, 97 * 61 / 50}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(PngEncoder, APictureOfManyBandsIsOneValidStream) {
    // Bands are deflated apart, a few at a time: two at once here, so the picture takes several
    // rounds and every band after the first is primed with the one before.
    TempRoot root;
    const QString path = root.path() + "/tall.png";
    imaging::MemoryBitmapPtr photo = Photo(700, 2000, PixelFormat::BGR24);
    imaging::SetSplitThreadLimit(2);
    const bool written = imaging::CreatePngEncoder()->Encode(*photo, path, {});
    imaging::SetSplitThreadLimit(0);
    ASSERT_TRUE(written);
    EXPECT_EQ(PixelsOff(ReadWithQt(path), ToQImage(*photo), 0), 0);
}

TEST(PngEncoder, RowFiltersMakeAPhotoFarSmallerThanItsRowsDeflatedAsTheyAre) {
    TempRoot root;
    const QString path = root.path() + "/photo.png";
    imaging::MemoryBitmapPtr photo = Photo(400, 300, PixelFormat::BGR24);
    ASSERT_TRUE(imaging::CreatePngEncoder()->Encode(*photo, path, {}));
    // The same rows unfiltered, deflated at the same level: what a writer without filters gives.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 300; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 400; ++x)
            for (int c = 2; c >= 0; --c) rows.push_back(photo->Row(y)[x * 3 + c]);
    }
    std::vector<std::uint8_t> packed(compressBound(uLong(rows.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 3), Z_OK);
    EXPECT_LT(QFileInfo(path).size(), qint64(packedSize) * 3 / 4);
}

TEST(GifEncoder, APhotoGetsARealPaletteAndKeepsItsLook) {
    TempRoot root;
    const QString path = root.path() + "/photo.gif";
    // Thousands of colours: a fixed or naive palette would band them visibly.
    imaging::MemoryBitmapPtr photo = Photo(320, 240, PixelFormat::BGR24);
    ASSERT_TRUE(imaging::CreateGifEncoder()->Encode(*photo, path, {}));
    const QImage read = ReadWithQt(path);
    ASSERT_FALSE(read.isNull());
    const QImage original = ToQImage(*photo);
    EXPECT_LT(MeanError(read, original), 0.6 * MeanError(FixedPalette(original), original));
    EXPECT_LE(read.colorCount(), 256);
}

TEST(GifEncoder, PixelsLessThanHalfOpaqueBecomeTheTransparentColour) {
    TempRoot root;
    const QString path = root.path() + "/ramp.gif";
    imaging::MemoryBitmapPtr ramp = Photo(64, 16, PixelFormat::BGRA32);  // alpha rises across the width
    ASSERT_TRUE(imaging::CreateGifEncoder()->Encode(*ramp, path, {}));
    const QImage read = ReadWithQt(path);
    ASSERT_EQ(read.size(), QSize(64, 16));
    for (int x = 0; x < 64; ++x) {
        const int alpha = ramp->Row(5)[x * 4 + 3];
        EXPECT_EQ(qAlpha(read.pixel(x, 5)), alpha < 128 ? 0 : 255) << "column " << x;
    }
}

TEST(JpegEncoder, QualityTradesSizeForFaithfulness) {
    TempRoot root;
    imaging::MemoryBitmapPtr photo = Photo(200, 150, PixelFormat::BGR24);
    const QImage original = ToQImage(*photo);
    double error[2];
    qint64 bytes[2];
    const int qualities[2] = {10, 95};
    for (int i = 0; i < 2; ++i) {
        const QString path = root.path() + QString("/q%1.jpg").arg(qualities[i]);
        imaging::EncodeOptions options;
        options.quality = qualities[i];
        ASSERT_TRUE(imaging::CreateJpegEncoder()->Encode(*photo, path, options));
        error[i] = MeanError(ReadWithQt(path), original);
        bytes[i] = QFileInfo(path).size();
    }
    EXPECT_LT(error[1], error[0]);
    EXPECT_LT(bytes[0], bytes[1]);
    EXPECT_LT(error[1], 3.0);
}

struct ProfileCase {
    const char* name;
    ContainerFormat container;
    const char* extension;
    int curveEntries;  // of the profile's tone curves: 30000 makes it larger than one JPEG segment
};

class EncoderProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(EncoderProfile, TheColourProfileIsEmbeddedWhole) {
    const ProfileCase& c = GetParam();
    TempRoot root;
    const QString path = root.path() + "/profiled." + c.extension;
    imaging::EncodeOptions options;
    options.iccProfile = TabulatedProfile(c.curveEntries);
    ASSERT_FALSE(options.iccProfile.isEmpty());
    if (c.curveEntries > 10000) {
        ASSERT_GT(options.iccProfile.size(), 65519);
    }
    ASSERT_TRUE(imaging::CreateEncoder(c.container)->Encode(*Photo(40, 30, PixelFormat::BGR24), path, options));
    EXPECT_EQ(ProfileByImageMagick(path), options.iccProfile);
    EXPECT_FALSE(ReadWithQt(path).isNull());
}

INSTANTIATE_TEST_SUITE_P(Formats, EncoderProfile,
                         ::testing::Values(ProfileCase{"jpeg", ContainerFormat::Jpeg, "jpg", 256},
                                           ProfileCase{"jpeg_several_segments", ContainerFormat::Jpeg, "jpg", 30000},
                                           ProfileCase{"png", ContainerFormat::Png, "png", 256},
                                           ProfileCase{"tiff", ContainerFormat::Tiff, "tif", 256}),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

TEST(Encoders, OnlyTheFiveWritableFormatsHaveOne) {
    for (ContainerFormat f : {ContainerFormat::Bmp, ContainerFormat::Jpeg, ContainerFormat::Gif, ContainerFormat::Tiff,
                              ContainerFormat::Png})
        EXPECT_TRUE(imaging::CreateEncoder(f));
    for (ContainerFormat f : {ContainerFormat::Unknown, ContainerFormat::Ico, ContainerFormat::Webp, ContainerFormat::Other})
        EXPECT_FALSE(imaging::CreateEncoder(f));
}

const ContainerFormat kAllFormats[] = {ContainerFormat::Bmp, ContainerFormat::Jpeg, ContainerFormat::Gif,
                                       ContainerFormat::Tiff, ContainerFormat::Png};

TEST(Encoders, RefuseAFileThatHoldsSomethingAndLeaveItAsItWas) {
    TempRoot root;
    for (ContainerFormat f : kAllFormats) {
        const QString path = root.writeFile("taken", "someone's data");
        EXPECT_FALSE(imaging::CreateEncoder(f)->Encode(*Photo(8, 8, PixelFormat::BGR24), path, {}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("someone's data"));
    }
}

TEST(Encoders, FailForAFolderThatDoesNotExist) {
    TempRoot root;
    for (ContainerFormat f : kAllFormats) {
        const QString path = root.path() + "/missing/out.pic";
        EXPECT_FALSE(imaging::CreateEncoder(f)->Encode(*Photo(8, 8, PixelFormat::BGR24), path, {}));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(Encoders, FailInAReadOnlyFolder) {
    TempRoot root;
    const QString folder = root.path() + "/readonly";
    // Folder permissions do not stop root; a file system mounted read-only does.
    SmallFileSystem readOnly(folder, MS_RDONLY, "size=64k");
    if (!readOnly.mounted) {
        if (::geteuid() == 0) GTEST_SKIP() << "no permission to mount a read-only file system";
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    for (ContainerFormat f : kAllFormats) {
        EXPECT_FALSE(imaging::CreateEncoder(f)->Encode(*Photo(8, 8, PixelFormat::BGR24), folder + "/out.pic", {}));
        EXPECT_FALSE(QFileInfo::exists(folder + "/out.pic"));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Encoders, FailWhenTheDiskIsFull) {
    TempRoot root;
    const QString folder = root.path() + "/small";
    SmallFileSystem small(folder, 0, "size=64k");
    if (!small.mounted) GTEST_SKIP() << "no permission to mount a small file system";
    // Noise compresses badly: every format needs well over 64 KiB for it.
    imaging::MemoryBitmapPtr noise = imaging::MemoryBitmap::Create(400, 400, PixelFormat::BGR24);
    unsigned seed = 7;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 1200; ++x) noise->Row(y)[x] = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    for (ContainerFormat f : kAllFormats) {
        const QString path = folder + "/out.pic";
        EXPECT_FALSE(imaging::CreateEncoder(f)->Encode(*noise, path, {})) << int(f);
        QFile::remove(path);
    }
}

TEST(Encoders, WriteATurnedViewAsTheTurnedPicture) {
    TempRoot root;
    imaging::MemoryBitmapPtr photo = Photo(30, 20, PixelFormat::BGR24);
    const imaging::BitmapSourcePtr turned = imaging::TurnedView(photo, imaging::kTransformRotate90);
    ASSERT_TRUE(turned);
    const QString path = root.path() + "/turned.png";
    ASSERT_TRUE(imaging::CreatePngEncoder()->Encode(*turned, path, {}));
    QTransform quarter;
    quarter.rotate(90);
    EXPECT_EQ(PixelsOff(ReadWithQt(path), ToQImage(*photo).transformed(quarter), 0), 0);
}

}  // namespace
