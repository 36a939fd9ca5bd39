// bench_enhance [benchmark flags]
//
// Stepping through a folder of 24-megapixel JPEGs with an enhancement chosen: the fit frame
// builder (the picture opened, scaled to the image area of a 1920 x 1080 window and finished,
// as CAsyncCreateFitView does it) with no enhancement and with each of the three, side by side.
// Beside it, the enhancements alone on a random frame of that size: their row paths, the same
// effects driven one virtual call per pixel (the plain run loop) as their peer, and the call
// the frame builders make.
// The photo is generated once into a private temporary folder.
#include "app_config.h"
#include "decode/image_loader.h"
#include "image/effect_convolute.h"
#include "image/effect_hue_saturation.h"
#include "image/effect_lut.h"
#include "image/obj_image.h"
#include "image/view_effect.h"
#include "view_render/enhancement_hooks.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
// The image view of a 1920 x 1080 window: the caption strip and the toolbar band take 93 rows.
constexpr int kAreaWidth = 1920, kAreaHeight = 1080 - 93;

struct Setup {
    QTemporaryDir root;
    QString photo;
    int fitWidth = 0, fitHeight = 0;
};

Setup& TheSetup() {
    static Setup* setup = [] {
        auto* s = new Setup;
        qputenv("GLIMMORA_ROOT", s->root.path().toUtf8());  // settings and caches stay in here
        QImage img(kPhotoWidth, kPhotoHeight, QImage::Format_RGB888);
        std::mt19937 rng(24);
        for (int y = 0; y < kPhotoHeight; ++y) {
            uchar* p = img.scanLine(y);
            for (int x = 0; x < kPhotoWidth; ++x, p += 3) {
                const int grain = int(rng() % 21) - 10;
                const double fx = double(x) / kPhotoWidth, fy = double(y) / kPhotoHeight;
                p[0] = uchar(std::clamp(int(120 + 100 * std::sin(5.3 * fx + 1.1 * fy)) + grain, 0, 255));
                p[1] = uchar(std::clamp(int(110 + 90 * std::cos(3.7 * fy - 2.9 * fx * fy)) + grain, 0, 255));
                p[2] = uchar(std::clamp(int(100 + 80 * std::sin(8.1 * fx * fy + fx)) + grain, 0, 255));
            }
        }
        s->photo = s->root.filePath(QStringLiteral("photo.jpg"));
        if (!img.save(s->photo, "JPG", 90)) std::abort();
        const double scale = std::min(double(kAreaWidth) / kPhotoWidth, double(kAreaHeight) / kPhotoHeight);
        s->fitWidth = int(kPhotoWidth * scale + 0.5);
        s->fitHeight = int(kPhotoHeight * scale + 0.5);
        view_render::InstallEnhancementHooks();
        return s;
    }();
    return *setup;
}

// Opening the next photo and building its fit frame, with enhancement state.range(0).
void BM_FitFrame(benchmark::State& state) {
    Setup& s = TheSetup();
    CAppConfig::Instance().current_effect = int(state.range(0));
    for (auto _ : state) {
        const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(s.photo);
        FCObjImage frame;
        if (!picture || !picture->RenderToBitmap(s.fitWidth, s.fitHeight, frame)) state.SkipWithError("no frame");
        benchmark::DoNotOptimize(frame.GetMemStart());
    }
    CAppConfig::Instance().current_effect = 0;
    state.SetLabel(QStringLiteral("%1x%2").arg(s.fitWidth).arg(s.fitHeight).toStdString());
}
BENCHMARK(BM_FitFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

FCObjImage FitSizedFrame() {
    Setup& s = TheSetup();
    FCObjImage frame;
    frame.Allocate(s.fitWidth, -s.fitHeight, 32);
    std::mt19937 rng(3);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width() * 4; ++x) frame.GetBits(y)[x] = std::uint8_t(rng());
    return frame;
}

// The run loop's plain form: one virtual DoPixel per pixel.
template <class Effect>
class PerPixel : public Effect {
public:
    using Effect::Effect;
    explicit PerPixel(Effect e) : Effect(std::move(e)) {}
    void DoRow(FCObjImage& image, int y, std::uint8_t* row) override { FCImageEffect::DoRow(image, y, row); }
};

std::unique_ptr<FCImageEffect> MakeEffect(int effect, bool perPixel) {
    switch (effect) {
        case 1:
            if (perPixel) return std::make_unique<PerPixel<FCEffectBrightnessContrast>>(20, 0);
            return std::make_unique<FCEffectBrightnessContrast>(20, 0);
        case 2:
            if (perPixel)
                return std::make_unique<PerPixel<FCEffectHueSaturation>>(FCEffectHueSaturation::MoreColourful());
            return std::make_unique<FCEffectHueSaturation>(FCEffectHueSaturation::MoreColourful());
        default:
            if (perPixel) return std::make_unique<PerPixel<FCEffectSharp>>();
            return std::make_unique<FCEffectSharp>();
    }
}

// One effect over a fit-sized frame: range(0) the effect; range(1) 0 its row path in one
// run, 1 one virtual call per pixel, 2 as the frame builders call it (bands on several cores).
void BM_EffectOnFrame(benchmark::State& state) {
    const FCObjImage original = FitSizedFrame();
    const int effect = int(state.range(0)), mode = int(state.range(1));
    FCObjImage frame;
    for (auto _ : state) {
        state.PauseTiming();
        frame.CopyFrom(original);
        state.ResumeTiming();
        if (mode == 2) {
            view_effect::ApplyEffect(effect, frame);
        } else {
            const std::unique_ptr<FCImageEffect> e = MakeEffect(effect, mode == 1);
            frame.RunEffect(*e);
        }
        benchmark::DoNotOptimize(frame.GetMemStart());
    }
    state.SetLabel(mode == 0 ? "row path" : (mode == 1 ? "per pixel" : "as the viewer runs it"));
}
BENCHMARK(BM_EffectOnFrame)
    ->ArgsProduct({{1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheSetup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
