// Each format the component reads, made by Debian's encoders or our DNG writer, shown through
// the staged glimmora-tool: the viewer's own decoders and Qt refuse these files, so what comes
// out is the component's work, with the expected colours and the file's orientation applied once.
#include <gtest/gtest.h>

#include "dng_writer.h"
#include "fixture_files.h"
#include "exr_writer.h"
#include "heif_transform.h"
#include "support/temp_root.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <functional>

namespace {

using namespace norvane_test;

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

struct FormatCase {
    const char* name;
    // Writes the file into the folder and returns its path; empty on failure.
    std::function<QString(const TempRoot&)> make;
    int width, height;
    Quarters expected;
};

QString EncodedBy(const TempRoot& root, const QByteArray& source, const char* sourceName, const char* target) {
    const QString in = root.writeFile(QString::fromLatin1(sourceName), source);
    const QString out = root.path() + "/" + QString::fromLatin1(target);
    return EncodeWithDebianTool(in, out) ? out : QString();
}

QString FromPng(const TempRoot& root, const char* target) {
    return EncodedBy(root, Encoded(FourQuarters(), "PNG"), "scene.png", target);
}

QString Dng(const TempRoot& root, int orientation, QImage preview) {
    DngContent content;
    content.raw = FourQuarters();
    content.orientation = orientation;
    content.preview = preview;
    return root.writeFile("camera.dng", MakeDng(content));
}

// Stored: red, blue / green, red. Turned a quarter clockwise (6): green, red / red, blue.
// Turned a quarter counter-clockwise (8): blue, red / red, green.
const Quarters kUpright{kRed, kBlue, kGreen, kRed};
const Quarters kTurned6{kGreen, kRed, kRed, kBlue};
const Quarters kTurned8{kBlue, kRed, kRed, kGreen};

// A HEIF file of heif-enc's with a transformative property added to its picture.
QString HeifWith(const TempRoot& root, const char* target, const QByteArray& property) {
    const QString plain = FromPng(root, target);
    if (plain.isEmpty()) return {};
    QFile f(plain);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray changed = WithHeifProperty(f.readAll(), property);
    f.close();
    return changed.isEmpty() ? QString() : root.writeFile(QStringLiteral("turned_") + target, changed);
}

const FormatCase kCases[] = {
    {"heic", [](const TempRoot& r) { return FromPng(r, "scene.heic"); }, 64, 48, kUpright},
    {"avif", [](const TempRoot& r) { return FromPng(r, "scene.avif"); }, 64, 48, kUpright},
    // Ten bits a sample (heif-enc's depth for 16-bit input), brought down to eight.
    {"heic_10_bit",
     [](const TempRoot& r) {
         return EncodedBy(r, Encoded(FourQuarters().convertToFormat(QImage::Format_RGBX64), "PNG"), "deep.png",
                          "deep.heic");
     },
     64, 48, kUpright},
    // The container's rotation (counter-clockwise quarter turns) and mirroring, applied once.
    {"heic_rotated", [](const TempRoot& r) { return HeifWith(r, "scene.heic", HeifRotationBox(3)); }, 48, 64, kTurned6},
    {"avif_rotated", [](const TempRoot& r) { return HeifWith(r, "scene.avif", HeifRotationBox(1)); }, 48, 64, kTurned8},
    {"heic_mirrored_top_bottom", [](const TempRoot& r) { return HeifWith(r, "scene.heic", HeifMirrorBox(0)); }, 64, 48,
     {kGreen, kRed, kRed, kBlue}},
    {"heic_mirrored_left_right", [](const TempRoot& r) { return HeifWith(r, "scene.heic", HeifMirrorBox(1)); }, 64, 48,
     {kBlue, kRed, kRed, kGreen}},
    {"jxl", [](const TempRoot& r) { return FromPng(r, "scene.jxl"); }, 64, 48, kUpright},
    {"jxl_from_turned_jpeg",
     [](const TempRoot& r) { return EncodedBy(r, JpegWithOrientation(FourQuarters(), 6), "turned.jpg", "turned.jxl"); },
     48, 64, kTurned6},
    {"jp2", [](const TempRoot& r) { return FromPng(r, "scene.jp2"); }, 64, 48, kUpright},
    {"j2k_codestream", [](const TempRoot& r) { return FromPng(r, "scene.j2k"); }, 64, 48, kUpright},
    // Large, and so flat that it codes to a few kilobytes: still decoded whole.
    {"j2k_large_flat",
     [](const TempRoot& r) {
         return EncodedBy(r, Encoded(FourQuarters(kBlue, 2400, 1800), "PNG"), "large.png", "large.j2k");
     },
     2400, 1800, kUpright},
    // Found by content, whatever the name says.
    {"heic_named_jpg",
     [](const TempRoot& r) {
         const QString heic = FromPng(r, "scene.heic");
         const QString renamed = r.path() + "/holiday.jpg";
         return !heic.isEmpty() && QFile::rename(heic, renamed) ? renamed : QString();
     },
     64, 48, kUpright},
    // The long tail, made by ImageMagick.
    {"psd", [](const TempRoot& r) { return FromPng(r, "scene.psd"); }, 64, 48, kUpright},
    {"tga", [](const TempRoot& r) { return FromPng(r, "scene.tga"); }, 64, 48, kUpright},
    {"pcx", [](const TempRoot& r) { return FromPng(r, "scene.pcx"); }, 64, 48, kUpright},
    {"sgi", [](const TempRoot& r) { return FromPng(r, "scene.sgi"); }, 64, 48, kUpright},
    {"sun_raster", [](const TempRoot& r) { return FromPng(r, "scene.ras"); }, 64, 48, kUpright},
    {"dds", [](const TempRoot& r) { return FromPng(r, "scene.dds"); }, 64, 48, kUpright},
    {"radiance_hdr", [](const TempRoot& r) { return FromPng(r, "scene.hdr"); }, 64, 48, kUpright},
    {"xpm", [](const TempRoot& r) { return FromPng(r, "scene.xpm"); }, 64, 48, kUpright},
    {"pfm", [](const TempRoot& r) { return FromPng(r, "scene.pfm"); }, 64, 48, kUpright},
    {"exr",
     [](const TempRoot& r) {
         const QImage scene = FourQuarters();
         const QString path = r.path() + "/scene.exr";
         return WriteExr(path, scene.width(), scene.height(), [&](int x, int y, float* c) {
             const QColor q = scene.pixelColor(x, y);
             c[0] = float(q.redF()), c[1] = float(q.greenF()), c[2] = float(q.blueF()), c[3] = 1;
         }) ? path : QString();
     },
     64, 48, kUpright},
    {"dng_developed", [](const TempRoot& r) { return Dng(r, 1, {}); }, 64, 48, kUpright},
    {"dng_developed_turned", [](const TempRoot& r) { return Dng(r, 6, {}); }, 48, 64, kTurned6},
    // A full-size preview is what is shown (its top right is yellow, the sensor's blue).
    {"dng_full_preview_turned", [](const TempRoot& r) { return Dng(r, 6, FourQuarters(kYellow)); }, 48, 64,
     {kGreen, kRed, kRed, kYellow}},
    {"dng_full_preview_turned_back", [](const TempRoot& r) { return Dng(r, 8, FourQuarters(kYellow)); }, 48, 64,
     {kYellow, kRed, kRed, kGreen}},
    // A small preview is not enough: the raw data is developed.
    {"dng_small_preview", [](const TempRoot& r) { return Dng(r, 6, FourQuarters(kYellow, 16, 12)); }, 48, 64,
     kTurned6},
};

class NorvaneFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NorvaneFormats, RenderUprightInTheirColours) {
    const FormatCase& c = GetParam();
    TempRoot root;
    const QString input = c.make(root);
    ASSERT_FALSE(input.isEmpty()) << "the fixture could not be made";
    const QString output = root.path() + "/shown.png";
    const ToolRun run = RenderWithTool(input, output);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0);
    const QImage shown(output);
    ASSERT_EQ(shown.size(), QSize(c.width, c.height));
    const Quarters q = QuartersOf(shown);
    EXPECT_TRUE(Near(q.topLeft, c.expected.topLeft)) << q.topLeft.name().toStdString();
    EXPECT_TRUE(Near(q.topRight, c.expected.topRight)) << q.topRight.name().toStdString();
    EXPECT_TRUE(Near(q.bottomLeft, c.expected.bottomLeft)) << q.bottomLeft.name().toStdString();
    EXPECT_TRUE(Near(q.bottomRight, c.expected.bottomRight)) << q.bottomRight.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Each, NorvaneFormats, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture in Display P3 (its profile embedded by the encoder) is shown in sRGB, as Qt's own
// colour conversion computes it.
TEST(NorvaneColour, EmbeddedProfilesAreConvertedToSrgb) {
    TempRoot root;
    QImage p3(64, 48, QImage::Format_RGB32);
    p3.fill(QColor(200, 100, 50));
    p3.setColorSpace(QColorSpace::DisplayP3);
    const QColor expected = p3.convertedToColorSpace(QColorSpace::SRgb).pixelColor(0, 0);
    ASSERT_GT(std::abs(expected.red() - 200) + std::abs(expected.blue() - 50), 10) << "the spaces differ visibly";
    const QString source = root.writeFile("p3.png", Encoded(p3, "PNG"));
    for (const char* target : {"p3.heic", "p3.avif", "p3.jxl"}) {
        SCOPED_TRACE(target);
        const QString input = root.path() + "/" + target;
        ASSERT_TRUE(EncodeWithDebianTool(source, input));
        const QString out = root.path() + "/shown.png";
        ASSERT_EQ(RenderWithTool(input, out).exitCode, 0);
        const QColor shown = QImage(out).pixelColor(32, 24);
        EXPECT_TRUE(Near(shown, expected, 6)) << shown.name().toStdString() << " for " << expected.name().toStdString();
    }
}

constexpr int kBt2020 = 9, kPq = 16, kHlg = 18;

// `source` (a 16-bit PNG) written by heif-enc with `options` as NAME.avif (with -A) or
// NAME.heic; with a `transfer`, its colour description then says BT.2020 and that transfer.
QString HeifEncoded(const TempRoot& root, const QString& source, const char* name, const QStringList& options,
                    int transfer) {
    const QString path = root.path() + "/" + name + (options.contains("-A") ? ".avif" : ".heic");
    if (!RunEncoder("heif-enc", QStringList(options) << "-q" << "95" << "-o" << path << source)) return {};
    if (transfer == 0) return path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray marked = WithColorDescription(f.readAll(), kBt2020, transfer);
    return marked.isEmpty() ? QString() : root.writeFile(QStringLiteral("hdr_") + QFileInfo(path).fileName(), marked);
}

// A grey ramp of 16-bit samples (x * 257 at column x) coded at ten and twelve bits: shown with
// every tone in its place (not darkened by a wrong shift, not banded), and marked with an HDR
// transfer (PQ, HLG) shown dark to bright.
TEST(NorvaneDepth, DeepHeifAndAvifKeepTheirTonesAcrossTheRange) {
    TempRoot root;
    QImage ramp(256, 16, QImage::Format_RGBX64);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x) ramp.setPixelColor(x, y, QColor::fromRgba64(x * 257, x * 257, x * 257));
    const QString source = root.writeFile("ramp.png", Encoded(ramp, "PNG"));
    ASSERT_EQ(QImage(source).depth(), 64) << "the source must hold 16-bit samples";
    const struct {
        const char* name;
        QStringList options;  // for heif-enc, which writes 16-bit input at the depth given
        int transfer;         // H.273, set afterwards with BT.2020 primaries; 0: left as written
    } cases[] = {
        // aom, as Debian builds it, writes ten bits only with 4:2:2 and twelve only with 4:4:4.
        {"avif_10_bit", {"-A", "-b", "10", "-p", "chroma=422"}, 0},
        {"avif_12_bit", {"-A", "-b", "12", "-p", "chroma=444"}, 0},
        {"heic_12_bit", {"-b", "12"}, 0},
        {"avif_pq", {"-A", "-b", "10", "-p", "chroma=422"}, kPq},
        {"avif_hlg", {"-A", "-b", "10", "-p", "chroma=422"}, kHlg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool hdr = c.transfer != 0;
        const QString input = HeifEncoded(root, source, c.name, c.options, c.transfer);
        ASSERT_FALSE(input.isEmpty());
        const QString out = root.path() + "/shown.png";
        ASSERT_EQ(RenderWithTool(input, out).exitCode, 0);
        const QImage shown = QImage(out).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), ramp.size());
        QSet<int> tones;
        int previous = -1, backwards = 0;
        for (int x = 0; x < shown.width(); ++x) {
            const int v = qGray(shown.pixel(x, 8));
            tones.insert(v);
            if (v + 2 < previous) ++backwards;
            previous = std::max(previous, v);
            if (!hdr && x % 32 == 16) {
                EXPECT_NEAR(v, x, 4) << "at " << x;
            }
        }
        EXPECT_EQ(backwards, 0) << "the ramp must rise";
        EXPECT_GE(tones.size(), hdr ? 150 : 200) << "banded";
        EXPECT_LT(qGray(shown.pixel(0, 8)), 24);
        EXPECT_GT(qGray(shown.pixel(255, 8)), 200);
    }
}

// The signal of a grey of `nits` cd/m2 in PQ (SMPTE ST 2084) and in HLG (BT.2100, as a
// 1000 cd/m2 display shows it: display light = 1000 * scene light ^ 1.2 for a grey).
double PqSignal(double nits) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                 c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}
double HlgSignal(double nits) {
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    const double scene = std::pow(nits / 1000, 1 / 1.2);
    return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
}

// HDR pictures (AVIF, HEIC, JPEG XL) of a grey at 18 % of the reference white (203 cd/m2)
// beside the reference white itself: shown as an SDR photo shows them (sRGB 118 and white), not
// as their raw signal (the white a light grey: PQ 148, HLG 191) nor through a profile putting
// PQ's white at 2 % (nearly black).
TEST(NorvaneHdr, ReferenceWhiteIsWhiteAndMidGreyStaysMidGrey) {
    TempRoot root;
    for (const int transfer : {kPq, kHlg}) {
        auto signal = [&](double nits) {
            return quint16(std::lround((transfer == kPq ? PqSignal(nits) : HlgSignal(nits)) * 65535));
        };
        QImage halves(64, 16, QImage::Format_RGBX64);
        for (int y = 0; y < halves.height(); ++y)
            for (int x = 0; x < halves.width(); ++x) {
                const quint16 v = signal(x < 32 ? 0.18 * 203 : 203);
                halves.setPixelColor(x, y, QColor::fromRgba64(v, v, v));
            }
        const QString source = root.writeFile("halves.png", Encoded(halves, "PNG"));
        const char* name = transfer == kPq ? "pq" : "hlg";
        const QString jxl = root.path() + "/" + name + ".jxl";
        const QString jxlSpace = QStringLiteral("color_space=RGB_D65_202_Rel_") + (transfer == kPq ? "PeQ" : "HLG");
        ASSERT_TRUE(RunEncoder("cjxl", {source, jxl, "-x", jxlSpace, "-d", "0.5"}));
        const QString inputs[] = {
            HeifEncoded(root, source, name, {"-A", "-b", "10", "-p", "chroma=422"}, transfer),
            HeifEncoded(root, source, name, {"-b", "10"}, transfer),
            jxl,
        };
        for (const QString& input : inputs) {
            SCOPED_TRACE(input.toStdString());
            ASSERT_FALSE(input.isEmpty());
            const QString out = root.path() + "/shown.png";
            ASSERT_EQ(RenderWithTool(input, out).exitCode, 0);
            const QImage shown(out);
            EXPECT_NEAR(qGray(shown.pixel(12, 8)), 118, 4);
            EXPECT_NEAR(qGray(shown.pixel(52, 8)), 255, 3);
            const QColor grey = shown.pixelColor(12, 8);
            EXPECT_LE(std::max({grey.red(), grey.green(), grey.blue()}) - std::min({grey.red(), grey.green(), grey.blue()}), 4)
                << "a grey stays grey through the primaries";
        }
    }
}

// A camera's preview in Adobe RGB, told by an embedded profile, by its EXIF (colour space 2, or
// "uncalibrated" with the index "R03"), by the DNG's PreviewColorSpace or by the raw file's own
// EXIF, is shown in sRGB as Qt's own conversion computes it; a preview marked sRGB or not marked
// at all is shown as stored.
TEST(NorvaneColour, RawPreviewsInAdobeRgbAreShownInSrgb) {
    TempRoot root;
    const QColor stored(60, 160, 90);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(stored);
    one.setColorSpace(QColorSpace::AdobeRgb);
    const QColor converted = one.convertedToColorSpace(QColorSpace::SRgb).pixelColor(0, 0);
    ASSERT_GT(std::abs(converted.red() - stored.red()) + std::abs(converted.green() - stored.green()), 20)
        << "the spaces differ visibly";
    const QByteArray adobeIcc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    ASSERT_FALSE(adobeIcc.isEmpty());
    const struct {
        const char* name;
        QByteArray icc;
        int exifColorSpace, dngTag, rawExifColorSpace;
        QColor expected;
    } cases[] = {
        {"icc_profile", adobeIcc, 0, 0, 0, converted},
        {"exif_2", {}, 2, 0, 0, converted},
        {"exif_uncalibrated_r03", {}, 0xFFFF, 0, 0, converted},
        {"dng_preview_color_space", {}, 0, 3, 0, converted},
        {"raw_file_exif_2", {}, 0, 0, 2, converted},
        {"exif_srgb", {}, 1, 0, 0, stored},
        {"unmarked", {}, 0, 0, 0, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngContent content;
        content.raw = FourQuarters();
        content.preview = FourQuarters(stored);
        content.previewIcc = c.icc;
        content.previewExifColorSpace = c.exifColorSpace;
        content.previewColorSpaceTag = c.dngTag;
        content.exifColorSpace = c.rawExifColorSpace;
        const QString out = root.path() + "/shown.png";
        ASSERT_EQ(RenderWithTool(root.writeFile("preview.dng", MakeDng(content)), out).exitCode, 0);
        const QColor shown = QuartersOf(QImage(out)).topRight;
        EXPECT_TRUE(Near(shown, c.expected, 6)) << shown.name().toStdString() << " for " << c.expected.name().toStdString();
    }
}

// Linear light to the screen: a picture within 1.0 is only encoded as sRGB (0.18 is sRGB 118),
// one with brighter parts keeps them apart instead of clipping them all to white.
TEST(NorvaneToneMapping, NormalExposuresStayAndHighlightsRollOff) {
    TempRoot root;
    const QString normal = root.path() + "/normal.exr", bright = root.path() + "/bright.exr";
    // Left half 18 % grey, right half white (1.0); the bright file has 4.0 and 16.0 instead.
    ASSERT_TRUE(WriteExr(normal, 64, 16, [](int x, int, float* c) {
        c[0] = c[1] = c[2] = x < 32 ? 0.18f : 1.0f;
        c[3] = 1;
    }));
    ASSERT_TRUE(WriteExr(bright, 64, 16, [](int x, int, float* c) {
        c[0] = c[1] = c[2] = x < 32 ? 4.0f : 16.0f;
        c[3] = 1;
    }));
    const QString out = root.path() + "/shown.png";
    ASSERT_EQ(RenderWithTool(normal, out).exitCode, 0);
    QImage shown(out);
    EXPECT_NEAR(qGray(shown.pixel(8, 8)), 118, 2);
    EXPECT_NEAR(qGray(shown.pixel(56, 8)), 255, 1);
    ASSERT_EQ(RenderWithTool(bright, out).exitCode, 0);
    shown = QImage(out);
    const int four = qGray(shown.pixel(8, 8)), sixteen = qGray(shown.pixel(56, 8));
    EXPECT_GT(sixteen, four + 20) << "highlights must not merge";
    EXPECT_GE(sixteen, 250);
    EXPECT_LT(four, 250);
}

}  // namespace
