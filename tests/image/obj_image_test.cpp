/*
 * Pins down how FCObjImage stores, shares, converts and draws pixels. A positive height stores the
 * bottom row first and a negative one the top row first, while GetBits counts rows from the top in
 * both cases, so many tests repeat the same check for both signs. Helpers fill, compare and check
 * images through that upright view. Later groups bring pixels in from bitmap sources and QImage,
 * then paint onto a small canvas and read back single pixels. Failed calls are tested on images
 * that already hold pixels where the clearing matters.
 */
#include <gtest/gtest.h>

#include "image/image_effect.h"
#include "image/obj_image.h"
#include "platform/imaging/memory_bitmap.h"

#include <QPainter>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a distinct B,G,R(,A) value into every pixel: byte i of pixel (x, y) = 40*y + 10*x + i + 1.
void FillPattern(FCObjImage& image) {
    // Assumes whole bytes per pixel. The + 1 keeps small patterns free of zero bytes, so they
    // cannot be mistaken for freshly allocated memory.
    const int bytes = image.ColorBits() / 8;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            for (int i = 0; i < bytes; ++i) image.GetBits(x, y)[i] = std::uint8_t(40 * y + 10 * x + i + 1);
}

bool SamePixels(const FCObjImage& a, const FCObjImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.ColorBits() != b.ColorBits()) return false;
    // Padding is left out, because only the bytes of real pixels have to match. Rows are compared
    // from the top, so images with opposite storage orders can be equal; a caller that cares about
    // the order must check it separately.
    const std::size_t rowBytes = std::size_t(a.Width()) * std::size_t(a.ColorBits() / 8);
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.GetBits(y), b.GetBits(y), rowBytes) != 0) return false;
    return true;
}

// The full empty state: sizes, signed height, pointers and view must all be reset together, or a
// caller could still reach old pixels through one of them.
void ExpectEmpty(const FCObjImage& image) {
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.ColorBits(), 0);
    EXPECT_EQ(image.RequestedHeight(), 0);
    EXPECT_EQ(image.GetMemStart(), nullptr);
    EXPECT_EQ(image.GetBits(0), nullptr);
    EXPECT_TRUE(image.GetQImage().isNull());
}

}  // namespace

TEST(ObjImage, OnePixelTopDownImageStartsAtBits) {
    FCObjImage image;
    // A single row lies at the start of memory in either order, so here only the signed height and
    // IsBottomUp tell the orders apart.
    ASSERT_TRUE(image.Allocate(1, -1, 32));
    EXPECT_EQ(image.GetPitch(), 4u);
    EXPECT_EQ(image.GetBits(0), image.GetMemStart());
    EXPECT_FALSE(image.IsBottomUp());
    EXPECT_EQ(image.RequestedHeight(), -1);
    EXPECT_EQ(image.Height(), 1);
}

TEST(ObjImage, RowTableFollowsTheStorageOrder) {
    FCObjImage bottomUp;
    ASSERT_TRUE(bottomUp.Allocate(3, 2, 24));
    EXPECT_EQ(bottomUp.GetPitch(), 12u) << "9 bytes rounded up to 12";
    EXPECT_EQ(bottomUp.GetBits(0), bottomUp.GetMemStart() + 12) << "top row is stored last";
    EXPECT_EQ(bottomUp.GetBits(1), bottomUp.GetMemStart());
    EXPECT_EQ(bottomUp.Height(), 2);
    EXPECT_EQ(bottomUp.RequestedHeight(), 2);

    FCObjImage topDown;
    ASSERT_TRUE(topDown.Allocate(3, -2, 24));
    EXPECT_EQ(topDown.GetBits(0), topDown.GetMemStart());
    EXPECT_EQ(topDown.GetBits(1), topDown.GetMemStart() + 12);
    // Row 1 starts one pitch in, at 12, and column 2 adds 2 * 3 bytes.
    EXPECT_EQ(topDown.GetBits(2, 1), topDown.GetMemStart() + 12 + 6);
    // Column 3 is one past the last, and the two-argument GetBits answers null instead of pointing
    // into the padding.
    EXPECT_EQ(topDown.GetBits(3, 0), nullptr);
}

TEST(ObjImage, PitchIsFourByteAligned) {
    struct Case { int width, bpp; std::size_t pitch; } cases[] = {
        {1, 8, 4}, {4, 8, 4}, {5, 8, 8}, {1, 24, 4}, {4, 24, 12}, {5, 24, 16}, {7, 32, 28},
    };
    // Five pixels at 24 bpp take 15 bytes and round up to 16; seven at 32 bpp take 28 and need no
    // padding. The QImage view must use the same stride, or its rows would drift against the row
    // table.
    for (const auto& c : cases) {
        FCObjImage image;
        ASSERT_TRUE(image.Allocate(c.width, -2, c.bpp));
        EXPECT_EQ(image.GetPitch(), c.pitch) << c.width << "x" << c.bpp;
        EXPECT_EQ(std::size_t(image.GetQImage().bytesPerLine()), c.pitch);
    }
}

TEST(ObjImage, BadArgumentsLeaveTheImageEmpty) {
    struct Case { int width, height, bpp; } cases[] = {
        {4, 4, 16}, {4, 4, 1}, {4, 4, 0}, {0, 4, 32}, {-3, 4, 32}, {4, 0, 32},
        {4, INT_MIN, 32},          // no absolute value in 32 bits
        {100000, -100000, 32},     // 40 GB
        {INT_MAX, 1, 32},          // pitch alone beyond the limit
    };
    for (const auto& c : cases) {
        FCObjImage image;
        // Starts from a valid image, so the checks below prove that a failed Allocate discards the
        // old pixels rather than keeping them. A negative width is refused although a negative
        // height is meaningful.
        ASSERT_TRUE(image.Allocate(2, 2, 32));
        EXPECT_FALSE(image.Allocate(c.width, c.height, c.bpp)) << c.width << "," << c.height << "," << c.bpp;
        ExpectEmpty(image);
    }
}

TEST(ObjImage, PixelsStartZeroedAndTheViewSharesThem) {
    struct Case { int bpp; QImage::Format format; } cases[] = {
        {8, QImage::Format_Indexed8}, {24, QImage::Format_BGR888}, {32, QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto& c : cases) {
        FCObjImage image;
        ASSERT_TRUE(image.Allocate(5, -3, c.bpp));
        // The count runs over the pitch, so padding must be zero too: at 24 bpp that is 16 * 3 =
        // 48 bytes, not 45.
        for (std::size_t i = 0; i < image.GetPitch() * 3; ++i) ASSERT_EQ(image.GetMemStart()[i], 0);
        // Held as a const reference and read with constBits, which never detaches, so the address
        // compared is that of the shared memory.
        const QImage& view = image.GetQImage();
        EXPECT_EQ(view.format(), c.format);
        EXPECT_EQ(view.constBits(), image.GetMemStart()) << "the view must not copy";
        EXPECT_EQ(view.width(), 5);
        EXPECT_EQ(view.height(), 3);
        // The image is top-down, so row 0 is also the first stored row and the write must appear
        // at byte 0 of the view.
        image.GetBits(0)[0] = 0x7F;
        EXPECT_EQ(image.GetQImage().constBits()[0], 0x7F);
    }
}

TEST(ObjImage, CopyKeepsRowOrderPixelsAndPosition) {
    for (int requested : {-3, 3}) {
        FCObjImage source;
        ASSERT_TRUE(source.Allocate(2, requested, 24));
        FillPattern(source);
        // The position is not part of the pixels, so it needs its own check after copying.
        source.SetGraphObjPos(7, -2);

        FCObjImage copy;
        copy.CopyFrom(source);
        EXPECT_EQ(copy.RequestedHeight(), requested);
        EXPECT_EQ(copy.IsBottomUp(), source.IsBottomUp());
        // Equal pixels at a different address show a deep copy.
        EXPECT_NE(copy.GetMemStart(), source.GetMemStart());
        EXPECT_TRUE(SamePixels(copy, source));
        EXPECT_EQ(copy.GetGraphObjPosX(), 7);
        EXPECT_EQ(copy.GetGraphObjPosY(), -2);

        // Only pixels and signed height are checked for the constructor, not the position.
        FCObjImage byConstructor(source);
        EXPECT_TRUE(SamePixels(byConstructor, source));
        EXPECT_EQ(byConstructor.RequestedHeight(), requested);
    }
}

TEST(ObjImage, CopyOfAnEmptyImageClearsAndCopyOfItselfKeeps) {
    FCObjImage target;
    ASSERT_TRUE(target.Allocate(4, 4, 32));
    target.CopyFrom(FCObjImage());
    ExpectEmpty(target);

    ASSERT_TRUE(target.Allocate(2, -2, 32));
    FillPattern(target);
    std::uint8_t* bits = target.GetMemStart();
    // A copy that released its target first would lose the pixels it is about to read. The
    // unchanged pointer shows that nothing was reallocated.
    target.CopyFrom(target);
    EXPECT_EQ(target.GetMemStart(), bits);
    EXPECT_EQ(target.GetBits(1, 1)[0], 40 + 10 + 1);
}

TEST(ObjImage, MoveHandsOverThePixels) {
    FCObjImage source;
    ASSERT_TRUE(source.Allocate(2, -2, 32));
    // Saved before the move, because the source gives up its pointer.
    std::uint8_t* bits = source.GetMemStart();
    FCObjImage moved(std::move(source));
    EXPECT_EQ(moved.GetMemStart(), bits);
    EXPECT_EQ(moved.GetQImage().constBits(), bits);
    // Reading a moved-from object is deliberate: the source is expected to end up empty, not
    // merely unspecified.
    ExpectEmpty(source);
}

TEST(ObjImage, AttachedViewUsesForeignPixelsAndDetachLeavesThem) {
    // 3x2 at 24 bpp, bottom-up: the top row is the second stored row.
    std::vector<std::uint8_t> memory(24, 0);
    memory[12] = 1; memory[13] = 2; memory[14] = 3;   // top row, column 0
    memory[18] = 7; memory[19] = 8; memory[20] = 9;   // top row, column 2
    FCObjImage view;
    // The row size is 9 bytes padded to 12, so the two rows fill the 24 bytes exactly.
    ASSERT_TRUE(view.AttachPixels(3, 2, 24, memory.data()));
    EXPECT_TRUE(view.IsAttached());
    EXPECT_EQ(view.GetBits(0), memory.data() + 12);
    EXPECT_TRUE(view.GetQImage().isNull()) << "a view of foreign memory is not drawable";

    FCEffectMirror mirror;
    // Effects need only the row table, so they work on foreign memory even though there is no
    // QImage view. Columns 0 and 2 swap: bytes 12 to 14 become 7, 8, 9 and bytes 18 to 20 become
    // 1, 2, 3.
    view.RunEffect(mirror);
    EXPECT_EQ(memory[12], 7);
    EXPECT_EQ(memory[20], 3);

    view.DetachPixels();
    ExpectEmpty(view);
    EXPECT_EQ(memory[18], 1) << "detaching must not touch the pixels";

    // Null memory and an unsupported depth are both refused, and the image stays empty.
    EXPECT_FALSE(view.AttachPixels(3, 2, 24, nullptr));
    EXPECT_FALSE(view.AttachPixels(3, 2, 16, memory.data()));
    ExpectEmpty(view);
}

TEST(ObjImage, UprightExportOfEitherStorageOrder) {
    for (int requested : {-2, 2}) {
        FCObjImage image;
        ASSERT_TRUE(image.Allocate(1, requested, 32));
        // Bytes are in B, G, R, A order. The length is given explicitly because the literal starts
        // with a zero byte, where a string function would stop.
        std::memcpy(image.GetBits(0), "\x00\x00\xFF\xFF", 4);  // top: red
        std::memcpy(image.GetBits(1), "\xFF\x00\x00\xFF", 4);  // bottom: blue
        // With height 2 the red row is stored second, so the export has to reorder rows; with -2
        // the order already fits. Both must give red on top.
        const QImage upright = image.ToQImage();
        ASSERT_FALSE(upright.isNull());
        EXPECT_EQ(upright.pixel(0, 0), qRgb(255, 0, 0)) << requested;
        EXPECT_EQ(upright.pixel(0, 1), qRgb(0, 0, 255)) << requested;
        // Unlike GetQImage, the export owns its pixels.
        EXPECT_NE(upright.constBits(), image.GetMemStart());
    }
}

// --- Conversions in -----------------------------------------------------------------------

namespace {
// Size and format are valid and match what the test requests, so the pixel copy is the step that
// fails.
class FailingSource : public imaging::BitmapSource {
public:
    imaging::Size GetSize() const override { return {2, 2}; }
    imaging::PixelFormat GetPixelFormat() const override { return imaging::PixelFormat::PBGRA32; }
    bool CopyPixels(const imaging::Rect*, std::size_t, std::size_t, std::uint8_t*) override { return false; }
};
}  // namespace

TEST(ObjImage, FromBitmapSourceIsTopDownWithTheSourceRows) {
    const std::uint8_t pixels[] = {
        1, 2, 3, 255,   4, 5, 6, 255,   7, 8, 9, 255,
        10, 11, 12, 128, 13, 14, 15, 128, 16, 17, 18, 128,
    };
    // The stride of 12 is 3 pixels of 4 bytes, with no padding.
    auto source = imaging::MemoryBitmap::CreateFromMemory(3, 2, imaging::PixelFormat::PBGRA32, 12, pixels);
    ASSERT_NE(source, nullptr);
    FCObjImage image;
    ASSERT_TRUE(FCObjImage::FromWicSource(source, image, imaging::PixelFormat::PBGRA32));
    EXPECT_EQ(image.RequestedHeight(), -2);
    EXPECT_EQ(image.ColorBits(), 32);
    EXPECT_EQ(std::memcmp(image.GetBits(0), pixels, 12), 0);
    EXPECT_EQ(std::memcmp(image.GetBits(1), pixels + 12, 12), 0);

    // The same target is used again, so a successful conversion must replace the earlier size and
    // depth. Five pixels of 3 bytes give 15, padded to 16.
    auto bgr = imaging::MemoryBitmap::Create(5, 1, imaging::PixelFormat::BGR24);
    ASSERT_TRUE(FCObjImage::FromWicSource(bgr, image, imaging::PixelFormat::BGR24));
    EXPECT_EQ(image.ColorBits(), 24);
    EXPECT_EQ(image.GetPitch(), 16u);
}

TEST(ObjImage, FromBitmapSourceConvertsToTheRequestedFormat) {
    const std::uint8_t bgr[] = {10, 20, 30, 40, 50, 60};
    auto source = imaging::MemoryBitmap::CreateFromMemory(2, 1, imaging::PixelFormat::BGR24, 6, bgr);
    ASSERT_NE(source, nullptr);
    FCObjImage image;
    ASSERT_TRUE(FCObjImage::FromWicSource(source, image, imaging::PixelFormat::PBGRA32));
    EXPECT_EQ(image.ColorBits(), 32);
    // The source has no alpha, so 255 is filled in; at full alpha premultiplying leaves the
    // colours as they were.
    const std::uint8_t expected[] = {10, 20, 30, 255, 40, 50, 60, 255};
    EXPECT_EQ(std::memcmp(image.GetBits(0), expected, 8), 0);
}

TEST(ObjImage, FromBitmapSourceFailures) {
    FCObjImage image;
    EXPECT_FALSE(FCObjImage::FromWicSource(nullptr, image, imaging::PixelFormat::PBGRA32));
    auto gray = imaging::MemoryBitmap::Create(2, 2, imaging::PixelFormat::Gray8);
    // Gray8 is refused as a target even though the source already has that format and no
    // conversion would be needed.
    EXPECT_FALSE(FCObjImage::FromWicSource(gray, image, imaging::PixelFormat::Gray8)) << "no 8-bit target";
    auto failing = std::make_shared<FailingSource>();
    EXPECT_FALSE(FCObjImage::FromWicSource(failing, image, imaging::PixelFormat::PBGRA32));
}

TEST(ObjImage, FromQImageIsBottomUpAndConverts) {
    // A QImage of this kind starts with undefined contents, so all four pixels are set.
    QImage source(2, 2, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(1, 0, qRgba(0, 255, 0, 128));
    source.setPixel(0, 1, qRgba(0, 0, 255, 255));
    source.setPixel(1, 1, qRgba(0, 0, 0, 0));

    FCObjImage straight;
    ASSERT_TRUE(FCObjImage::FromQImage(source, straight, QImage::Format_ARGB32));
    EXPECT_TRUE(straight.IsBottomUp());
    // Green keeps its 255 next to alpha 128, which shows that the straight format is passed
    // through unchanged.
    const std::uint8_t topRow[] = {0, 0, 255, 255, 0, 255, 0, 128};  // B,G,R,A, not premultiplied
    EXPECT_EQ(std::memcmp(straight.GetBits(0), topRow, 8), 0);
    EXPECT_EQ(straight.GetBits(0, 1)[0], 255) << "bottom-left is blue";

    FCObjImage premultiplied;
    ASSERT_TRUE(FCObjImage::FromQImage(source, premultiplied, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(premultiplied.GetBits(1, 0)[1], 128) << "green 255 at alpha 128 premultiplies to 128";

    FCObjImage bgr;
    ASSERT_TRUE(FCObjImage::FromQImage(source, bgr, QImage::Format_BGR888));
    EXPECT_EQ(bgr.ColorBits(), 24);
    // Only the opaque red pixel is compared, so the result does not depend on how alpha is dropped
    // from the others.
    const std::uint8_t bgrTop[] = {0, 0, 255};
    EXPECT_EQ(std::memcmp(bgr.GetBits(0), bgrTop, 3), 0);

    // The middle pixel is never written and has no defined value, which is why only columns 0 and
    // 2 are checked.
    QImage gray(3, 1, QImage::Format_Grayscale8);
    gray.scanLine(0)[0] = 5;
    gray.scanLine(0)[2] = 250;
    FCObjImage indices;
    ASSERT_TRUE(FCObjImage::FromQImage(gray, indices, QImage::Format_Grayscale8));
    EXPECT_EQ(indices.ColorBits(), 8);
    EXPECT_EQ(indices.GetPitch(), 4u);
    EXPECT_EQ(indices.GetBits(0)[0], 5);
    EXPECT_EQ(indices.GetBits(0)[2], 250);

    // The target still holds the 24-bit picture from above, so this also shows that an unsupported
    // format clears it.
    EXPECT_FALSE(FCObjImage::FromQImage(source, bgr, QImage::Format_RGB16));
    ExpectEmpty(bgr);
    EXPECT_FALSE(FCObjImage::FromQImage(QImage(), bgr, QImage::Format_ARGB32));
}

// --- Drawing ------------------------------------------------------------------------------

namespace {
// This fill takes the raw pixel value and the canvas is premultiplied, so translucent colours must
// be premultiplied by the caller.
QImage Canvas(int w, int h, QRgb fill) {
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(fill);
    return canvas;
}
}  // namespace

TEST(ObjImageDraw, TransparentBlackLeavesTheDestination) {
    FCObjImage image;
    ASSERT_TRUE(image.Allocate(2, -2, 32));
    QImage canvas = Canvas(4, 4, qPremultiply(qRgba(10, 200, 30, 180)));
    // A deep copy, independent of what is painted later.
    const QImage before = canvas.copy();
    {
        // The inner block ends the painter before the canvas is read; the other drawing tests do
        // the same.
        QPainter painter(&canvas);
        image.DrawTo(painter, 0, 0, 4, 4);
    }
    EXPECT_EQ(canvas, before);
}

TEST(ObjImageDraw, ThirtyTwoBitBlendsAsPremultiplied) {
    FCObjImage image;
    ASSERT_TRUE(image.Allocate(1, -1, 32));
    // Blending adds the stored red to what is left of the canvas: 128 + 0 for red, and 200 * 127 /
    // 255 = 99 for blue. Treated as straight alpha, red would be scaled again to about 64.
    std::memcpy(image.GetBits(0), "\x00\x00\x80\x80", 4);  // red at half alpha, premultiplied
    QImage canvas = Canvas(1, 1, qRgb(0, 0, 200));
    {
        QPainter painter(&canvas);
        image.DrawTo(painter, 0, 0, 1, 1);
    }
    const QRgb out = canvas.pixel(0, 0);
    EXPECT_NEAR(qRed(out), 128, 1);
    EXPECT_NEAR(qBlue(out), 200 * 127 / 255, 1);
    EXPECT_EQ(qAlpha(out), 255);
}

TEST(ObjImageDraw, EightAndTwentyFourBitAreCopiedOpaquely) {
    for (int bpp : {8, 24}) {
        FCObjImage image;
        ASSERT_TRUE(image.Allocate(2, 2, bpp));  // all zero: black (8 bpp: index 0 of a zero palette)
        QImage canvas = Canvas(4, 4, qPremultiply(qRgba(200, 100, 50, 60)));
        {
            QPainter painter(&canvas);
            painter.setOpacity(0.3);  // a copy ignores whatever the painter was set to
            image.DrawTo(painter, 1, 1, 3, 3);
        }
        // qRgb carries alpha 255, so this also checks that the translucent canvas has become fully
        // opaque here.
        EXPECT_EQ(canvas.pixel(1, 1), qRgb(0, 0, 0)) << bpp;
        EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 0)) << bpp;
        EXPECT_EQ(canvas.pixel(0, 0), qPremultiply(qRgba(200, 100, 50, 60))) << "outside the rectangle";
    }
}

TEST(ObjImageDraw, StretchedPartsKeepTheirOrientation) {
    // 2x2: top row red, green; bottom row blue, white. Both storage orders must draw alike.
    const QRgb colours[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}};
    for (int bpp : {24, 32}) {
        for (int requested : {-2, 2}) {
            FCObjImage image;
            ASSERT_TRUE(image.Allocate(2, requested, bpp));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    // Written through GetBits, so the same picture is stored in either row order.
                    std::uint8_t* p = image.GetBits(x, y);
                    p[0] = std::uint8_t(qBlue(colours[y][x]));
                    p[1] = std::uint8_t(qGreen(colours[y][x]));
                    p[2] = std::uint8_t(qRed(colours[y][x]));
                    // Without full alpha the 32-bit picture would blend with the canvas and not
                    // match the plain colours.
                    if (bpp == 32) p[3] = 255;
                }

            QImage whole = Canvas(4, 4, qRgb(9, 9, 9));
            QImage part = Canvas(3, 3, qRgb(9, 9, 9));
            {
                QPainter painter(&whole);
                image.DrawTo(painter, 0, 0, 4, 4);
                QPainter partPainter(&part);
                // The source rectangle counts from the top, so y = 1 is the bottom row. With
                // height 2 that row is stored first, and a rectangle applied to memory order would
                // pick red and green.
                const QRect bottomRow(0, 1, 2, 1);
                image.DrawTo(partPainter, 0, 0, 3, 3, &bottomRow);
            }
            const std::string where = std::to_string(bpp) + " bpp, height " + std::to_string(requested);
            // Each source pixel covers a 2x2 block of the 4x4 canvas, so (3, 1) falls in the top
            // right one and (1, 3) in the bottom left one.
            EXPECT_EQ(whole.pixel(0, 0), colours[0][0]) << where;
            EXPECT_EQ(whole.pixel(3, 1), colours[0][1]) << where;
            EXPECT_EQ(whole.pixel(1, 3), colours[1][0]) << where;
            EXPECT_EQ(whole.pixel(3, 3), colours[1][1]) << where;
            // Two pixels stretched over three columns leave the middle one open to rounding, so
            // corners are checked.
            EXPECT_EQ(part.pixel(0, 0), colours[1][0]) << where;
            EXPECT_EQ(part.pixel(2, 2), colours[1][1]) << where;
        }
    }
}

TEST(ObjImageDraw, NothingIsDrawnWithoutADrawableImage) {
    QImage canvas = Canvas(2, 2, qRgb(1, 2, 3));
    const QImage before = canvas.copy();
    // Opaque white differs from the canvas colour, so any drawing from the attached memory would
    // show.
    std::vector<std::uint8_t> memory(16, 0xFF);
    FCObjImage empty, attached;
    ASSERT_TRUE(attached.AttachPixels(2, -2, 32, memory.data()));
    {
        QPainter painter(&canvas);
        empty.DrawTo(painter, 0, 0, 2, 2);
        attached.DrawTo(painter, 0, 0, 2, 2);
    }
    attached.DetachPixels();
    EXPECT_EQ(canvas, before);
}
