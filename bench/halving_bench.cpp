// Halving a zoom frame for a draw below half size, on the window thread: a 24-megapixel full
// frame and a 2-megapixel fit frame.
//   build/<preset>/bench/bench_halving
#include "view_render/halving_chain.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

void BM_HalveFrame(benchmark::State& state) {
    QImage frame(int(state.range(0)), int(state.range(1)), QImage::Format_ARGB32_Premultiplied);
    frame.fill(0xFF336699u);
    for (auto _ : state) benchmark::DoNotOptimize(view_render::HalveImage(frame));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_HalveFrame)->Args({6000, 4000})->Args({1620, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
