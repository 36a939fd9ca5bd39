// Run: build/<preset>/bench/bench_animation [--playback-loops=N] [--no-playback] [benchmark flags]
// Makes a 200-frame 1000 x 1000 GIF (the same bytes every run) in a temporary folder, times
// the loading task and one playback tick, then plays the animation in an event loop and
// reports the memory the frames hold and the tick intervals against the timer periods.
#include <benchmark/benchmark.h>

#include "animation_bench_support.h"
#include "app_config.h"
#include "image/obj_image.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/gif_decoder.h"
#include "view_render/animation_gif_writer.h"
#include "view_render/async_task_queue.h"
#include "view_render/pre_render_animation.h"
#include "view_render/view_render.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using animation_bench::FrameSink;
using animation_bench::ResidentKiB;

constexpr int kFrames = 200;
constexpr int kSide = 1000;
// Stored delays in hundredths: 20, 40, 40, 80, 30 ms again and again (the first is short,
// so playback starts with the 10 ms interval).
constexpr int kDelaysCs[] = {2, 4, 4, 8, 3};

QString g_gifPath;

bool MakeBenchGif(const QString& path) {
    std::vector<QRgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(qRgb(i, (i * 5) & 255, 255 - i));
    std::vector<TestGifFrame> frames;
    frames.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        TestGifFrame frame;
        frame.width = frame.height = kSide;
        frame.delay_cs = kDelaysCs[f % 5];
        frame.indices.resize(std::size_t(kSide) * kSide);
        // Diagonal bands that move with the frame number, and a square that walks across.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const bool square = std::abs(x - f * 5) < 60 && std::abs(y - 500) < 60;
                frame.indices[std::size_t(y) * kSide + x] = square ? 255 : std::uint8_t(((x + y) / 8 + f) % 250);
            }
        frames.push_back(std::move(frame));
    }
    return WriteTestGif(path, kSide, kSide, palette, frames);
}

// The loading task's whole work: open, decode and compose all frames over the canvas.
void BM_LoadAllFrames(benchmark::State& state) {
    FrameSink sink;
    sink.Create();
    for (auto _ : state) {
        CAsyncLoadAnimation task(sink.GetSafeHwnd(), g_gifPath, CAppConfig::Instance().canvas_back_color);
        task.Execute();
        task.OnComplete();
        if (sink.count != kFrames) state.SkipWithError("frames missing");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_LoadAllFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

imaging::BitmapSourcePtr FirstFrame() {
    auto decoder = imaging::OpenGifDecoder(imaging::FileRange::Whole(imaging::FileStream::Open(g_gifPath)));
    return decoder ? decoder->GetFrame(0) : nullptr;
}

// One tick: rotate the queue and redraw the view (the frame scaled to fit 1280 x 720).
void BM_Tick(benchmark::State& state) {
    CAsyncTaskQueue queue;
    CPreRenderAnimation* anim = nullptr;
    GetViewRenderHooks().make_pre_render = [&](CViewRender& view, bool) -> std::unique_ptr<CPreRender> {
        auto made = std::make_unique<CPreRenderAnimation>(&view, AnimationSource{FirstFrame(), g_gifPath, nullptr, {}});
        anim = made.get();
        return made;
    };
    CViewRender view({kSide, kSide, true}, 1280, 720, nullptr);
    // Frames loaded here, without a queue, so no timer tick runs behind the benchmark.
    CAsyncLoadAnimation task(anim->GetSafeHwnd(), g_gifPath, CAppConfig::Instance().canvas_back_color);
    task.Execute();
    task.OnComplete();
    if (anim->Frames().size() != kFrames) state.SkipWithError("frames missing");
    for (auto _ : state) anim->OnMessage(CPreRenderAnimation::MSG_TIMER, CPreRenderAnimation::TIMER_ID, 0);
    GetViewRenderHooks() = {};
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// Records when each tick arrives and which period the timer had been running with.
class TimedAnimation : public CPreRenderAnimation {
public:
    using CPreRenderAnimation::CPreRenderAnimation;
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam lParam) override {
        if (message == MSG_TIMER && wParam == TIMER_ID) {
            const qint64 now = clock.nsecsElapsed();
            if (lastTick >= 0) samples.push_back({double(now - lastTick) / 1e6, periodBefore, Frames().front().delay});
            lastTick = now;
            const FCMsgResult r = CPreRenderAnimation::OnMessage(message, wParam, lParam);
            // The next interval runs on the period set now (or kept from before).
            periodBefore = TimerPeriod();
            if (onTick) onTick();
            return r;
        }
        const FCMsgResult r = CPreRenderAnimation::OnMessage(message, wParam, lParam);
        if (message == MSG_FRAMES_LOADED) {
            // The first interval runs from here.
            periodBefore = TimerPeriod();
            lastTick = clock.nsecsElapsed();
        }
        return r;
    }
    struct Sample {
        double actualMs;
        int periodMs;  // the timer's period for this interval
        int delayMs;   // the stored delay of the frame that was on screen
    };
    QElapsedTimer clock;
    qint64 lastTick = -1;
    int periodBefore = 0;
    std::vector<Sample> samples;
    std::function<void()> onTick;
};

void Report(const char* what, const std::vector<double>& errors) {
    if (errors.empty()) return;
    double sum = 0, sumAbs = 0;
    std::vector<double> magnitudes;
    for (double e : errors) sum += e, sumAbs += std::fabs(e), magnitudes.push_back(std::fabs(e));
    std::sort(magnitudes.begin(), magnitudes.end());
    const auto at = [&](double q) {
        return magnitudes[std::min(magnitudes.size() - 1, std::size_t(q * double(magnitudes.size())))];
    };
    const auto over5 =
        std::size_t(std::count_if(magnitudes.begin(), magnitudes.end(), [](double m) { return m > 5.0; }));
    std::printf("  %-34s mean %+.3f ms, |error| mean %.3f / p50 %.3f / p99 %.3f / max %.3f ms, %zu of %zu over 5 ms\n",
                what, sum / double(errors.size()), sumAbs / double(errors.size()), at(0.5), at(0.99),
                magnitudes.back(), over5, errors.size());
}

void MeasurePlayback(int loops) {
    std::printf("\nPlayback of %d frames of %d x %d, %d loops, view 1280 x 720\n", kFrames, kSide, kSide, loops);
    const long rssBefore = ResidentKiB();
    CAsyncTaskQueue queue;
    TimedAnimation* anim = nullptr;
    GetViewRenderHooks().make_pre_render = [&](CViewRender& view, bool) -> std::unique_ptr<CPreRender> {
        auto made = std::make_unique<TimedAnimation>(&view, AnimationSource{FirstFrame(), g_gifPath, &queue, {}});
        anim = made.get();
        return made;
    };
    QElapsedTimer loadClock;
    loadClock.start();
    auto view = std::make_unique<CViewRender>(ViewPicture{kSide, kSide, true}, 1280, 720, nullptr);
    anim->clock.start();
    const double firstFrameMs = double(loadClock.nsecsElapsed()) / 1e6;
    while (anim->Frames().size() != kFrames && queue.RunningCount() + queue.PendingCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double loadMs = double(loadClock.nsecsElapsed()) / 1e6;
    if (anim->Frames().size() != kFrames) {
        std::printf("  frames did not load\n");
        return;
    }
    std::size_t frameBytes = 0;
    for (const AnimationFrame& f : anim->Frames())
        frameBytes += f.picture->GetPitch() * std::size_t(f.picture->Height());
    const long rssLoaded = ResidentKiB();
    std::printf("  view with first frame: %.1f ms; all frames loaded after %.1f ms\n", firstFrameMs, loadMs);
    std::printf("  frame pixels held: %zu bytes = %d x %d x %d x 3 bytes: %s\n", frameBytes, kFrames, kSide, kSide,
                frameBytes == std::size_t(kFrames) * kSide * kSide * 3 ? "exactly the 24-bit rule"
                                                                       : "NOT the 24-bit rule");
    std::printf("  resident memory: %.1f MiB before, %.1f MiB with the frames (+%.1f MiB)\n", rssBefore / 1024.0,
                rssLoaded / 1024.0, (rssLoaded - rssBefore) / 1024.0);

    QEventLoop loop;
    const std::size_t wanted = std::size_t(loops) * kFrames;
    anim->onTick = [&] {
        if (anim->samples.size() >= wanted) loop.quit();
    };
    QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);  // a broken build must not hang
    loop.exec();

    std::vector<double> vsPeriod, vsDelay, vsDelayAfterFirst;
    std::size_t rearmed = 0;
    for (std::size_t i = 0; i < anim->samples.size(); ++i) {
        const auto& s = anim->samples[i];
        vsPeriod.push_back(s.actualMs - s.periodMs);
        vsDelay.push_back(s.actualMs - s.delayMs);
        if (i >= kFrames) vsDelayAfterFirst.push_back(s.actualMs - s.delayMs);
        if (s.periodMs != s.delayMs) ++rearmed;
    }
    Report("against the timer period", vsPeriod);
    Report("against the frame delay", vsDelay);
    Report("against the frame delay, loops 2+", vsDelayAfterFirst);
    std::printf("  intervals whose period differs from the frame's delay (10 ms start rule): %zu\n", rearmed);
    view.reset();
    GetViewRenderHooks() = {};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    qputenv("GLIMMORA_ROOT", root.path().toLocal8Bit());  // settings of our own, not the user's
    QGuiApplication app(argc, argv);
    int loops = 3;
    bool playback = true;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--playback-loops=", 17) == 0) loops = std::max(1, std::atoi(argv[i] + 17));
        else if (std::strcmp(argv[i], "--no-playback") == 0) playback = false;
        else rest.push_back(argv[i]);
    }
    g_gifPath = root.path() + QStringLiteral("/bench.gif");
    if (!MakeBenchGif(g_gifPath)) {
        std::fprintf(stderr, "could not write the benchmark GIF\n");
        return 1;
    }
    std::printf("bench GIF: %lld bytes\n", static_cast<long long>(QFile(g_gifPath).size()));
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (playback) MeasurePlayback(loops);
    return 0;
}
