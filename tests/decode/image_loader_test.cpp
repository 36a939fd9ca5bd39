/*
 * Tests the way from a picture file to a finished frame: choosing a decoder, applying the EXIF
 * orientation, scaling, colour management and composing over the canvas. Most pictures are
 * generated with a different colour in each quadrant, so the colour at a corner tells how the
 * result was turned. The loader keeps its source as stored and applies the orientation when a
 * size, a full bitmap or a render is requested, so tests look at both the source and the output.
 * Later tests cover files with several frames, cached thumbnails, the process-wide effect hook,
 * and a byte-exact comparison of a render with the same steps done by hand.
 */
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "decode/tiff_pages_writer.h"
#include "decode/image_loader.h"
#include "image/obj_image.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler.h"
#include "support/temp_root.h"
#include "support/gui_app.h"
#include "view_render/animation_webp_writer.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>

using imaging::Size;

namespace {

// Four flat quadrants (red, green, blue, white from top-left clockwise), so any turn or mirror
// is visible at the corners even after JPEG compression and scaling.
QImage Quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            QColor c = !bottom ? (right ? QColor(0, 255, 0) : QColor(255, 0, 0))
                               : (right ? QColor(0, 0, 255) : QColor(255, 255, 255));
            img.setPixelColor(x, y, c);
        }
    return img;
}

enum Corner { kRed, kGreen, kBlue, kWhite, kUnclear };

// Accepts a colour only with its strong channels above 200 and its weak ones below 60. The wide
// gap absorbs JPEG noise, while a blend of two quadrants such as (255, 128, 0) comes out as
// unclear and fails the comparison.
Corner Classify(int r, int g, int b) {
    if (r > 200 && g > 200 && b > 200) return kWhite;
    if (r > 200 && g < 60 && b < 60) return kRed;
    if (g > 200 && r < 60 && b < 60) return kGreen;
    if (b > 200 && r < 60 && g < 60) return kBlue;
    return kUnclear;
}

// Colour near a corner of a BGRA bitmap: (0,0) top-left, (1,0) top-right, (0,1) bottom-left...
Corner CornerOf(const imaging::MemoryBitmap& bmp, int cx, int cy) {
    const Size s = bmp.GetSize();
    // Samples one pixel in from the edges: for a width of 80 that is column 1 or 78.
    const int x = cx ? s.width - 2 : 1, y = cy ? s.height - 2 : 1;
    const std::uint8_t* p = bmp.Row(y) + x * 4;
    // Bytes lie in the order blue, green, red, so they are passed on in reverse.
    return Classify(p[2], p[1], p[0]);
}

Corner CornerOf(const FCObjImage& img, int cx, int cy) {
    const int x = cx ? img.Width() - 2 : 1, y = cy ? img.Height() - 2 : 1;
    const std::uint8_t* p = img.GetBits(x, y);
    return Classify(p[2], p[1], p[0]);
}

class ImageLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureGuiApplication();
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = root.path() + "/" + name;
        EXPECT_TRUE(fixture::WriteFile(path, bytes));
        return path;
    }
    QString JpegWithOrientation(const QString& name, int w, int h, int orientation) {
        const QString path = Write(name, fixture::Encode(Quadrants(w, h), "JPG", 95));
        // Zero leaves the file without the tag, which the loader must treat as upright.
        if (orientation) fixture::EditExif(path, [&](Exiv2::ExifData& e) {
            fixture::SetShort(e, "Exif.Image.Orientation", orientation);
        });
        return path;
    }
    TempRoot root;
};

TEST(Orientation, ValuesMapToTransformsAndTurnInTheirCycles) {
    // Indexed by orientation value. The low bits hold the quarter turns clockwise and 8 or 16 adds
    // a mirror: value 6 is one turn (1), 8 is three turns (3), 2 mirrors left to right (8), and 5
    // combines an upside-down mirror with one turn (16 + 1 = 17). The values 0 and 9 lie outside
    // 1-8 and give no transform.
    const int transforms[] = {0, 0, 8, 2, 16, 17, 1, 9, 3, 0};
    for (int v = 0; v <= 9; ++v) EXPECT_EQ(decode::TransformOfOrientation(v), transforms[v]) << v;

    // An unset orientation turns like 1, so one step clockwise gives 6 and one step back gives 8.
    EXPECT_EQ(decode::RotateOrientationValue(0, true), 6);
    EXPECT_EQ(decode::RotateOrientationValue(0, false), 8);
    // Values outside 1-8 are clamped into the range first.
    EXPECT_EQ(decode::RotateOrientationValue(12, true), 1);
    // 9 is clamped to 8 and steps back to 3, while -4 is clamped to 1 and steps on to 6.
    EXPECT_EQ(decode::RotateOrientationValue(9, false), 3);
    EXPECT_EQ(decode::RotateOrientationValue(-4, true), 6);
    // Walks each value through four quarter turns in both directions. Clockwise, the upright
    // values run 1, 6, 3, 8 and return to 1; the mirrored values 2, 4, 5 and 7 form the other
    // cycle.
    for (int start = 1; start <= 8; ++start) {
        int cw = start, ccw = start;
        for (int i = 0; i < 4; ++i) {
            const int next = decode::RotateOrientationValue(cw, true);
            EXPECT_EQ(decode::RotateOrientationValue(next, false), cw) << "counter-clockwise undoes clockwise";
            // A quarter turn keeps the mirror state: both values in the same cycle.
            const bool mirrored = cw == 2 || cw == 4 || cw == 5 || cw == 7;
            const bool nextMirrored = next == 2 || next == 4 || next == 5 || next == 7;
            EXPECT_EQ(mirrored, nextMirrored) << cw;
            cw = next;
            ccw = decode::RotateOrientationValue(ccw, false);
        }
        EXPECT_EQ(cw, start);
        EXPECT_EQ(ccw, start);
    }
}

TEST_F(ImageLoaderTest, OrientationSixShowsTurnedSizeAndRotatingChangesOnlyTheValue) {
    const QString path = JpegWithOrientation("six.jpg", 80, 60, 6);
    CWICImageLoader loader(path);
    ASSERT_NE(loader.source(), nullptr);
    EXPECT_EQ(loader.metadata().orientation, 6);
    EXPECT_EQ(loader.GetTransform(), imaging::kTransformRotate90);
    EXPECT_EQ(loader.GetDisplaySize(), (Size{60, 80}));
    // The source keeps its stored size; only the displayed size swaps width and height.
    EXPECT_EQ(loader.source()->GetSize(), (Size{80, 60}));

    // Clockwise from 6 gives 3, a half turn, so the display is 80 x 60 again. Two steps back then
    // pass through 6 and end upright at 1.
    EXPECT_EQ(loader.RotateOrientation(true), 3);
    EXPECT_EQ(loader.GetDisplaySize(), (Size{80, 60}));
    EXPECT_EQ(loader.RotateOrientation(false), 6);
    EXPECT_EQ(loader.RotateOrientation(false), 1);
    EXPECT_EQ(loader.GetDisplaySize(), (Size{80, 60}));
}

TEST_F(ImageLoaderTest, FullBitmapIsTurnedUprightForEveryOrientation) {
    // Where the stored top-left (red) quadrant ends up for each orientation value.
    struct Case { int orientation; int redX, redY; Size size; } cases[] = {
        {1, 0, 0, {40, 30}}, {2, 1, 0, {40, 30}}, {3, 1, 1, {40, 30}}, {4, 0, 1, {40, 30}},
        {5, 0, 0, {30, 40}}, {6, 1, 0, {30, 40}}, {7, 1, 1, {30, 40}}, {8, 0, 1, {30, 40}},
    };
    for (const Case& c : cases) {
        CWICImageLoader loader(JpegWithOrientation(QString("o%1.jpg").arg(c.orientation), 40, 30, c.orientation));
        const imaging::MemoryBitmapPtr full = loader.GetFullBitmap(false);
        ASSERT_NE(full, nullptr) << c.orientation;
        EXPECT_EQ(full->GetSize(), c.size) << c.orientation;
        EXPECT_EQ(full->GetPixelFormat(), imaging::PixelFormat::BGRA32);
        // Size and red corner together tell all eight values apart: 1 to 4 use the four corners at
        // 40 x 30, and 5 to 8 use them at 30 x 40.
        EXPECT_EQ(CornerOf(*full, c.redX, c.redY), kRed) << c.orientation;
    }
}

TEST_F(ImageLoaderTest, RenderScalesTheStoredFrameThenTurnsItOverTheCanvas) {
    CWICImageLoader loader(JpegWithOrientation("render.jpg", 400, 300, 6));
    FCObjImage frame;
    // The requested size is meant as displayed. The stored 400 x 300 frame is therefore scaled to
    // 40 x 30 first and becomes 30 x 40 by the turn.
    ASSERT_TRUE(loader.RenderToBitmap(30, 40, frame));
    EXPECT_EQ(frame.Width(), 30);
    EXPECT_EQ(frame.Height(), 40);
    EXPECT_EQ(CornerOf(frame, 1, 0), kRed) << "stored top-left turns to the top-right";
    // In a clockwise turn the stored bottom-left moves to the top-left and the stored top-right to
    // the bottom-right. Together with red this rules out a mirrored result.
    EXPECT_EQ(CornerOf(frame, 0, 0), kWhite);
    EXPECT_EQ(CornerOf(frame, 1, 1), kGreen);

    // The scaled-for-saving source has the same geometry.
    QByteArray profile("x");
    const imaging::BitmapSourcePtr scaled = loader.CreateScaledSource(30, 40, &profile);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetSize(), (Size{30, 40}));
    EXPECT_TRUE(profile.isEmpty()) << "no embedded profile";
}

TEST_F(ImageLoaderTest, TransparentPixelsAreComposedOverTheCanvasColour) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int x = 0; x < 8; ++x) img.setPixelColor(x, 0, QColor(255, 0, 0, 255));
    for (int x = 0; x < 8; ++x) img.setPixelColor(x, 1, QColor(255, 0, 0, 128));
    CWICImageLoaderPtr loader = decode::OpenDecodedPicture(Write("alpha.png", fixture::Encode(img, "PNG")));
    ASSERT_NE(loader, nullptr);
    FCObjImage frame;
    // Rendered at its own size, so scaling cannot mix the opaque, half-transparent and clear rows.
    ASSERT_TRUE(loader->RenderToBitmap(8, 8, frame));
    const std::uint8_t* opaque = frame.GetBits(3, 0);
    const std::uint8_t* half = frame.GetBits(3, 1);
    const std::uint8_t* clear = frame.GetBits(3, 5);
    EXPECT_EQ(opaque[2], 255);
    EXPECT_EQ(opaque[0], 0);
    // Default canvas 39,39,39: half red over it.
    EXPECT_NEAR(half[2], 128 + 39 * 127 / 255, 2);
    // The canvas shows through with weight 127/255, which gives 19 for blue and 128 + 19 = 147 for
    // red. A tolerance of 2 allows for rounding when colours are premultiplied.
    EXPECT_NEAR(half[0], 39 * 127 / 255, 2);
    EXPECT_EQ(clear[0], 39);
    EXPECT_EQ(clear[1], 39);
    EXPECT_EQ(clear[2], 39);
    for (const std::uint8_t* p : {opaque, half, clear}) EXPECT_EQ(p[3], 255);
}

TEST_F(ImageLoaderTest, RenderLeavesTheCallersFrameAloneWhenNothingCanBeProduced) {
    CWICImageLoader loader(Write("junk.jpg", QByteArray("\xFF\xD8\xFF garbage", 12)));
    FCObjImage frame;
    // A tiny marker frame: its width of 2 must still be there after the failed render, so the
    // result may be handed over only on success.
    ASSERT_TRUE(frame.Allocate(2, -2, 32));
    EXPECT_FALSE(loader.RenderToBitmap(10, 10, frame));
    EXPECT_EQ(frame.Width(), 2);
    EXPECT_EQ(loader.GetDisplaySize(), (Size{0, 0}));
    EXPECT_EQ(loader.GetFullBitmap(true), nullptr);
}

TEST_F(ImageLoaderTest, QtFallBackHasNoProfileNoOrientationAndItsPicturesCannotBeChangedThroughCopies) {
    // PPM: none of our own decoders reads it, Qt does.
    const QString path = Write("fallback.ppm", fixture::Encode(Quadrants(12, 8), "PPM"));
    CWICImageLoaderPtr loader = decode::OpenDecodedPicture(path);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->decoder(), nullptr);
    EXPECT_TRUE(loader->color_context().isEmpty());
    EXPECT_EQ(loader->metadata().orientation, 0);
    EXPECT_EQ(loader->metadata().dpi_x, 0);
    EXPECT_EQ(loader->GetDisplaySize(), (Size{12, 8}));

    imaging::MemoryBitmapPtr first = loader->GetFullBitmap(false);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), loader->source().get()) << "a copy of our own, not the shared picture";
    // Blanks all eight rows of the copy. If it shared memory with the decoded picture, the next
    // copy would be black as well.
    std::fill(first->Data(), first->Data() + first->Stride() * 8, std::uint8_t(0));
    const imaging::MemoryBitmapPtr second = loader->GetFullBitmap(false);
    EXPECT_EQ(CornerOf(*second, 0, 0), kRed) << "changing a copy changed the decoded picture";

    // The orientation was 0, so this step makes it 6: the copy turns to 8 x 12 and red moves to
    // the top-right.
    loader->RotateOrientation(true);
    const imaging::MemoryBitmapPtr turned = loader->GetFullBitmap(false);
    EXPECT_EQ(turned->GetSize(), (Size{8, 12}));
    EXPECT_EQ(CornerOf(*turned, 1, 0), kRed);
    EXPECT_EQ(loader->source()->GetSize(), (Size{12, 8})) << "rotation never touches the stored pixels";
    // The fallback keeps its picture as a bitmap in memory, so the stored pixels can be read
    // directly to confirm that they were not turned.
    auto shared = std::dynamic_pointer_cast<imaging::MemoryBitmap>(loader->source());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(CornerOf(*shared, 0, 0), kRed);

    // After the turn 8 x 12 is the displayed size, so no scaling is needed, but the caller must
    // still get an object other than the shared picture.
    const imaging::BitmapSourcePtr sameSize = loader->CreateScaledSource(8, 12, nullptr);
    EXPECT_NE(sameSize.get(), loader->source().get());
}

TEST_F(ImageLoaderTest, FilesNoDecoderAcceptsGiveNull) {
    EXPECT_EQ(decode::OpenDecodedPicture(Write("text.jpg", "just some text")), nullptr);
    EXPECT_EQ(decode::OpenDecodedPicture(Write("empty.png", "")), nullptr);
    EXPECT_EQ(decode::OpenDecodedPicture(root.path() + "/missing.jpg"), nullptr);
    // A folder with a picture's name exists on disk but cannot be read as a file, so it has to end
    // in null like the missing one.
    QDir(root.path()).mkdir("folder.jpg");
    EXPECT_EQ(decode::OpenDecodedPicture(root.path() + "/folder.jpg"), nullptr);
}

// Goes through the links in /proc/self/fd, which name the files this process has open, so it works
// on Linux only. The path is made canonical first because those links hold resolved paths; a
// temporary folder reached through a symbolic link would otherwise never match.
bool FileIsOpen(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target) return true;
    return false;
}

TEST_F(ImageLoaderTest, CloseFileReleasesTheFileAndRenewsTheRecord) {
    const QString path = JpegWithOrientation("close.jpg", 16, 16, 8);
    CWICImageLoader loader(path);
    ASSERT_NE(loader.source(), nullptr);
    ASSERT_EQ(loader.metadata().orientation, 8);
    // Without this premise the check after closing would also pass for a decoder that never held
    // the file.
    ASSERT_TRUE(FileIsOpen(path)) << "the decoder keeps its file open until closed";
    loader.CloseFile();
    EXPECT_FALSE(FileIsOpen(path));
    EXPECT_EQ(loader.source(), nullptr);
    EXPECT_EQ(loader.metadata().orientation, 0);
    EXPECT_EQ(loader.GetDisplaySize(), (Size{0, 0}));
}

TEST_F(ImageLoaderTest, ScalingToTheOwnSizeReturnsTheSameSource) {
    CWICImageLoader loader(JpegWithOrientation("same.jpg", 20, 10, 0));
    ASSERT_NE(loader.source(), nullptr);
    // Compares pointers: a request for the present size must return the source itself and not put
    // a scaler around it.
    EXPECT_EQ(imaging::ScaleSource(loader.source(), 20, 10, imaging::InterpolationMode::Fant), loader.source());
}

}  // namespace

namespace {

// Low byte first, as both ICO and GIF store their numbers: 0x0102 becomes 02 01.
QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }
QByteArray Le32(quint32 v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// An icon file whose entries are PNG pictures of the given widths and colours.
QByteArray Icon(const std::vector<std::pair<int, QColor>>& frames) {
    QByteArray dir = Le16(0) + Le16(1) + Le16(int(frames.size()));
    QByteArray data;
    // Picture data starts after the 6-byte header and one 16-byte entry per frame. With four
    // frames the first picture is at 6 + 64 = 70.
    quint32 offset = 6 + 16 * quint32(frames.size());
    for (const auto& [width, colour] : frames) {
        QImage img(width, width, QImage::Format_ARGB32);
        img.fill(colour);
        const QByteArray png = fixture::Encode(img, "PNG");
        // Width and height take one byte each, so frames must stay below 256 pixels; in an icon a
        // 0 here stands for 256.
        dir += char(width);
        dir += char(width);
        dir += QByteArray(2, '\0');
        // The last field is the picture's offset from the start of the file. It has to be computed
        // before this picture is appended, while `data` still holds only the earlier ones.
        dir += Le16(1) + Le16(32) + Le32(quint32(png.size())) + Le32(offset + quint32(data.size()));
        data += png;
    }
    return dir + data;
}

// A 1 x 1 GIF with `frames` identical frames.
QByteArray Gif(int frames) {
    QByteArray gif("GIF89a");
    gif += Le16(1) + Le16(1) + QByteArray("\x80\x00\x00", 3) + QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    // Each round adds a complete frame: a control block with the delay, an image header and its
    // compressed pixel. The header before the loop does not state a frame count, so a reader has
    // to find the frames itself.
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // 100 ms a frame
        gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        gif += QByteArray("\x02\x02\x44\x01\x00", 5);
    }
    gif += ';';
    return gif;
}

TEST_F(ImageLoaderTest, IconShowsTheFirstOfItsWidestFrames) {
    // The widest size occurs twice, red before blue, and neither comes first in the file. Taking
    // the first frame would show green, and taking the last of the widest would show blue.
    const QString path = Write("app.ico", Icon({{16, Qt::green}, {48, Qt::red}, {32, Qt::white}, {48, Qt::blue}}));
    CWICImageLoader loader(path);
    ASSERT_NE(loader.decoder(), nullptr);
    ASSERT_EQ(loader.decoder()->GetFrameCount(), 4);
    EXPECT_EQ(loader.GetDisplaySize(), (Size{48, 48}));
    const imaging::MemoryBitmapPtr full = loader.GetFullBitmap(false);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(CornerOf(*full, 0, 0), kRed);
    EXPECT_EQ(loader.metadata().dpi_x, 0) << "icons carry no metadata we read";
}

TEST_F(ImageLoaderTest, OnlyGifsWithTwoOrMoreFramesAreAnimated) {
    EXPECT_TRUE(CWICImageLoader(Write("two.gif", Gif(2))).IsAnimatedGif());
    EXPECT_FALSE(CWICImageLoader(Write("one.gif", Gif(1))).IsAnimatedGif());
    // Several frames in another container are pages, not an animation.
    EXPECT_FALSE(CWICImageLoader(Write("app.ico", Icon({{16, Qt::red}, {32, Qt::red}}))).IsAnimatedGif());
    CWICImageLoader two(Write("two.gif", Gif(2)));
    EXPECT_EQ(two.GetDisplaySize(), (Size{1, 1}));
}

TEST_F(ImageLoaderTest, GifsAndWebpsOfSeveralFramesAreAnimatedAndOnlyTiffsHavePages) {
    const std::vector<TestWebpFrame> two = {SolidWebpFrame(0, 0, 2, 2, 0xFFFF0000, 40),
                                            SolidWebpFrame(0, 0, 2, 2, 0xFF00FF00, 60)};
    const QString tiff3 = root.path() + "/three.tif", tiff1 = root.path() + "/one.tif";
    // The second page is the largest, so the 4 x 3 expected below shows that a TIFF opens on its
    // first page and not on its widest one as an icon does.
    ASSERT_TRUE(WriteTestTiffPages(tiff3, {{4, 3, 200, 0, 0}, {8, 8, 0, 200, 0}, {2, 2, 0, 0, 200}}));
    ASSERT_TRUE(WriteTestTiffPages(tiff1, {{4, 3, 200, 0, 0}}));
    struct Case {
        QString path;
        bool animated;
        bool animatedGif;
        int pages;
    };
    // For the vast case, 16000 x 12000 x 4 bytes is 768 million bytes a frame and about 1.5
    // billion for two. Its frames are only 2 x 2, so the file stays small and the limit must be
    // judged by the canvas size. The page count stays 1 for everything but a TIFF with several
    // pages, even for animations and icons.
    const Case cases[] = {
        {Write("two.gif", Gif(2)), true, true, 1},
        {Write("one.gif", Gif(1)), false, false, 1},
        {Write("two.webp", MuxWebpAnimation(2, 2, two)), true, false, 1},
        {Write("one.webp", MuxWebpAnimation(2, 2, {two[0]})), false, false, 1},
        // Two frames of 16000 x 12000 would take more than the gigabyte animations may have:
        // shown still, like any large picture.
        {Write("vast.webp", MuxWebpAnimation(16000, 12000, two)), false, false, 1},
        // Several frames in another container are sizes or pages, not an animation.
        {Write("app.ico", Icon({{16, Qt::red}, {32, Qt::red}})), false, false, 1},
        {tiff3, false, false, 3},
        {tiff1, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        CWICImageLoader loader(c.path);
        ASSERT_NE(loader.source(), nullptr);
        EXPECT_EQ(loader.IsAnimated(), c.animated);
        EXPECT_EQ(loader.IsAnimatedGif(), c.animatedGif);
        EXPECT_EQ(loader.metadata().pages, c.pages);
    }
    CWICImageLoader three(tiff3);
    EXPECT_EQ(three.GetDisplaySize(), (Size{4, 3})) << "the first page is shown";
    three.CloseFile();
    // A closed loader goes back to one page, the value of a new record, not to zero.
    EXPECT_EQ(three.metadata().pages, 1);
}

}  // namespace

namespace {

TEST_F(ImageLoaderTest, ThumbnailsAreScaledUprightAndFinishedOverTheCanvas) {
    FCObjImage frame;
    // The transform is ignored: cached thumbnails are already upright.
    ASSERT_TRUE(decode::ThumbnailToBitmap(Quadrants(80, 60), 40, 30, frame, imaging::kTransformRotate90, {}));
    EXPECT_EQ(frame.Width(), 40);
    EXPECT_EQ(frame.Height(), 30);
    // Had the quarter turn been applied, the white quadrant would be in this corner.
    EXPECT_EQ(CornerOf(frame, 0, 0), kRed);
    EXPECT_EQ(CornerOf(frame, 1, 1), kBlue);

    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Reuses the 40 x 30 frame, so a successful call also has to replace its size.
    ASSERT_TRUE(decode::ThumbnailToBitmap(clear, 4, 4, frame, 0, {}));
    const std::uint8_t* p = frame.GetBits(1, 1);
    EXPECT_EQ(p[0], 39);
    EXPECT_EQ(p[3], 255);

    EXPECT_FALSE(decode::ThumbnailToBitmap(QImage(), 4, 4, frame, 0, {}));
    EXPECT_EQ(frame.Width(), 4) << "the caller's frame is kept when there is nothing to show";
}

TEST_F(ImageLoaderTest, TheCurrentEffectIsAppliedBeforeTheCanvasIsPutBehind) {
    CWICImageLoader loader(JpegWithOrientation("effect.jpg", 16, 16, 0));
    int calls = 0;
    // Makes every pixel transparent black: only the canvas may remain.
    decode::SetApplyCurrentEffectHook([&](FCObjImage& image) {
        ++calls;
        EXPECT_EQ(image.ColorBits(), 32);
        // Clears each row by its visible width only, four bytes a pixel, and leaves any padding
        // alone.
        for (int y = 0; y < image.Height(); ++y) std::memset(image.GetBits(y), 0, std::size_t(image.Width()) * 4);
    });
    FCObjImage frame;
    const bool rendered = loader.RenderToBitmap(8, 8, frame);
    // Removed before the first assertion that can leave the test. The hook is shared by the whole
    // process and captures the local `calls`, so later tests must not find it still installed.
    decode::SetApplyCurrentEffectHook(nullptr);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(calls, 1);
    const std::uint8_t* p = frame.GetBits(4, 4);
    // An effect that ran after composing would leave 0 here, and the opaque alpha below would be
    // wiped too.
    EXPECT_EQ(p[0], 39);
    EXPECT_EQ(p[1], 39);
    EXPECT_EQ(p[2], 39);
    EXPECT_EQ(p[3], 255);
}

TEST_F(ImageLoaderTest, EmbeddedProfileIsUsedOnlyWhenColourManagementIsAsked) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(30, 200, 60));
    img.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    CWICImageLoader loader(Write("adobe.png", fixture::Encode(img, "PNG")));
    ASSERT_FALSE(loader.color_context().isEmpty());
    // Qt converts the same file to sRGB as an independent reference, so the loader is not measured
    // against its own arithmetic.
    const QColor expected = QImage(root.path() + "/adobe.png")
                                .convertedToColorSpace(QColorSpace(QColorSpace::SRgb))
                                .pixelColor(3, 3);
    const imaging::MemoryBitmapPtr managed = loader.GetFullBitmap(true);
    const imaging::MemoryBitmapPtr stored = loader.GetFullBitmap(false);
    ASSERT_TRUE(managed && stored);
    // Byte 12 is the fourth pixel of the row, column 3, the same one that was read from the
    // reference.
    const std::uint8_t* m = managed->Row(3) + 12;
    const std::uint8_t* s = stored->Row(3) + 12;
    EXPECT_EQ(s[1], 200);
    EXPECT_NEAR(m[2], expected.red(), 2);
    EXPECT_NEAR(m[1], expected.green(), 2);
    EXPECT_NEAR(m[0], expected.blue(), 2);
    // Guards the test itself: if the stored and converted colours were close, the comparisons
    // above could pass without any conversion.
    EXPECT_GT(std::abs(int(m[2]) - int(s[2])), 10) << "the profile made no difference";

    QByteArray profile;
    loader.CreateScaledSource(4, 4, &profile);
    EXPECT_EQ(profile, loader.color_context()) << "a writer gets the profile to embed";
}

}  // namespace

namespace {
// A photo-like picture: smooth fields with grain, so every filter difference shows.
QImage Grainy(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same grain on every run, so a byte-exact comparison can be
    // repeated. The multiplication is meant to wrap, which is well defined for unsigned numbers.
    std::uint32_t state = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, shifted to -8 to 7. The sum can then leave the byte
            // range, for instance at x = 0, which is why each channel is clamped.
            const int grain = int(state >> 28) - 8;
            img.setPixel(x, y, qRgb(std::clamp(x * 255 / w + grain, 0, 255), std::clamp(y * 255 / h - grain, 0, 255),
                                    std::clamp((x + y) % 256 + grain, 0, 255)));
        }
    return img;
}
}  // namespace

TEST_F(ImageLoaderTest, FittingALargeJpegAveragesItsSmallestSufficientReducedDecode) {
    // 1000 x 700 into 270 x 189: 3/8 (375 x 263) is the smallest DCT scale still covering it.
    // Whatever the decoder and scaler do inside (rows in bands, threads), the frame must be the
    // area average of that reduced decode, to the byte, turned afterwards.
    const QString path = Write("large.jpg", fixture::Encode(Grainy(1000, 700), "JPG", 90));
    // The order matters because the file is edited in place: the first round uses it without a
    // tag, the second adds orientation 6. Only metadata changes, so both rounds decode the same
    // pixels.
    for (int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        if (orientation != 1)
            fixture::EditExif(path, [&](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", orientation); });
        CWICImageLoader loader(path);
        const bool turned = orientation == 6;
        FCObjImage frame;
        // Sizes are given as displayed, so the turned picture is requested as 189 x 270 although
        // it is still reduced and scaled as 270 x 189.
        ASSERT_TRUE(loader.RenderToBitmap(turned ? 189 : 270, turned ? 270 : 189, frame));

        auto decoder = imaging::CreateDecoderFromFile(path);
        ASSERT_NE(decoder, nullptr);
        // The next smaller step, 2/8, would give 250 x 175 and not cover the target. With 3/8 the
        // height is 262.5, rounded up to 263.
        const imaging::BitmapSourcePtr reduced = decoder->GetFrame(0)->CreateReduced(270, 189);
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(reduced->GetSize(), (Size{375, 263}));
        // The reduced picture is first copied into memory as a whole, so the scaler reads finished
        // rows and the expectation does not depend on how the decoder delivers them.
        imaging::BitmapSourcePtr expected = imaging::ScaleSource(imaging::MemoryBitmap::CreateFromSource(reduced), 270,
                                                                 189, imaging::InterpolationMode::Fant);
        // JPEG pixels are opaque, so the canvas behind them cannot show and the expected picture
        // needs no composing step.
        expected = imaging::MemoryBitmap::CreateFromSource(imaging::ConvertSource(expected, imaging::PixelFormat::PBGRA32));
        ASSERT_NE(expected, nullptr);
        if (turned) expected = imaging::FlipRotateSource(expected, imaging::kTransformRotate90);
        const auto bitmap = imaging::MemoryBitmap::CreateFromSource(expected);
        // Must hold before the rows are compared, since the loop below takes its bounds from the
        // frame and reads the other bitmap with them.
        ASSERT_EQ(bitmap->GetSize(), (Size{frame.Width(), frame.Height()}));
        int wrong = 0;
        // Counts differing rows, comparing four bytes a pixel and leaving out padding, whose
        // content has no meaning.
        for (int y = 0; y < frame.Height(); ++y)
            wrong += std::memcmp(frame.GetBits(y), bitmap->Row(y), std::size_t(frame.Width()) * 4) != 0;
        EXPECT_EQ(wrong, 0) << "rows that differ";
    }
}
