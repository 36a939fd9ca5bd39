/*
 * Tests how CExifInfo turns the metadata of picture files into display texts and numbers, and how
 * it patches an orientation value inside an existing JPEG. Each test writes its pictures into its
 * own temporary directory, gives them tags through exiv2 or hand-built TIFF blocks, then reads
 * them back from disk and compares fields. Unknown values are expected as empty strings or 0, so
 * damaged or wrongly typed tags are checked by the absence of a result. The writer tests compare
 * the bytes before and after as well, because a patch must not move or resize anything. The last
 * tests call decode::ReadTiffDirectories directly and compare its result with the whole file.
 */
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "decode/exif_info.h"
#include "support/temp_root.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

using imaging::ContainerFormat;

namespace {

// GoogleTest builds a new fixture object for each test, so file names need to be unique only
// within one test.
class ExifInfoTest : public ::testing::Test {
protected:
    // A small JPEG with the given EXIF edits applied; returns its path.
    QString Jpeg(const QString& name, const std::function<void(Exiv2::ExifData&)>& edit,
                 bool keepJfif = true) {
        // The order matters: exiv2 edits a file on disk, so the JPEG is encoded, optionally
        // stripped of its JFIF segment, written, and only then given its tags.
        QByteArray bytes = fixture::Encode(fixture::Gradient(16, 12), "JPG");
        if (!keepJfif) bytes = fixture::WithoutJfif(bytes);
        const QString path = root.path() + "/" + name;
        // A fatal ASSERT returns without a value and cannot be used in a function that returns a
        // QString, so a failed write is reported here and the helper goes on.
        EXPECT_TRUE(fixture::WriteFile(path, bytes));
        // An empty std::function converts to false, which leaves the file as written, without an
        // EXIF edit.
        if (edit) fixture::EditExif(path, edit);
        return path;
    }
    // A new record for each call keeps values of an earlier file from passing as those of this
    // one.
    CExifInfo ReadJpeg(const QString& path) {
        CExifInfo info;
        info.Read(path, ContainerFormat::Jpeg);
        return info;
    }
    TempRoot root;
};

// Fixes the baseline the other tests rely on: 0 and the empty string stand for "not known".
TEST_F(ExifInfoTest, NewRecordIsEmpty) {
    CExifInfo info;
    EXPECT_EQ(info.orientation, 0);
    EXPECT_EQ(info.dpi_x, 0);
    EXPECT_TRUE(info.make.isEmpty());
    EXPECT_TRUE(info.location.isEmpty());
}

TEST_F(ExifInfoTest, CameraValuesAreTurnedIntoTheirTextForms) {
    // Apertures and focal length come out with one decimal, so 297/100 = 2.97 is expected as "3.0"
    // and 50/1 as "50.0". The exposure time keeps its fraction, and the coded values such as
    // metering mode and flash stay plain numbers in text form.
    const QString path = Jpeg("camera.jpg", [](Exiv2::ExifData& e) {
        fixture::SetRationals(e, "Exif.Photo.FNumber", {{28, 10}});
        fixture::SetRationals(e, "Exif.Photo.FocalLength", {{50, 1}});
        fixture::SetRationals(e, "Exif.Photo.ExposureTime", {{1, 250}});
        fixture::SetRationals(e, "Exif.Photo.MaxApertureValue", {{297, 100}});
        fixture::SetShort(e, "Exif.Photo.ISOSpeedRatings", 400);
        fixture::SetShort(e, "Exif.Photo.MeteringMode", 5);
        fixture::SetShort(e, "Exif.Photo.Flash", 16);
        fixture::SetShort(e, "Exif.Photo.WhiteBalance", 1);
        fixture::SetShort(e, "Exif.Photo.ExposureProgram", 2);
        fixture::SetShort(e, "Exif.Image.Orientation", 6);
        fixture::SetAscii(e, "Exif.Image.Make", "Acme");
        fixture::SetAscii(e, "Exif.Image.Model", "Model Zwölf");
        fixture::SetAscii(e, "Exif.Photo.LensModel", "35mm f/1.4");
        fixture::SetAscii(e, "Exif.Photo.DateTimeOriginal", "2024:05:01 10:20:30");
    });
    const CExifInfo info = ReadJpeg(path);
    EXPECT_EQ(info.f_number, "2.8");
    EXPECT_EQ(info.focal_length, "50.0");
    EXPECT_EQ(info.exposure_time, "1/250");
    EXPECT_EQ(info.max_aperture, "3.0");
    EXPECT_EQ(info.iso, "400");
    EXPECT_EQ(info.metering_mode, "5");
    EXPECT_EQ(info.flash, "16");
    EXPECT_EQ(info.white_balance, "1");
    EXPECT_EQ(info.exposure_program, "2");
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.make, "Acme");
    // The ö takes two bytes in UTF-8, so reading the tag as Latin-1 would give two characters and
    // fail here.
    EXPECT_EQ(info.model, QString::fromUtf8("Model Zwölf"));
    EXPECT_EQ(info.lens, "35mm f/1.4");
    EXPECT_EQ(info.shoot_time, "2024:05:01 10:20:30");
}

TEST_F(ExifInfoTest, ValuesOfTheWrongTypeOrWithZeroDenominatorStayUnknown) {
    const QString path = Jpeg("odd.jpg", [](Exiv2::ExifData& e) {
        // The number itself is the valid 400 of the camera test; only its stored type differs, so
        // an empty iso shows that the type is checked before the value is used.
        fixture::SetLong(e, "Exif.Photo.ISOSpeedRatings", 400);       // 32 bits instead of 16
        fixture::SetRationals(e, "Exif.Photo.FNumber", {{28, 0}});
        fixture::SetRationals(e, "Exif.Photo.ExposureTime", {{1, 0}});
        fixture::SetShort(e, "Exif.Photo.FocalLength", 50);           // not a rational
        fixture::SetShort(e, "Exif.Image.Make", 7);                   // not text
    });
    const CExifInfo info = ReadJpeg(path);
    EXPECT_EQ(info.iso, "");
    EXPECT_EQ(info.f_number, "");
    EXPECT_EQ(info.focal_length, "");
    EXPECT_EQ(info.make, "");
    EXPECT_EQ(info.exposure_time, "");
    // No orientation tag was written, and the bad neighbours must not make one up.
    EXPECT_EQ(info.orientation, 0);
}

// One position as numerator and denominator pairs for degrees, minutes and seconds. An empty lon
// or a null lonRef means that the tag is not written at all.
struct GpsCase {
    const char* name;
    std::vector<std::pair<int, int>> lat;
    const char* latRef;
    std::vector<std::pair<int, int>> lon;
    const char* lonRef;
    const char* expected;
};

TEST_F(ExifInfoTest, LocationIsLatitudeCommaLongitudeOrEmpty) {
    // The first row works out as 30 + 15/60 + (3000/100)/3600 = 30.258333, and 120 + 30/60 = 120.5
    // turned negative by "W". S does the same for latitude, in lower case too. One unusable half
    // empties the whole text, so half a position is never expected.
    const GpsCase cases[] = {
        {"north_west", {{30, 1}, {15, 1}, {3000, 100}}, "N", {{120, 1}, {30, 1}, {0, 1}}, "W",
         "30.258333,-120.500000"},
        {"south_lower_case", {{10, 1}, {30, 1}, {0, 1}}, "s", {{5, 1}, {0, 1}, {0, 1}}, "E", "-10.500000,5.000000"},
        {"latitude_only", {{30, 1}, {15, 1}, {0, 1}}, "N", {}, nullptr, ""},
        {"zero_denominator", {{30, 1}, {15, 0}, {0, 1}}, "N", {{120, 1}, {30, 1}, {0, 1}}, "W", ""},
        {"two_parts_only", {{30, 1}, {15, 1}}, "N", {{120, 1}, {30, 1}, {0, 1}}, "W", ""},
        {"damaged_longitude", {{30, 1}, {15, 1}, {0, 1}}, "N", {{120, 0}, {30, 1}, {0, 1}}, "W", ""},
    };
    for (const GpsCase& c : cases) {
        const QString path = Jpeg(QString(c.name) + ".jpg", [&](Exiv2::ExifData& e) {
            fixture::SetRationals(e, "Exif.GPSInfo.GPSLatitude", c.lat);
            fixture::SetAscii(e, "Exif.GPSInfo.GPSLatitudeRef", c.latRef);
            if (!c.lon.empty()) fixture::SetRationals(e, "Exif.GPSInfo.GPSLongitude", c.lon);
            // SetAscii takes a std::string, which must not be built from a null pointer.
            if (c.lonRef) fixture::SetAscii(e, "Exif.GPSInfo.GPSLongitudeRef", c.lonRef);
        });
        EXPECT_EQ(ReadJpeg(path).location, QString(c.expected)) << c.name;
    }
}

TEST_F(ExifInfoTest, ResolutionIsRoundedDotsPerInch) {
    // 143/2 = 71.5 must go up to 72 and 724/10 = 72.4 must go down to 72, so neither cutting off
    // nor always rounding up would pass.
    struct Case { int num, den; int expected; } cases[] = {{143, 2, 72}, {724, 10, 72}, {300, 1, 300}};
    for (const Case& c : cases) {
        const QString path = Jpeg(QString("res%1.jpg").arg(c.num), [&](Exiv2::ExifData& e) {
            fixture::SetRationals(e, "Exif.Image.XResolution", {{c.num, c.den}});
            // Unit 2 is the inch, so the rational is already in dots per inch and needs no
            // conversion from centimetres.
            fixture::SetShort(e, "Exif.Image.ResolutionUnit", 2);
        }, /*keepJfif=*/false);
        EXPECT_EQ(ReadJpeg(path).dpi_x, c.expected) << c.num << "/" << c.den;
    }
    // JFIF density wins over EXIF in a JPEG.
    QImage img = fixture::Gradient(8, 8);
    // 5906 dots per metre × 0.0254 = 150.01. This file gets no EXIF edit, so the expected 150
    // comes from the density Qt stores in the JFIF segment.
    img.setDotsPerMeterX(5906);  // 150 dpi
    img.setDotsPerMeterY(5906);
    const QString jfif = root.path() + "/jfif.jpg";
    ASSERT_TRUE(fixture::WriteFile(jfif, fixture::Encode(img, "JPG")));
    EXPECT_EQ(ReadJpeg(jfif).dpi_x, 150);
}

TEST_F(ExifInfoTest, PngGetsItsResolutionButNoTextsAndBmpKeepsANewRecord) {
    QImage img = fixture::Gradient(8, 8);
    img.setDotsPerMeterX(2835);  // 72.0 dpi
    img.setDotsPerMeterY(2835);
    const QString png = root.path() + "/a.png";
    const QString bmp = root.path() + "/a.bmp";
    ASSERT_TRUE(fixture::WriteFile(png, fixture::Encode(img, "PNG")));
    ASSERT_TRUE(fixture::WriteFile(bmp, fixture::Encode(img, "BMP")));

    CExifInfo p;
    p.Read(png, ContainerFormat::Png);
    EXPECT_EQ(p.dpi_x, 72);
    // The texts are empty because nothing wrote EXIF into this PNG; a PNG that has tags does give
    // its texts, as a later test expects.
    EXPECT_TRUE(p.make.isEmpty() && p.shoot_time.isEmpty() && p.iso.isEmpty());
    EXPECT_EQ(p.orientation, 0);

    CExifInfo b;
    b.Read(bmp, ContainerFormat::Bmp);
    // The BMP was encoded from the same image with the same resolution set, so 0 shows that the
    // container decides here, not a missing value.
    EXPECT_EQ(b.dpi_x, 0);
}

TEST_F(ExifInfoTest, DamagedBlocksNeitherCrashNorHang) {
    const QByteArray base = fixture::Encode(fixture::Gradient(8, 8), "JPG");
    using fixture::Entry;
    // A well-formed entry: tag 274, type 3 (16 bits), one value, orientation 3. It gives the
    // damaged blocks something valid next to the damage.
    const Entry orientation{274, 3, 1, 3};
    // Tiff() puts IFD0 at offset 8, straight after the header, so an offset of 8 in any of these
    // blocks leads back to IFD0. The final block is cut to 6 bytes, in the middle of the IFD0
    // offset.
    const std::vector<QByteArray> blocks = {
        // IFD0 whose next-IFD offset points back at itself.
        fixture::Tiff(false, {orientation}, -1, 8),
        // An Exif IFD pointer back to IFD0, and a Make whose text lies far outside the block.
        fixture::Tiff(true, {{271, 2, 100, 0x7FFFFFF0}, orientation, {34665, 4, 1, 8}}),
        // Far more entries claimed than the block holds.
        fixture::Tiff(false, {orientation}, 5000),
        // A GPS IFD pointer past the end and a rational count of four billion.
        fixture::Tiff(false, {orientation, {34853, 4, 1, 0xFFFFFF00}, {33437, 5, 0xFFFFFFFF, 12}}),
        // Only the header.
        fixture::Tiff(true, {}).left(6),
    };
    int n = 0;
    for (const QByteArray& tiff : blocks) {
        const QString path = root.path() + QString("/damaged%1.jpg").arg(n++);
        ASSERT_TRUE(fixture::WriteFile(path, fixture::JpegWithApp1(tiff, base)));
        CExifInfo info = ReadJpeg(path);
        // n has already been incremented, so a message with 1 belongs to damaged0.jpg. A walk that
        // follows a loop forever would show as a test that does not end.
        EXPECT_TRUE(info.make.isEmpty()) << n;
        EXPECT_TRUE(info.f_number.isEmpty()) << n;
        EXPECT_TRUE(info.location.isEmpty()) << n;
    }
}

// --- the in-place orientation writer ---

TEST_F(ExifInfoTest, OrientationIsPatchedInPlaceInBothByteOrders) {
    const QByteArray base = fixture::Encode(fixture::Gradient(8, 8), "JPG");
    for (bool bigEndian : {false, true}) {
        // Orientation stands between two other entries, in ascending tag order as TIFF asks, so
        // the writer has to step over tag 271 to find it. The Make bytes come out reversed in the
        // little-endian block, which does no harm because they are not read as text here.
        const QByteArray original = fixture::JpegWithApp1(
            fixture::Tiff(bigEndian, {{271, 2, 4, 0x41434D00}, {274, 3, 1, 1}, {296, 3, 1, 2}}), base);
        const QString path = root.path() + (bigEndian ? "/mm.jpg" : "/ii.jpg");
        ASSERT_TRUE(fixture::WriteFile(path, original));

        ASSERT_TRUE(CExifInfo::WriteOrientationInPlace(path, 6));
        const QByteArray after = fixture::ReadFile(path);
        ASSERT_EQ(after.size(), original.size());
        int changed = 0;
        // A bool adds as 0 or 1, so this counts differing bytes. The size check before it keeps
        // the index valid in both arrays.
        for (qsizetype i = 0; i < after.size(); ++i) changed += after[i] != original[i];
        EXPECT_EQ(changed, 1) << "only the orientation value's low byte differs between 1 and 6";
        EXPECT_EQ(ReadJpeg(path).orientation, 6);

        // A second patch on the same file shows that the first one left a block the writer can
        // still find its way through.
        ASSERT_TRUE(CExifInfo::WriteOrientationInPlace(path, 8));
        EXPECT_EQ(ReadJpeg(path).orientation, 8);
    }
}

TEST_F(ExifInfoTest, OrientationWriterRefusesWhatItCannotPatchAndLeavesTheFileAlone) {
    const QByteArray base = fixture::Encode(fixture::Gradient(8, 8), "JPG");
    struct Case { const char* name; QByteArray bytes; int value; };
    // Orientation runs from 1 to 8, so 0 and 9 test both edges. In "entries_beyond_block" the
    // orientation entry itself is intact, but 40 claimed entries need 480 bytes and the block
    // holds one of 12, so the directory is refused as a whole.
    const Case cases[] = {
        {"no_exif", base, 6},
        {"no_orientation_entry", fixture::JpegWithApp1(fixture::Tiff(false, {{296, 3, 1, 2}}), base), 6},
        {"orientation_as_long", fixture::JpegWithApp1(fixture::Tiff(false, {{274, 4, 1, 1}}), base), 6},
        {"entries_beyond_block", fixture::JpegWithApp1(fixture::Tiff(false, {{274, 3, 1, 1}}, 40), base), 6},
        {"value_out_of_range", fixture::JpegWithApp1(fixture::Tiff(false, {{274, 3, 1, 1}}), base), 9},
        {"zero_value", fixture::JpegWithApp1(fixture::Tiff(false, {{274, 3, 1, 1}}), base), 0},
        {"png", fixture::Encode(fixture::Gradient(4, 4), "PNG"), 6},
        {"empty", QByteArray(), 6},
    };
    for (const Case& c : cases) {
        // All cases get a .jpg name, the PNG too, so a refusal has to come from the content or the
        // value and not from the extension.
        const QString path = root.path() + "/" + c.name + ".jpg";
        ASSERT_TRUE(fixture::WriteFile(path, c.bytes));
        EXPECT_FALSE(CExifInfo::WriteOrientationInPlace(path, c.value)) << c.name;
        EXPECT_EQ(fixture::ReadFile(path), c.bytes) << c.name;
    }
    EXPECT_FALSE(CExifInfo::WriteOrientationInPlace(root.path() + "/missing.jpg", 6));
}

TEST_F(ExifInfoTest, ReadOnlyFileIsMadeWritableAndPatched) {
    const QByteArray base = fixture::Encode(fixture::Gradient(8, 8), "JPG");
    const QString path = root.path() + "/ro.jpg";
    ASSERT_TRUE(fixture::WriteFile(path, fixture::JpegWithApp1(fixture::Tiff(true, {{274, 3, 1, 3}}), base)));
    // Takes away write permission for everyone, so the writer meets a file it has to make writable
    // before it can patch it.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    EXPECT_TRUE(CExifInfo::WriteOrientationInPlace(path, 5));
    EXPECT_EQ(ReadJpeg(path).orientation, 5);
}

}  // namespace

namespace {

TEST_F(ExifInfoTest, OtherContainersGiveTheirTextsButKeepOrientationZero) {
    const struct { const char* format; ContainerFormat container; } cases[] = {
        {"PNG", ContainerFormat::Png}, {"TIFF", ContainerFormat::Tiff}, {"WEBP", ContainerFormat::Webp},
    };
    for (const auto& c : cases) {
        const QString path = root.path() + "/exif." + QString(c.format).toLower();
        const QByteArray bytes = fixture::Encode(fixture::Gradient(8, 8), c.format);
        // Encode returns an empty array when Qt has no writer for the format, so a missing image
        // plugin is reported here by name and not as a metadata failure.
        ASSERT_FALSE(bytes.isEmpty()) << c.format;
        ASSERT_TRUE(fixture::WriteFile(path, bytes));
        fixture::EditExif(path, [](Exiv2::ExifData& e) {
            fixture::SetAscii(e, "Exif.Image.Make", "Acme");
            fixture::SetRationals(e, "Exif.Photo.FNumber", {{28, 10}});
            fixture::SetShort(e, "Exif.Image.Orientation", 6);
        });
        CExifInfo info;
        info.Read(path, c.container);
        EXPECT_EQ(info.make, "Acme") << c.format;
        EXPECT_EQ(info.f_number, "2.8") << c.format;
        // Orientation 6 was written into the file, yet 0 is expected: outside JPEG the reader
        // gives the texts but leaves the orientation unset.
        EXPECT_EQ(info.orientation, 0) << c.format;
        // The gradient is given no particular resolution, so the test asks only that some value is
        // set.
        EXPECT_GT(info.dpi_x, 0) << c.format;
    }
}

}  // namespace

namespace {

TEST_F(ExifInfoTest, OrientationWriterFindsTheExifBlockBehindOtherSegments) {
    // Qt writes a JFIF APP0 segment first; exiv2 puts its APP1 block after it.
    const QString path = Jpeg("behind.jpg", [](Exiv2::ExifData& e) {
        fixture::SetAscii(e, "Exif.Image.Make", "Acme");
        fixture::SetShort(e, "Exif.Image.Orientation", 1);
    });
    const QByteArray before = fixture::ReadFile(path);
    // Bytes 0 and 1 are the start marker, and bytes 2 and 3 the first segment's marker. Without
    // APP0 in front the test would still pass, but it would no longer show that the writer skips a
    // segment.
    ASSERT_EQ(uchar(before[3]), 0xE0) << "the fixture starts with APP0";
    ASSERT_TRUE(CExifInfo::WriteOrientationInPlace(path, 8));
    const CExifInfo info = ReadJpeg(path);
    EXPECT_EQ(info.orientation, 8);
    EXPECT_EQ(info.make, "Acme");
    EXPECT_EQ(fixture::ReadFile(path).size(), before.size());
}

}  // namespace

namespace {

TEST_F(ExifInfoTest, TiffMetadataIsReadFromItsDirectoriesWithoutThePictureData) {
    // A picture large enough that its strips dwarf the directories, with values in IFD0, the
    // EXIF and the GPS directories, in both byte orders (ImageMagick writes the big-endian one).
    const QString little = root.path() + "/little.tif";
    // Uncompressed, the picture takes about 600 × 400 × 3 = 720,000 bytes, which makes reading it
    // by mistake easy to see in the byte count at the end.
    ASSERT_TRUE(fixture::WriteFile(little, fixture::Encode(fixture::Gradient(600, 400), "TIFF")));
    const QString big = root.path() + "/big.tif";
    // execute() returns a negative code when the program cannot be started, so this line also
    // fails where ImageMagick is not installed at that path. Turning compression off keeps the
    // strips large.
    ASSERT_EQ(QProcess::execute("/usr/bin/convert", {little, "-compress", "none", "-endian", "MSB", big}), 0);
    for (const QString& path : {little, big}) {
        SCOPED_TRACE(path.toStdString());
        fixture::EditExif(path, [](Exiv2::ExifData& e) {
            fixture::SetAscii(e, "Exif.Image.Model", "Kite 7");
            fixture::SetAscii(e, "Exif.Photo.DateTimeOriginal", "2026:12:18 10:11:12");
            fixture::SetRationals(e, "Exif.GPSInfo.GPSLatitude", {{30, 1}, {15, 1}, {0, 1}});
            fixture::SetAscii(e, "Exif.GPSInfo.GPSLatitudeRef", "N");
            fixture::SetRationals(e, "Exif.GPSInfo.GPSLongitude", {{120, 1}, {30, 1}, {0, 1}});
            fixture::SetAscii(e, "Exif.GPSInfo.GPSLongitudeRef", "W");
        });
        CExifInfo info;
        info.Read(path, ContainerFormat::Tiff);
        EXPECT_EQ(info.model, "Kite 7");
        EXPECT_EQ(info.shoot_time, "2026:12:18 10:11:12");
        EXPECT_EQ(info.location, "30.250000,-120.500000");

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        // readAll() has left the file position at the end, so the walk must seek for itself. The
        // result is as long as the file, with zeros where nothing was read, so offsets stored in
        // the directories stay valid in it.
        const decode::MetadataBytes sparse = decode::ReadTiffDirectories(file, qint64(1) << 20);
        ASSERT_TRUE(sparse.keep);
        ASSERT_EQ(sparse.bytes.size(), whole.size());
        // Every byte read is the file's; most of the file (the picture data) is never read.
        qint64 read = 0;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            // A zero is either a byte that was not read or a real zero of the file, and the two
            // cannot be told apart, so read counts only nonzero bytes. The gradient's samples are
            // mostly nonzero, so reading the strips would still go far beyond the limit of one
            // twentieth.
            if (sparse.bytes[i] == 0) continue;
            ++read;
            ASSERT_EQ(sparse.bytes[i], whole[i]) << "at " << i;
        }
        EXPECT_LT(read, whole.size() / 20);
    }
}

TEST_F(ExifInfoTest, DamagedTiffDirectoriesEndTheWalkWithoutReadingPastTheFile) {
    // Little-endian 0x656d6341 is stored as 41 63 6d 65, "Acme", which just fits in the entry's
    // four bytes. The 40-byte text does not fit, so its value is an offset, 1 << 30, far past the
    // end. The raw arrays state their length because they contain zero bytes, which would
    // otherwise end them early.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"loop", fixture::Tiff(false, {{271, 2, 4, 0x656d6341}}, -1, 8)},           // the next IFD is itself
        {"claims_more_entries", fixture::Tiff(true, {{271, 2, 40, 1u << 30}}, 300)},  // value and entries past the end
        {"no_tiff", QByteArray("II\x2b\x00\x08\x00\x00\x00\x00\x00\x00\x00", 12)},  // BigTIFF
        {"cut_header", QByteArray("MM\x00", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.path() + "/" + c.name + ".tif";
        ASSERT_TRUE(fixture::WriteFile(path, c.bytes));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const decode::MetadataBytes sparse = decode::ReadTiffDirectories(file, qint64(1) << 20);
        // Either answer is accepted for damaged input, but a result that is kept must still match
        // the file's length.
        if (sparse.keep) EXPECT_EQ(sparse.bytes.size(), c.bytes.size());
        CExifInfo info;
        info.Read(path, ContainerFormat::Tiff);  // no crash, no hang
        // The first directory is whole and only its link loops, so ending the walk must not lose
        // the Make already found. Wrapping the name in QByteArray compares the text; two const
        // char pointers would compare addresses.
        if (QByteArray(c.name) == "loop") EXPECT_EQ(info.make, "Acme");
    }
}

}  // namespace
