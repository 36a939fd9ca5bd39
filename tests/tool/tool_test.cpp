// Runs the staged glimmora-tool on pictures made here and compares what it writes with
// references computed independently (Qt's own readers, scalers and colour conversion).
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "support/temp_root.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QImageReader>
#include <QMap>
#include <QProcess>

#include <cmath>
#include <turbojpeg.h>

namespace {

// Runs the tool as a child process on files made here and judges its exit code, its printed text
// and the PNG it writes. ToolTest gives a test its own temporary root: Write puts an input there,
// Render runs the tool and reads the output back, and Compare measures that picture against a
// reference. Tests that need the raw bytes, the printed text or a failing exit code call RunTool
// directly. A settings file written under the root affects the runs that come after it.
struct ToolRun {
    // The defaults describe a failed run, so a result returned early after a timeout cannot be
    // taken for a normal exit with code 0.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

ToolRun RunTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool"), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed. The
        // result goes back with its defaults, without any output read.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

struct Difference {
    double mean = 0;
    int max = 0;
};

// Per-channel difference of two pictures of the same size (alpha ignored).
Difference Compare(const QImage& a0, const QImage& b0) {
    // One common format lets 16-bit, palette and ARGB pictures be compared as plain 8-bit
    // channels.
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    Difference d;
    // Different sizes give values so large that any upper limit used by the tests fails, and the
    // pixel loop does not read outside the smaller picture.
    if (a.size() != b.size()) return {1e9, 1 << 30};
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int v : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(v);
                d.max = std::max(d.max, std::abs(v));
            }
        }
    // The mean is taken over channels, not pixels: a picture off by 3 in red alone has a mean of
    // 1. The leading 3.0 makes the whole product a double.
    d.mean = double(sum) / (3.0 * a.width() * a.height());
    return d;
}

// Straight-alpha picture over an opaque colour.
QImage OverColour(const QImage& picture, QColor canvas) {
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(canvas);
    QPainter painter(&out);
    // The painter's default mode is source-over, so a fully transparent pixel leaves the canvas
    // colour and a half transparent one mixes with it.
    painter.drawImage(0, 0, picture);
    return out;
}

// A soft picture that every decent scaler reproduces within a level or two.
QImage Smooth(int w, int h, bool alpha = false) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both run from 0 to 1, which needs a width and height of at least 2. Red goes from 40
            // to 220 across and green from 200 to 50 down, so a turned or mirrored picture is easy
            // to tell from the right one. With alpha, the left column is fully transparent and the
            // right one opaque.
            const double fx = double(x) / (w - 1), fy = double(y) / (h - 1);
            img.setPixelColor(x, y, QColor(int(40 + 180 * fx), int(200 - 150 * fy), int(60 + 120 * fx * fy),
                                           alpha ? int(255 * fx) : 255));
        }
    return img;
}

class ToolTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return root.path() + "/" + name; }
    // A failed write is recorded but does not stop the test; the path is returned either way.
    QString Write(const QString& name, const QByteArray& bytes) {
        EXPECT_TRUE(fixture::WriteFile(Path(name), bytes));
        return Path(name);
    }
    // Renders and reads the PNG back; a null image when the tool failed.
    QImage Render(const QString& input, QStringList extra = {}) {
        const QString out = Path(QFileInfo(input).completeBaseName() + "_out.png");
        // Several tests render the same input twice into the same output name. Without the removal
        // a failed second run would hand back the picture of the first.
        QFile::remove(out);
        const ToolRun r = RunTool(QStringList{"render", input, out} + extra);
        EXPECT_EQ(r.status, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QImage(out);
    }
    // Qt's own decode of a file, orientation applied as Qt reads it.
    static QImage QtReference(const QString& path) {
        QImageReader reader(path);
        // QImageReader ignores the orientation unless this is switched on, and the reference would
        // then stay unturned.
        reader.setAutoTransform(true);
        return reader.read();
    }
    TempRoot root;
};

TEST_F(ToolTest, ExifTurnedJpegIsShownUprightForEveryOrientation) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // The sides differ on purpose: orientations 5 to 8 swap them, so 48 x 32 has to come out
        // as 32 x 48 and the size check alone catches a missing quarter turn.
        const QString path = Write(QString("turned%1.jpg").arg(orientation), fixture::Encode(Smooth(48, 32), "JPG", 95));
        fixture::EditExif(path, [&](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", orientation); });
        const QImage reference = QtReference(path);
        const QImage shown = Render(path);
        ASSERT_EQ(shown.size(), reference.size()) << orientation;
        const Difference d = Compare(shown, reference);
        EXPECT_LT(d.mean, 2.0) << orientation;
        // The limits leave room for small differences between JPEG decoders. A picture mirrored
        // left to right would be off by about 180 in red at its edges.
        EXPECT_LT(d.max, 24) << orientation;
    }
}

TEST_F(ToolTest, TheWrittenPngHoldsTheFramesExactColours) {
    // At its own size an opaque picture passes unchanged, so the PNG must give back every byte:
    // red and blue not exchanged, the fourth byte of the frame dropped, odd widths whole.
    // The largest is compressed in several bands.
    for (const QSize size : {QSize(13, 7), QSize(1, 3), QSize(64, 2), QSize(700, 561)}) {
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb((x * 53 + y) & 255, (y * 97 + 3 * x) & 255, (x * y * 31 + 200) & 255));
        const QString path = Write(QString("exact%1.png").arg(size.width()), fixture::Encode(img, "PNG"));
        const QImage shown = Render(path);
        ASSERT_EQ(shown.size(), size);
        // Mismatches are counted and checked once, since an expectation per pixel could print
        // 392700 failures for the 700 x 561 picture.
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) wrong += shown.pixel(x, y) != img.pixel(x, y);
        EXPECT_EQ(wrong, 0) << size.width() << "x" << size.height();
        EXPECT_FALSE(shown.hasAlphaChannel());
    }
}

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320).
quint32 ChunkCrc(const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and disturb the upper bits of c.
        c ^= quint8(ch);
        // 0u - (c & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied for set bits without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

TEST_F(ToolTest, TheWrittenPngHasSoundChunksAndOneCheckedZlibStream) {
    // Compressed in several bands: the joined stream must still carry a correct checksum,
    // which picture readers do not all verify.
    QImage img(700, 561, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255));
    const QString path = Write("bands.png", fixture::Encode(img, "PNG"));
    const QString out = Path("bands_out.png");
    // The tool is run directly, not through Render, because the test needs the bytes of the file
    // and not a decoded picture.
    ASSERT_EQ(RunTool({"render", path, out}).exitCode, 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    QByteArray idat;
    QList<QByteArray> types;
    // Starts behind the 8 byte signature. A chunk takes 12 bytes besides its data: 4 for the
    // length, 4 for the type and 4 for the CRC.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        // PNG numbers are big-endian. The top byte is widened to unsigned first, because shifting
        // it by 24 as an int could reach the sign bit.
        const quint32 length = (quint32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        // Must come before the data and the CRC are touched: a wrong length would otherwise put c
        // outside the buffer.
        ASSERT_LE(at + 12 + qsizetype(length), png.size());
        // The CRC covers the type and the data but not the length field, so those two are cut out
        // together.
        const QByteArray typeAndData = png.mid(at + 4, 4 + qsizetype(length));
        const auto* c = p + 8 + length;
        EXPECT_EQ(ChunkCrc(typeAndData), (quint32(c[0]) << 24) | (c[1] << 16) | (c[2] << 8) | c[3]) << at;
        types.append(typeAndData.left(4));
        // The IDAT chunks hold consecutive pieces of a single zlib stream, so they are joined in
        // file order before unpacking.
        if (typeAndData.startsWith("IDAT")) idat += typeAndData.mid(4);
        at += 12 + qsizetype(length);
    }
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), "IHDR");
    EXPECT_EQ(types.last(), "IEND");
    // qUncompress verifies the Adler-32 at the end of the stream.
    const quint32 expected = quint32(img.height()) * (quint32(img.width()) * 3 + 1);
    QByteArray sized(4, 0);
    // qUncompress wants the unpacked size in front of the stream as four big-endian bytes; 1178661
    // becomes 00 11 FC 25.
    for (int i = 0; i < 4; ++i) sized[i] = char(expected >> (24 - 8 * i));
    const QByteArray raw = qUncompress(sized + idat);
    ASSERT_EQ(quint32(raw.size()), expected);
    // The first byte of the unpacked data is the filter type of the top row; in PNG, type 1 is
    // Sub.
    EXPECT_EQ(int(quint8(raw[0])), 1) << "rows carry a filter byte";
}

TEST_F(ToolTest, FitKeepsTheDisplayedAspectRatio) {
    const QString path = Write("fit.jpg", fixture::Encode(Smooth(120, 80), "JPG", 95));
    fixture::EditExif(path, [](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", 6); });
    // Displayed 80 x 120; into 40 x 40 that is 27 x 40 (26.67 rounded).
    const QImage shown = Render(path, {"--fit", "40", "40"});
    EXPECT_EQ(shown.size(), QSize(27, 40));
    // The aspect ratio is ignored so that the reference gets exactly 27 x 40 and Compare sees
    // equal sizes.
    const QImage reference = QtReference(path).scaled(27, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(Compare(shown, reference).mean, 3.0);

    // Larger than the picture: the largest size that fits, wider box limited by height.
    EXPECT_EQ(Render(path, {"--fit", "1000", "240"}).size(), QSize(160, 240));
}

TEST_F(ToolTest, EmbeddedProfileIsConvertedToSrgb) {
    QImage img(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) img.setPixelColor(x, y, QColor(20 + x * 10, 220 - y * 8, 90));
    img.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QString path = Write("adobe.png", fixture::Encode(img, "PNG"));
    QImage stored(path);
    // If the profile had been lost in writing, there would be nothing to convert and the
    // comparisons below would prove nothing.
    ASSERT_TRUE(stored.colorSpace().isValid()) << "the PNG carries its profile";
    const QImage reference = stored.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));

    const QImage shown = Render(path);
    const Difference managed = Compare(shown, reference);
    EXPECT_LT(managed.mean, 1.5);
    EXPECT_LE(managed.max, 4);
    // Being close to the reference is not enough on its own; the result must also be clearly away
    // from the stored values, which shows that a conversion took place.
    EXPECT_GT(Compare(shown, stored).mean, 5.0) << "the colours were left unmanaged";

    // With ignore_embedded_icc the stored values are shown as they are.
    root.writeFile("data/Glimmora/config.ini", "[app]\nignore_embedded_icc=1\n");
    EXPECT_LT(Compare(Render(path), stored).mean, 0.5);
}

TEST_F(ToolTest, CmykJpegIsShownInRgb) {
    // Made with TurboJPEG from CMYK samples; Qt's reader turns it to RGB independently.
    const int w = 24, h = 16;
    std::vector<unsigned char> cmyk(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &cmyk[(std::size_t(y) * w + x) * 4];
            // With x up to 23 and y up to 15 the products reach 230 and 180, so they fit a byte
            // without wrapping.
            p[0] = (unsigned char)(x * 10);
            p[1] = (unsigned char)(y * 12);
            p[2] = 60;
            p[3] = 30;
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The null pointer and zero size let TurboJPEG allocate the buffer. A pitch of 0 means that
    // the rows follow each other without padding.
    ASSERT_EQ(tjCompress2(tj, cmyk.data(), w, 0, h, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    const QString path = Write("cmyk.jpg", QByteArray(reinterpret_cast<const char*>(jpeg), int(size)));
    // The QByteArray made for Write holds its own copy, and the file is already written, so the
    // buffer can go. It came from TurboJPEG and has to be freed by it.
    tjFree(jpeg);
    tjDestroy(tj);

    const QImage reference = QtReference(path);
    ASSERT_FALSE(reference.isNull());
    const QImage shown = Render(path);
    ASSERT_EQ(shown.size(), QSize(w, h));
    EXPECT_LT(Compare(shown, reference).mean, 3.0);
}

TEST_F(ToolTest, SixteenBitPaletteAndTransparentPngsMatchTheirReferences) {
    const QColor canvas(39, 39, 39);
    struct Case { const char* name; QImage image; } cases[] = {
        {"deep.png", Smooth(20, 14).convertToFormat(QImage::Format_RGBA64)},
        {"palette.png", Smooth(20, 14).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
        {"transparent.png", Smooth(20, 14, true)},
    };
    for (const Case& c : cases) {
        const QString path = Write(c.name, fixture::Encode(c.image, "PNG"));
        // The file is read back instead of using c.image, so the reference starts from what the
        // PNG really stores. For the opaque cases the canvas makes no difference.
        const QImage reference = OverColour(QImage(path), canvas);
        const QImage shown = Render(path);
        ASSERT_EQ(shown.size(), QSize(20, 14)) << c.name;
        const Difference d = Compare(shown, reference);
        EXPECT_LE(d.max, 2) << c.name;
    }
}

TEST_F(ToolTest, CanvasColourComesFromTheSettings) {
    QImage img(6, 6, QImage::Format_ARGB32);
    // Nothing of the picture itself is visible, so the pixel read back is the canvas colour alone.
    img.fill(Qt::transparent);
    const QString path = Write("clear.png", fixture::Encode(img, "PNG"));
    EXPECT_EQ(Render(path).pixelColor(2, 2), QColor(39, 39, 39));
    root.writeFile("data/Glimmora/config.ini", "[app]\ncanvas_back_color=200,10,120\n");
    // The three numbers differ, so channels read in the wrong order would show.
    EXPECT_EQ(Render(path).pixelColor(2, 2), QColor(200, 10, 120));
}

TEST_F(ToolTest, UndecodableInputsExitTwoWithOneLineAndWriteNothing) {
    // A folder with a picture's name exists as a path but cannot be read as a file.
    QDir(root.path()).mkdir("folder.png");
    // The cut PNG keeps 20 bytes: 8 of signature, 8 of chunk length and type, and the 4 of the
    // width, so it ends inside its header.
    const QString inputs[] = {
        Write("text.jpg", "not a picture at all"),
        Write("cut.png", fixture::Encode(Smooth(8, 8), "PNG").left(20)),
        Write("empty.gif", ""),
        Path("missing.png"),
        Path("folder.png"),
    };
    for (const QString& input : inputs) {
        const QString out = Path("never.png");
        const ToolRun r = RunTool({"render", input, out});
        EXPECT_EQ(r.status, QProcess::NormalExit) << input.toStdString();
        EXPECT_EQ(r.exitCode, 2) << input.toStdString();
        // Counting line breaks checks that the message is there and that it is a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(RunTool({"info", input}).exitCode, 2);
    }
}

TEST_F(ToolTest, BadUseExitsOneAndAnUnwritableOutputThree) {
    const QString path = Write("ok.png", fixture::Encode(Smooth(8, 8), "PNG"));
    // The input is a good picture wherever one is given, so code 1 has to come from the arguments:
    // an unknown command or option, a missing value or a zero width.
    const QStringList bad[] = {
        {}, {"paint", path}, {"render", path}, {"render", path, Path("o.png"), "--fit", "0", "10"},
        {"render", path, Path("o.png"), "--fit", "10"}, {"render", path, Path("o.png"), "--size", "10", "10"},
        {"info"},
    };
    for (const QStringList& args : bad) EXPECT_EQ(RunTool(args).exitCode, 1) << args.join(' ').toStdString();
    // The input decodes, and the parent folders of the output do not exist, so the failure is in
    // the writing.
    const ToolRun unwritable = RunTool({"render", path, Path("no/such/folder/o.png")});
    EXPECT_EQ(unwritable.exitCode, 3);
    EXPECT_EQ(unwritable.err.count('\n'), 1);
}

TEST_F(ToolTest, InfoListsTheMetadataRecordTypeSizeAndAnimation) {
    const QString path = Write("camera.jpeg", fixture::Encode(Smooth(40, 30), "JPG", 90));
    fixture::EditExif(path, [](Exiv2::ExifData& e) {
        fixture::SetShort(e, "Exif.Image.Orientation", 8);
        fixture::SetAscii(e, "Exif.Image.Make", "Acme");
        fixture::SetRationals(e, "Exif.Photo.FNumber", {{28, 10}});
        fixture::SetRationals(e, "Exif.Photo.ExposureTime", {{1, 250}});
        // Degrees, minutes and seconds as fractions: 30 + 15/60 + (3000/100)/3600 = 30.258333. The
        // longitude is 120 + 30/60 = 120.5, and its W makes it negative.
        fixture::SetRationals(e, "Exif.GPSInfo.GPSLatitude", {{30, 1}, {15, 1}, {3000, 100}});
        fixture::SetAscii(e, "Exif.GPSInfo.GPSLatitudeRef", "N");
        fixture::SetRationals(e, "Exif.GPSInfo.GPSLongitude", {{120, 1}, {30, 1}, {0, 1}});
        fixture::SetAscii(e, "Exif.GPSInfo.GPSLongitudeRef", "W");
    });
    const ToolRun r = RunTool({"info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QMap<QString, QString> fields;
    for (const QByteArray& line : r.out.split('\n')) {
        if (line.isEmpty()) continue;
        // Splits at the first separator, so a value may itself contain a colon and a space.
        const int colon = line.indexOf(": ");
        ASSERT_GT(colon, 0) << "not a name: value line: " << line.constData();
        fields.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2)));
    }
    // Has to stand before the lookups below, because operator[] on a QMap adds a missing key.
    // Repeated names would fold into one entry and lower the count.
    EXPECT_EQ(fields.size(), 19);
    EXPECT_EQ(fields["orientation"], "8");
    EXPECT_EQ(fields["make"], "Acme");
    EXPECT_EQ(fields["f_number"], "2.8");
    EXPECT_EQ(fields["exposure_time"], "1/250");
    EXPECT_EQ(fields["location"], "30.258333,-120.500000");
    // A missing field would read as empty too; it is the count above that shows the line was
    // printed.
    EXPECT_EQ(fields["iso"], "");
    EXPECT_EQ(fields["picture_type"], "2");
    // Orientation 8 is a quarter turn, so the stored 40 x 30 is reported with its sides swapped.
    EXPECT_EQ(fields["display_size"], "30x40");
    EXPECT_EQ(fields["animated_gif"], "no");
}

// Paths in error lines and texts in info fields are printed as one line each, quoted with
// escapes when they hold a line break or another control character.
TEST_F(ToolTest, ErrorLinesAndInfoFieldsKeepOddTextOnOneLine) {
    struct Case {
        QString name;
        QByteArray printed;
    };
    const Case paths[] = {
        {"plain.png", "plain.png"},
        {"two\nlines.png", "\"two\\nlines.png\""},
        {"bell\a.png", "\"bell\\x07.png\""},
    };
    for (const Case& c : paths) {
        const QString input = Write(c.name, "not a picture");
        const QByteArray prefix = QFile::encodeName(root.path()) + "/";
        for (const QStringList& args : {QStringList{"info", input}, QStringList{"render", input, Path("o.png")}}) {
            const ToolRun r = RunTool(args);
            EXPECT_EQ(r.exitCode, 2);
            const bool quoted = c.printed.startsWith('"');
            // The quotes enclose the whole path, not just the name. The opening quote is therefore
            // put before the root, and mid(1) drops the one at the start of the printed name.
            const QByteArray expected = "glimmora-tool: cannot decode " + QByteArray(quoted ? "\"" : "") + prefix +
                                        c.printed.mid(quoted ? 1 : 0) + "\n";
            EXPECT_EQ(r.err, expected) << args.join(' ').toStdString();
        }
    }
    const QString path = Write("camera.jpeg", fixture::Encode(Smooth(40, 30), "JPG", 90));
    fixture::EditExif(path, [](Exiv2::ExifData& e) {
        // Printed as it is, the line break would start a second line that looks like a field
        // called me. The inner quotes need escapes as well, or the end of the value would be
        // unclear.
        fixture::SetAscii(e, "Exif.Image.Make", "Ac\nme: \"x\"");
        fixture::SetAscii(e, "Exif.Image.Model", "back\\slash");
    });
    const ToolRun r = RunTool({"info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    EXPECT_TRUE(lines.contains("make: \"Ac\\nme: \\\"x\\\"\"")) << r.out.constData();
    // A backslash is enough to have the value quoted, and it is doubled so that it cannot be read
    // as the start of an escape.
    EXPECT_TRUE(lines.contains("model: \"back\\\\slash\"")) << r.out.constData();
    // The text ends with a line break, so split adds one empty piece after the 19 fields. An
    // unescaped break in the make would give 21.
    EXPECT_EQ(lines.size(), 20) << "19 fields and the end";
}

}  // namespace
