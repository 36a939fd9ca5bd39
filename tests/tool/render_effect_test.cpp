// glimmora-tool render --effect: the enhancement reaches the frames the viewer's own frame code
// builds, exactly once. Each enhanced frame must equal the effect applied to the frame rendered
// without it.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <random>

#include "image/obj_image.h"
#include "image/view_effect.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {

// Renders `input` with `options` and reads the PNG back (null when the tool failed).
QImage Render(const TempRoot& root, const QString& input, const QStringList& options, const QString& name) {
    const QString out = root.path() + "/" + name + ".png";
    QProcess p;
    p.setProcessEnvironment(ViewerEnvironment());
    p.start(StagedProgram("glimmora-tool"), QStringList{"render", input, out} + options);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Noise over a gradient: every effect changes it, sharpening most of all.
QString TexturedPicture(const TempRoot& root, int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    std::mt19937 rng(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() % 60);
            picture.setPixel(x, y, qRgb((x * 200 / w + n) & 255, (y * 180 / h + n / 2) & 255, (40 + n * 2) & 255));
        }
    const QString path = root.path() + QStringLiteral("/textured%1.png").arg(w);
    picture.save(path);
    return path;
}

QImage Enhanced(const QImage& plain, int effect) {
    FCObjImage frame;
    if (!FCObjImage::FromQImage(plain, frame, QImage::Format_ARGB32)) return {};
    view_effect::ApplyEffect(effect, frame);
    return frame.ToQImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ, leaving out a margin of `border` pixels (where a crop cuts neighbours off).
int Differing(const QImage& a, const QImage& b, int border) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = border; y < a.height() - border; ++y)
        for (int x = border; x < a.width() - border; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

}  // namespace

TEST(ToolRenderEffect, TheFitFrameIsTheUnenhancedFrameWithTheEffectAppliedOnce) {
    TempRoot root;
    const QString input = TexturedPicture(root, 301, 203);
    const QImage plain = Render(root, input, {"--fit", "200", "150"}, "plain");
    ASSERT_FALSE(plain.isNull());
    for (int effect : {1, 2, 3}) {
        const QImage shown = Render(root, input, {"--fit", "200", "150", "--effect", QString::number(effect)},
                                    QStringLiteral("fit%1").arg(effect));
        ASSERT_EQ(shown.size(), plain.size()) << effect;
        EXPECT_EQ(Differing(shown, Enhanced(plain, effect), 0), 0) << effect;
        EXPECT_GT(Differing(shown, plain, 0), plain.width() * plain.height() / 4) << effect;
    }
}

TEST(ToolRenderEffect, ZoomFramesOfALargePictureAreEnhancedOnce) {
    TempRoot root;
    // above the size that is scaled at once: the frames come from the background tasks
    const QString input = TexturedPicture(root, 1500, 1200);
    const QStringList zoom{"--zoom", "1", "--fit", "400", "300"};
    const QImage plain = Render(root, input, zoom, "plain");
    ASSERT_FALSE(plain.isNull());
    for (int effect : {1, 2, 3}) {
        const QImage shown =
            Render(root, input, zoom + QStringList{"--effect", QString::number(effect)}, QStringLiteral("zoom%1").arg(effect));
        ASSERT_EQ(shown.size(), plain.size()) << effect;
        // the view shows a cut-out of the enhanced picture: only sharpening looks past its edge
        EXPECT_EQ(Differing(shown, Enhanced(plain, effect), effect == 3 ? 1 : 0), 0) << effect;
        EXPECT_GT(Differing(shown, plain, 0), plain.width() * plain.height() / 4) << effect;
    }
}

TEST(ToolRenderEffect, AnEffectOutsideOneToThreeIsRefused) {
    TempRoot root;
    const QString input = TexturedPicture(root, 30, 20);
    for (const char* bad : {"0", "4", "x"}) EXPECT_TRUE(Render(root, input, {"--effect", bad}, "bad").isNull()) << bad;
}
