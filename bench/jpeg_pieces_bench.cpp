// GLIMMORA_BENCH_JPEG=FILE bench_jpeg_pieces: for a baseline JPEG,
// - EntropyPass: the pass over its Huffman codes that finds where each row of MCUs starts
//   (the sequential part of a decode in pieces), the file already in memory;
// - FitPieces / FitOnePass: the fit to 1920 x 1080 as glimmora-tool renders it, in pieces on
//   every allowed CPU and in one pass (one thread).
#include "decode/image_loader.h"
#include "image/obj_image.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/jpeg_entropy_index.h"
#include "platform/imaging/thread_split.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

QString BenchFile() {
    const char* path = std::getenv("GLIMMORA_BENCH_JPEG");
    return path ? QString::fromLocal8Bit(path) : QString();
}

void BM_EntropyPass(benchmark::State& state) {
    const imaging::FileRange range = imaging::FileRange::Whole(imaging::FileStream::Open(BenchFile()));
    imaging::JpegScanHeaders headers;
    std::vector<std::uint8_t> bytes;
    if (!imaging::ReadJpegScanHeaders(range, headers) || !range.ReadAll(bytes)) {
        state.SkipWithError("not a baseline JPEG (set GLIMMORA_BENCH_JPEG)");
        return;
    }
    for (auto _ : state) {
        const auto index = imaging::JpegEntropyIndex::Create(bytes, headers);
        if (!index) {
            state.SkipWithError("no entry points for this file (restart markers?)");
            return;
        }
        index->Run();
        benchmark::DoNotOptimize(index->WaitForRows(headers.McuRows() + 1));
    }
}
BENCHMARK(BM_EntropyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void Fit(benchmark::State& state, int threads) {
    imaging::SetSplitThreadLimit(threads);
    for (auto _ : state) {
        CWICImageLoaderPtr picture = decode::OpenDecodedPicture(BenchFile());
        FCObjImage frame;
        if (!picture || !picture->RenderToBitmap(1920, 1280, frame)) {
            state.SkipWithError("cannot decode (set GLIMMORA_BENCH_JPEG)");
            break;
        }
    }
    imaging::SetSplitThreadLimit(0);
}
void BM_FitPieces(benchmark::State& state) { Fit(state, 0); }
void BM_FitOnePass(benchmark::State& state) { Fit(state, 1); }
BENCHMARK(BM_FitPieces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
