// The colour description of HEIF's nclx boxes (primaries and a transfer code) as a profile:
// Display P3 converts to sRGB as Qt's own conversion does; sRGB itself and transfers without an
// ICC curve (PQ) give no profile, so the colours are shown as they are.
#include <gtest/gtest.h>

#include "color_description.h"
#include "picture.h"

#include <QColorSpace>
#include <QImage>

namespace {

using norvane::Primaries;

constexpr Primaries kDisplayP3 = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f};
constexpr Primaries kSrgb = {0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
constexpr int kSrgbTransfer = 13, kPqTransfer = 16;

TEST(NorvaneColorDescription, DisplayP3ConvertsLikeQtsOwnConversion) {
    const QByteArray icc = norvane::ProfileOfColorDescription(kDisplayP3, kSrgbTransfer);
    ASSERT_FALSE(icc.isEmpty());
    norvane::MemoryBitmapPtr picture = norvane::NewPicture(1, 1);
    ASSERT_TRUE(picture);
    std::uint8_t* px = picture->Data();
    px[0] = 50, px[1] = 100, px[2] = 200, px[3] = 255;  // B, G, R, A
    norvane::ConvertToSrgb(*picture, icc);

    QImage p3(1, 1, QImage::Format_RGB32);
    p3.fill(QColor(200, 100, 50));
    p3.setColorSpace(QColorSpace::DisplayP3);
    const QColor expected = p3.convertedToColorSpace(QColorSpace::SRgb).pixelColor(0, 0);
    EXPECT_NEAR(px[2], expected.red(), 2);
    EXPECT_NEAR(px[1], expected.green(), 2);
    EXPECT_NEAR(px[0], expected.blue(), 2);
    EXPECT_EQ(px[3], 255);
}

TEST(NorvaneColorDescription, NoProfileWhereNoneIsNeededOrPossible) {
    EXPECT_TRUE(norvane::ProfileOfColorDescription(kSrgb, kSrgbTransfer).isEmpty());
    EXPECT_TRUE(norvane::ProfileOfColorDescription(kDisplayP3, kPqTransfer).isEmpty());
    EXPECT_TRUE(norvane::ProfileOfColorDescription(Primaries{}, kSrgbTransfer).isEmpty()) << "unspecified primaries";
    // BT.709 primaries are sRGB's, but its transfer curve is not.
    EXPECT_FALSE(norvane::ProfileOfColorDescription(kSrgb, 1).isEmpty());
}

}  // namespace
