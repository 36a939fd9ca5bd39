// Frames drawn below half size come out as the mean of what they cover (no shimmer of fine
// detail), and at half size or more exactly as bilinear drawing gives them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>

#include "view_render/halving_chain.h"
#include "view_render/zoom_key_frame.h"

namespace {

// One-pixel black and white squares: the detail bilinear reduction turns into stripes.
QImage Checkerboard(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    return image;
}

QImage DrawFrame(CZoomKeyFrame& frame, int w, int h) {
    QImage target(w, h, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    EXPECT_TRUE(frame.Draw(p, 0, 0, w, h));
    return target;
}

TEST(ZoomFrameDrawing, BelowHalfSizeEveryPixelIsTheMeanOfWhatItCovers) {
    for (int side : {190, 120, 97, 60, 23}) {
        CZoomKeyFrame frame(1.0f, Checkerboard(400, 400));
        const QImage shown = DrawFrame(frame, side, side);
        int worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) worst = std::max(worst, std::abs(qGray(shown.pixel(x, y)) - 128));
        EXPECT_LE(worst, 10) << "drawn at " << side << " of 400";
    }
}

TEST(ZoomFrameDrawing, AtHalfSizeOrMoreItIsPlainBilinearDrawing) {
    const QImage source = Checkerboard(400, 300);
    for (int w : {200, 280, 400, 900}) {
        CZoomKeyFrame frame(1.0f, source);
        const int h = w * 3 / 4;
        QImage plain(w, h, QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        {
            QPainter p(&plain);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRect(0, 0, w, h), source);
        }
        EXPECT_EQ(DrawFrame(frame, w, h), plain) << w;
    }
}

TEST(HalveImage, EachPixelIsTheRoundedMeanOfItsBlockAndOddEdgesRepeat) {
    // Premultiplied values as stored: 0xAARRGGBB.
    const std::uint32_t values[3][3] = {{0xFF000000u, 0xFF040404u, 0xFF102030u},
                                        {0xFF080808u, 0xFF0C0C0Cu, 0x80402010u},
                                        {0x00000000u, 0xFFFFFFFFu, 0xFF010203u}};
    QImage in(3, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) reinterpret_cast<std::uint32_t*>(in.scanLine(y))[x] = values[y][x];
    const QImage out = view_render::HalveImage(in);
    ASSERT_EQ(out.size(), QSize(2, 2));
    const auto at = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(out.constScanLine(y))[x]; };
    EXPECT_EQ(at(0, 0), 0xFF060606u);  // (0 + 4 + 8 + 12 + 2) / 4
    // The odd last column is averaged with itself: red (0x10 + 0x10 + 0x40 + 0x40 + 2) / 4 = 0x28.
    EXPECT_EQ(at(1, 0), 0xC0282020u);
    EXPECT_EQ(at(0, 1), 0x80808080u);  // (0 + 0xFF + 0 + 0xFF + 2) / 4 for every byte
    EXPECT_EQ(at(1, 1), 0xFF010203u);  // the corner is one pixel four times
    EXPECT_EQ(view_render::HalveImage(QImage(1, 1, QImage::Format_ARGB32_Premultiplied)).size(), QSize(1, 1));
}

}  // namespace
