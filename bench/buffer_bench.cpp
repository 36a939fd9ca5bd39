// Run: build/<preset>/bench/bench_buffer  (QT_QPA_PLATFORM=offscreen is set by the program)
#include <benchmark/benchmark.h>

#include "image/image_effect.h"
#include "image/obj_image.h"
#include "platform/imaging/memory_bitmap.h"
#include "view_render/async_task_queue.h"

#include <QCoreApplication>
#include <QPainter>

#include <atomic>

namespace {

// Makes an image with a fixed byte pattern. A negative height asks for top-down rows, so the fill
// loop takes its bound from the image: counting up to a height of -1080 would fill nothing.
FCObjImage Filled(int width, int height, int bpp) {
    FCObjImage image;
    image.Allocate(width, height, bpp);
    // Covers the full pitch of every row. The value wraps at 256, so byte 40 of row 0 is 280 - 256
    // = 24, and in 32-bit images the fourth byte varies as well.
    for (int y = 0; y < image.Height(); ++y)
        for (std::size_t i = 0; i < image.GetPitch(); ++i) image.GetBits(y)[i] = std::uint8_t(i * 7 + y);
    return image;
}

void BM_MirrorEffect(benchmark::State& state) {
    FCObjImage image = Filled(1920, -1080, 32);
    FCEffectMirror mirror;
    for (auto _ : state) {
        image.RunEffect(mirror);
        benchmark::DoNotOptimize(image.GetMemStart());
    }
    // An item is a pixel, 2,073,600 a pass. The 64-bit iteration count comes first, which keeps
    // the product from overflowing an int.
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_MirrorEffect)->Unit(benchmark::kMillisecond);

// Args: bpp, requested-height sign (-1 top-down, 1 bottom-up). 1920x1080 stretched into 1280x720.
void BM_DrawToStretched(benchmark::State& state) {
    const int bpp = int(state.range(0));
    FCObjImage image = Filled(1920, 1080 * int(state.range(1)), bpp);
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::darkGray);
    // One painter serves the whole loop, so starting and ending it is not timed.
    QPainter painter(&canvas);
    for (auto _ : state) {
        image.DrawTo(painter, 0, 0, 1280, 720);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawToStretched)->Args({32, -1})->Args({32, 1})->Args({24, -1})->Args({24, 1})
    ->Unit(benchmark::kMillisecond);

void BM_DrawToOneToOne(benchmark::State& state) {
    // The image has exactly the size of the target rectangle, so the draw needs no scaling; the
    // argument only flips the row order.
    FCObjImage image = Filled(1280, int(state.range(0)) * 720, 32);
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    for (auto _ : state) {
        image.DrawTo(painter, 0, 0, 1280, 720);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawToOneToOne)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond);

// A 12-megapixel picture into a buffer: straight copy, and converted from BGR24 on the way.
void BM_FromWicSource(benchmark::State& state) {
    const auto format = state.range(0) ? imaging::PixelFormat::BGR24 : imaging::PixelFormat::PBGRA32;
    auto source = imaging::MemoryBitmap::Create(4000, 3000, format);
    FCObjImage image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FCObjImage::FromWicSource(source, image, imaging::PixelFormat::PBGRA32));
    }
    // Counts bytes written, 48,000,000 a pass for both arguments, although the BGR24 source holds
    // only 36,000,000 bytes of pixels. The two rates therefore compare directly.
    state.SetBytesProcessed(state.iterations() * 4000LL * 3000 * 4);
}
BENCHMARK(BM_FromWicSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Does no work of its own, so what is timed is the queue. It holds the counter by reference, and
// the counter must outlive the task; the benchmark ensures this by waiting for each completion
// before it goes on.
class NoOpTask : public CAsyncTask {
public:
    explicit NoOpTask(std::atomic<int>& done) : m_done(done) {}
    void Execute() override {}
    void OnComplete() override { ++m_done; }
    std::atomic<int>& m_done;
};

// Add, run on a worker, hand back, complete: the queue's fixed cost per task.
void BM_QueueRoundTrip(benchmark::State& state) {
    CAsyncTaskQueue queue;
    std::atomic<int> done{0};
    int expected = 0;
    for (auto _ : state) {
        queue.AddTask(new NoOpTask(done));
        // Only one task is under way at a time, so this measures a round trip and not throughput.
        // The wait sleeps in the event loop instead of spinning, so waking up is part of the
        // figure.
        ++expected;
        while (done.load() != expected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_QueueRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The queue benchmark processes events, which needs an application object. That is why this
    // program has its own main, and why the object is made before the benchmarks run and lives
    // until they end.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
