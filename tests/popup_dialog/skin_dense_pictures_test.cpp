// Every picture of both skin archives has its @2x partner: exactly twice as wide and high, and
// the same drawing at twice the density (each 2 x 2 block averages to the 1x pixel), not a
// blown-up copy of the 1x one.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_image.h"
#include "support/test_app.h"

using namespace skin;

namespace {

struct Channels {
    double v[4];
};

// The premultiplied channels of `img` at (x, y), 0-255.
Channels At(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return {{double(qRed(c)), double(qGreen(c)), double(qBlue(c)), double(qAlpha(c))}};
}

// The mean, over every pixel and channel of `plain`, of how far the average of the matching
// 2 x 2 block of `dense` lies from it.
double MeanBlockDifference(const QImage& plain, const QImage& dense) {
    double sum = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const Channels one = At(plain, x, y);
            const Channels b[4] = {At(dense, 2 * x, 2 * y), At(dense, 2 * x + 1, 2 * y), At(dense, 2 * x, 2 * y + 1),
                                   At(dense, 2 * x + 1, 2 * y + 1)};
            for (int c = 0; c < 4; ++c) sum += std::abs((b[0].v[c] + b[1].v[c] + b[2].v[c] + b[3].v[c]) / 4 - one.v[c]);
        }
    return sum / (4.0 * plain.width() * plain.height());
}

// How far, on the mean, `dense` lies from `plain` blown up smoothly to its size.
double MeanDifferenceFromBlowUp(const QImage& plain, const QImage& dense) {
    const QImage blown = plain.scaled(dense.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < dense.height(); ++y)
        for (int x = 0; x < dense.width(); ++x) {
            const Channels a = At(blown, x, y), b = At(dense, x, y);
            for (int c = 0; c < 4; ++c) sum += std::abs(a.v[c] - b.v[c]);
        }
    return sum / (4.0 * dense.width() * dense.height());
}

TEST(SkinDensePictures, EveryPictureHasAPartnerDrawnAtTwiceTheDensity) {
    TestApp();
    const struct {
        const char* label;
        std::shared_ptr<CSkinArchive> archive;
        int atLeast;  // pictures the archive must hold
    } cases[] = {
        {"res.zip", CSkinArchive::OpenFile(QStringLiteral(GLIMMORA_STAGE_DIR "/resources/res.zip")), 14},
        {"built-in", CSkinArchive::OpenEmbedded(kBuiltinSkinResourceId), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.archive);
        int pictures = 0;
        const QStringList names = c.archive->EntryNames();
        for (const QString& name : names) {
            if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) continue;
            SCOPED_TRACE(name.toStdString());
            if (name.contains(QLatin1String("@2x"))) {
                // no dense picture without the plain one it stands for
                EXPECT_TRUE(names.contains(QString(name).replace(QLatin1String("@2x"), QString())));
                continue;
            }
            ++pictures;
            const QString denseName = HighDensityName(name);
            ASSERT_TRUE(c.archive->Contains(denseName)) << "no " << denseName.toStdString();
            const QImage plain = c.archive->Image(name);
            const QImage dense = c.archive->Image(denseName);
            ASSERT_FALSE(plain.isNull());
            ASSERT_FALSE(dense.isNull());
            ASSERT_EQ(dense.size(), plain.size() * 2);
            const double drift = MeanBlockDifference(plain, dense);
            // antialiased edges of small round shapes differ a little between the two densities
            EXPECT_LT(drift, 4.0) << "the @2x picture is not the same drawing";
            // a blown-up 1x picture would lie nearer its own blow-up than the 1x to its blocks
            EXPECT_GT(MeanDifferenceFromBlowUp(plain, dense), drift) << "the @2x picture is the 1x one blown up";
        }
        EXPECT_GE(pictures, c.atLeast);
    }
}

}  // namespace
