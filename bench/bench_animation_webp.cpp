// Run: build/<preset>/bench/bench_animation_webp [benchmark flags]
// Makes a 100-frame 1000 x 1000 lossy animated WebP (the same content every run) in a
// temporary folder with libwebp's animation encoder, times the first frame and the loading
// task (libwebp's animation decoder composing every frame, each laid over the canvas colour),
// then loads it as the player does and reports the memory the frames hold.
#include <benchmark/benchmark.h>

#include "animation_bench_support.h"
#include "app_config.h"
#include "image/obj_image.h"
#include "platform/imaging/decoder_factory.h"
#include "view_render/animation_webp_writer.h"
#include "view_render/async_task_queue.h"
#include "view_render/pre_render_animation.h"
#include "view_render/view_render.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using animation_bench::FrameSink;
using animation_bench::ResidentKiB;

constexpr int kFrames = 100;
constexpr int kSide = 1000;
constexpr int kDurationsMs[] = {20, 40, 40, 80, 30};

QString g_path;

// Diagonal bands that move with the frame number, a square that walks across, and a
// half-transparent disc, so the encoder uses partial frames, blending and alpha.
bool MakeBenchWebp(const QString& path) {
    std::vector<TestWebpCanvas> frames;
    frames.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        TestWebpCanvas canvas{std::vector<std::uint32_t>(std::size_t(kSide) * kSide), kDurationsMs[f % 5]};
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int band = ((x + y) / 8 + f) % 250;
                std::uint32_t p = 0xFF000000u | std::uint32_t(band) << 16 | std::uint32_t((band * 5) & 255) << 8 |
                                  std::uint32_t(255 - band);
                if (std::abs(x - f * 10) < 60 && std::abs(y - 500) < 60) p = 0xFFFFFFFFu;
                if ((x - 200) * (x - 200) + (y - 200) * (y - 200) < 90 * 90) p = (p & 0x00FFFFFFu) | 0x80000000u;
                canvas.argb[std::size_t(y) * kSide + x] = p;
            }
        frames.push_back(std::move(canvas));
    }
    return WriteTestFile(path, EncodeWebpAnimation(kSide, kSide, frames, 75));
}

imaging::BitmapSourcePtr FirstFrame() {
    auto decoder = imaging::CreateDecoderFromFile(g_path);
    return decoder ? decoder->GetFrame(0) : nullptr;
}

// What the view shows at once: the first frame at full size.
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        FCObjImage image;
        if (!FCObjImage::FromWicSource(FirstFrame(), image, imaging::PixelFormat::PBGRA32))
            state.SkipWithError("no first frame");
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The loading task's whole work: open, decode and compose all frames over the canvas.
void BM_LoadAllFrames(benchmark::State& state) {
    FrameSink sink;
    sink.Create();
    for (auto _ : state) {
        CAsyncLoadAnimation task(sink.GetSafeHwnd(), g_path, CAppConfig::Instance().canvas_back_color);
        task.Execute();
        task.OnComplete();
        if (sink.count != kFrames) state.SkipWithError("frames missing");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LoadAllFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void MeasureMemory() {
    std::printf("\nPlaying %d frames of %d x %d in a 1280 x 720 view\n", kFrames, kSide, kSide);
    const long rssBefore = ResidentKiB();
    CAsyncTaskQueue queue;
    CPreRenderAnimation* anim = nullptr;
    GetViewRenderHooks().make_pre_render = [&](CViewRender& view, bool) -> std::unique_ptr<CPreRender> {
        auto made = std::make_unique<CPreRenderAnimation>(&view, AnimationSource{FirstFrame(), g_path, &queue, {}});
        anim = made.get();
        return made;
    };
    QElapsedTimer clock;
    clock.start();
    auto view = std::make_unique<CViewRender>(ViewPicture{kSide, kSide, true}, 1280, 720, nullptr);
    const double firstMs = double(clock.nsecsElapsed()) / 1e6;
    while (anim->Frames().size() != kFrames && queue.RunningCount() + queue.PendingCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    if (anim->Frames().size() != kFrames) {
        std::printf("  frames did not load\n");
        return;
    }
    std::size_t frameBytes = 0;
    for (const AnimationFrame& f : anim->Frames())
        frameBytes += f.picture->GetPitch() * std::size_t(f.picture->Height());
    const long rssLoaded = ResidentKiB();
    std::printf("  view with first frame: %.1f ms; all frames loaded after %.1f ms; timer %d ms\n", firstMs, loadMs,
                anim->TimerPeriod());
    std::printf("  frame pixels held: %.1f MiB (%d x %d x %d x 3 bytes)\n", frameBytes / 1048576.0, kFrames, kSide,
                kSide);
    std::printf("  resident memory: %.1f MiB before, %.1f MiB playing (+%.1f MiB)\n", rssBefore / 1024.0,
                rssLoaded / 1024.0, (rssLoaded - rssBefore) / 1024.0);
    view.reset();
    GetViewRenderHooks() = {};
    std::printf("  resident memory after the view is gone: %.1f MiB\n", ResidentKiB() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("GLIMMORA_ROOT", root.path().toLocal8Bit());  // settings of our own, not the user's
    QGuiApplication app(argc, argv);
    g_path = root.path() + QStringLiteral("/bench.webp");
    QElapsedTimer encode;
    encode.start();
    if (!MakeBenchWebp(g_path)) {
        std::fprintf(stderr, "could not write the benchmark WebP\n");
        return 1;
    }
    std::printf("bench WebP: %lld bytes, encoded in %.1f s\n", static_cast<long long>(QFile(g_path).size()),
                double(encode.elapsed()) / 1000.0);
    // Memory first, before the benchmarks' allocations blur the figures.
    MeasureMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
