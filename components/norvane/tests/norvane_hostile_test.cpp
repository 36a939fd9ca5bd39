// Damaged and lying files of every format the component reads, through glimmora-tool under the
// hostile set's address-space cap: each is shown or refused with the load error, never a crash,
// never a hang, never more than a few hundred megabytes.
#include <gtest/gtest.h>

#include "claimed_size_files.h"
#include "dng_writer.h"
#include "exr_writer.h"
#include "fixture_files.h"
#include "heif_transform.h"
#include "hostile/limited_run.h"
#include "support/temp_root.h"

#include <QBuffer>
#include <QFile>

namespace {

using namespace norvane_test;

constexpr std::uint64_t kAddressSpace = 3ull << 30;
constexpr std::int64_t kPeakRssKb = 300 * 1024;
constexpr int kLoadError = 2;

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture of one format, as bytes.
QByteArray Fixture(const TempRoot& root, const QString& ext) {
    if (ext == "dng") {
        DngContent content;
        content.raw = FourQuarters();
        content.preview = FourQuarters(Qt::yellow);
        return MakeDng(content);
    }
    if (ext == "exr") {
        const QString path = root.path() + "/fixture.exr";
        const bool written = WriteExr(path, 256, 192, [](int x, int y, float* c) {
            c[0] = float(x) / 64, c[1] = float(y) / 64, c[2] = 0.5f, c[3] = 1;
        });
        return written ? ReadFile(path) : QByteArray();
    }
    const QByteArray png = Encoded(FourQuarters(Qt::blue, 256, 192), "PNG");
    const QString out = root.path() + "/fixture." + ext;
    if (!EncodeWithDebianTool(root.writeFile("fixture.png", png), out)) return {};
    return ReadFile(out);
}

struct Outcome {
    bool exited = false;
    int exitCode = -1;
};

Outcome RunLimited(const QString& input, const QString& output) {
    const bool sanitized = hostile::UnderSanitizer();
    const hostile::LimitedRun run =
        hostile::RunToolLimited({QStringLiteral("render"), input, output}, sanitized ? 0 : kAddressSpace, 60);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    if (!sanitized) {
        EXPECT_LT(run.peakRssKb, kPeakRssKb) << "peak resident " << run.peakRssKb / 1024 << " MB";
    }
    return {run.exited, run.exitCode};
}

// Writes a big-endian 32-bit number at `at`.
void Put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

class NorvaneDamaged : public ::testing::TestWithParam<const char*> {};

TEST_P(NorvaneDamaged, CutShortOrCorruptIsShownOrRefused) {
    TempRoot root;
    const QString ext = QString::fromLatin1(GetParam());
    const QByteArray whole = Fixture(root, ext);
    ASSERT_FALSE(whole.isEmpty());
    int variant = 0;
    auto check = [&](const QByteArray& bytes, const char* what) {
        SCOPED_TRACE(what);
        const QString input = root.writeFile(QStringLiteral("bad%1.").arg(variant++) + ext, bytes);
        const Outcome o = RunLimited(input, root.path() + "/out.png");
        if (o.exited) {
            EXPECT_TRUE(o.exitCode == 0 || o.exitCode == kLoadError) << o.exitCode;
        }
    };
    for (double share : {0.1, 0.5, 0.9}) check(whole.left(qsizetype(whole.size() * share)), "cut short");
    QByteArray corrupt = whole;
    for (qsizetype i = corrupt.size() / 3; i < corrupt.size() * 2 / 3; i += 7) corrupt[i] = char(corrupt[i] ^ 0x5A);
    check(corrupt, "corrupt middle");
    QByteArray header = whole;
    for (qsizetype i = 16; i < std::min<qsizetype>(header.size(), 200); i += 5) header[i] = char(~header[i]);
    check(header, "corrupt header");
}

INSTANTIATE_TEST_SUITE_P(Each, NorvaneDamaged,
                         ::testing::Values("heic", "avif", "jxl", "jp2", "j2k", "dng", "exr", "psd", "psb", "tga", "pcx",
                                           "sgi", "ras", "hdr", "dds", "xpm", "xbm", "pfm", "pam"));

TEST(NorvaneHostile, HugeClaimedSizesAreRefusedBeforeAllocating) {
    TempRoot root;
    for (const char* ext : {"heic", "avif"}) {
        SCOPED_TRACE(ext);
        QByteArray bytes = Fixture(root, ext);
        // The "ispe" property: version and flags, then width and height.
        const qsizetype ispe = bytes.indexOf("ispe");
        ASSERT_GT(ispe, 0);
        qsizetype at = ispe;
        while (at > 0) {
            Put32(bytes, at + 8, 65535);
            Put32(bytes, at + 12, 65535);
            at = bytes.indexOf("ispe", at + 4);
        }
        const Outcome o = RunLimited(root.writeFile(QStringLiteral("huge.") + ext, bytes), root.path() + "/out.png");
        EXPECT_EQ(o.exitCode, kLoadError);
    }
    // GIMP's XCF (ImageMagick cannot write one): a header claiming 60 000 x 60 000, RGB, then an
    // empty property list and no layers; and the same cut short.
    {
        QByteArray xcf("gimp xcf v011\0", 14);
        for (std::uint32_t v : {60000u, 60000u, 0u, 0u, 0u}) {
            xcf.append(QByteArray(4, '\0'));
            Put32(xcf, xcf.size() - 4, v);
        }
        for (const QByteArray& bytes : {xcf, xcf.left(20)}) {
            SCOPED_TRACE(testing::Message() << "xcf of " << bytes.size() << " bytes");
            EXPECT_EQ(RunLimited(root.writeFile("huge.xcf", bytes), root.path() + "/out.png").exitCode, kLoadError);
        }
    }
    // JPEG XL's size header claiming more than the limit, and sizes within it with no frame behind.
    for (const auto& [width, height] : {std::pair{100000, 100000}, std::pair{65535, 65535}, std::pair{16000, 16000}}) {
        SCOPED_TRACE(testing::Message() << "jxl " << width << " x " << height);
        const Outcome o = RunLimited(root.writeFile("huge.jxl", JpegXlHeaderClaiming(width, height)), root.path() + "/out.png");
        EXPECT_EQ(o.exitCode, kLoadError);
    }
    {
        SCOPED_TRACE("j2k");
        QByteArray bytes = Fixture(root, "j2k");
        // SIZ follows SOC: marker, length, capabilities, then the grid's width and height.
        ASSERT_EQ(bytes.mid(2, 2), QByteArray("\xFF\x51", 2));
        Put32(bytes, 8, 65535);
        Put32(bytes, 12, 65535);
        const Outcome o = RunLimited(root.writeFile("huge.j2k", bytes), root.path() + "/out.png");
        EXPECT_EQ(o.exitCode, kLoadError);
    }
    {
        SCOPED_TRACE("exr");
        const QByteArray bytes = WithExrDataWindow(Fixture(root, "exr"), 16000, 16000);
        ASSERT_FALSE(bytes.isEmpty());
        const Outcome o = RunLimited(root.writeFile("huge.exr", bytes), root.path() + "/out.png");
        EXPECT_EQ(o.exitCode, kLoadError);
    }
}

// A grid of 100 x 100 cells naming the file's one tile ten thousand times (a picture far larger
// than its data), and grids listing fewer tiles than their cells.
TEST(NorvaneHostile, HeifGridsOfTenThousandTilesAreRefused) {
    TempRoot root;
    // heif-enc stores a picture this small as a grid of one tile.
    const QString source = root.writeFile("tile.png", Encoded(FourQuarters(), "PNG"));
    ASSERT_TRUE(EncodeWithDebianTool(source, root.path() + "/tile.heic"));
    const QByteArray tile = ReadFile(root.path() + "/tile.heic");
    // The edit itself makes a sound file: a grid of 2 x 2 cells shows the tile (coded 64 x 64)
    // four times, the last row cropped.
    const QString small = root.writeFile("grid4.heic", WithTileGrid(tile, 2, 2));
    ASSERT_EQ(RunLimited(small, root.path() + "/grid4.png").exitCode, 0);
    const QImage four(root.path() + "/grid4.png");
    ASSERT_EQ(four.size(), QSize(128, 112));
    EXPECT_TRUE(Near(four.pixelColor(112, 76), QColor(0, 0, 255)));
    EXPECT_TRUE(Near(four.pixelColor(16, 100), QColor(0, 255, 0)));
    for (const int listed : {-1, 1, 9999}) {
        SCOPED_TRACE(listed);
        const QByteArray grid = WithTileGrid(tile, 100, 100, listed);
        ASSERT_FALSE(grid.isEmpty());
        const Outcome o = RunLimited(root.writeFile("grid.heic", grid), root.path() + "/out.png");
        EXPECT_EQ(o.exitCode, kLoadError);
    }
}

// A hundred-byte codestream claiming 20 000 x 20 000 holds no more detail than a small picture:
// it is shown at the resolution level its data can describe, in bounded time and memory; one
// without lower levels to fall back on is refused.
TEST(NorvaneHostile, TinyJpeg2000ClaimingAHugePictureIsShownSmallOrRefused) {
    TempRoot root;
    const struct {
        int side, components, levels;
        int shownSide;  // 0: refused
    } cases[] = {
        {20000, 1, 5, 1250},  // halved four times: the first level within four megapixels
        {16000, 3, 5, 2000},
        {20000, 3, 2, 0},     // two halvings leave 25 megapixels
        {20000, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.components << " " << c.levels);
        const QByteArray bytes = EmptyJpeg2000Codestream(c.side, c.side, c.components, c.levels);
        ASSERT_LT(bytes.size(), 300);
        const QString output = root.path() + "/out.png";
        QFile::remove(output);
        const Outcome o = RunLimited(root.writeFile("claims.j2k", bytes), output);
        if (c.shownSide == 0) {
            EXPECT_EQ(o.exitCode, kLoadError);
            continue;
        }
        ASSERT_EQ(o.exitCode, 0);
        const QImage shown(output);
        EXPECT_EQ(shown.size(), QSize(c.shownSide, c.shownSide));
        EXPECT_TRUE(Near(shown.pixelColor(c.shownSide / 2, c.shownSide / 3), QColor(128, 128, 128), 2));
    }
}

TEST(NorvaneHostile, LyingPsdHeadersAreRefusedOrShownWithinTheLimits) {
    TempRoot root;
    const QByteArray psd = Fixture(root, "psd");
    ASSERT_EQ(psd.left(4), QByteArray("8BPS"));
    Outcome o = RunLimited(root.writeFile("huge.psd", WithPsdSize(psd, 16000, 16000)), root.path() + "/out.png");
    EXPECT_EQ(o.exitCode, kLoadError);
    // Header: signature, version, 6 reserved bytes, channels (2), height (4), width (4).
    QByteArray channels = psd;
    channels[12] = 0;
    channels[13] = 56;  // the most the format allows, far more than the file holds
    o = RunLimited(root.writeFile("channels.psd", channels), root.path() + "/out.png");
    EXPECT_TRUE(o.exitCode == 0 || o.exitCode == kLoadError) << o.exitCode;
}

// Files named like pictures of the component's formats that hold something else entirely.
TEST(NorvaneHostile, OtherContentUnderAPictureNameIsTheLoadError) {
    TempRoot root;
    const QByteArray program = ReadFile(QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool")).left(64 * 1024);
    ASSERT_EQ(program.left(4), QByteArray("\x7F" "ELF"));
    QByteArray noise(256 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    const struct {
        const char* what;
        QByteArray bytes;
    } contents[] = {
        {"text", "A note to self, saved under the wrong name.\n"},
        {"html", "<!DOCTYPE html><html><body><img src=\"photo.heic\"></body></html>"},
        {"pdf", "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
        {"zip", QByteArray("PK\x03\x04\x14\0\0\0\0\0", 10) + QByteArray(100, '\0')},
        // A video: an ISO media file whose brands name no still picture.
        {"mp4", QByteArray("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2\0\0\0\x08mdat", 32)},
        {"program", program},
        {"zeros", QByteArray(1 << 20, '\0')},
        {"noise", noise},
    };
    for (const char* ext : {"heic", "avif", "jxl", "jp2", "dng", "cr2", "nef", "psd", "exr", "tga"})
        for (const auto& c : contents) {
            SCOPED_TRACE(testing::Message() << c.what << " as ." << ext);
            const QString input = root.writeFile(QStringLiteral("other.") + ext, c.bytes);
            EXPECT_EQ(RunLimited(input, root.path() + "/out.png").exitCode, kLoadError);
        }
}

TEST(NorvaneHostile, PreviewLengthPastTheEndFallsBackToTheRawData) {
    TempRoot root;
    DngContent content;
    content.raw = FourQuarters();
    content.preview = FourQuarters(Qt::yellow);
    content.previewPastEnd = true;
    const QString output = root.path() + "/out.png";
    const Outcome o = RunLimited(root.writeFile("past_end.dng", MakeDng(content)), output);
    ASSERT_EQ(o.exitCode, 0);
    const QImage shown(output);
    ASSERT_EQ(shown.size(), QSize(64, 48));
    // The developed sensor data: blue at the top right, not the preview's yellow.
    EXPECT_TRUE(Near(QuartersOf(shown).topRight, QColor(0, 0, 255)));
}

}  // namespace
