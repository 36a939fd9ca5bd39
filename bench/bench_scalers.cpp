// Megapixels of input per second for the scalers (area average, widened cubic, plain cubic and
// bilinear), on one thread and on all cores, against QImage::scaled with
// Qt::SmoothTransformation; and the other steps of a chain (conversion, colour, quarter turn).
//   bench_scalers --benchmark_counters_tabular=true
// Qt spreads its smooth scaling over its own thread pool; for its one-core figure run it as
//   taskset -c 0 bench_scalers --benchmark_filter=Qt
#include "platform/imaging/color_transform.h"
#include "platform/imaging/flip_rotator.h"
#include "platform/imaging/format_converter.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler.h"
#include "platform/imaging/thread_split.h"

#include <QImage>
#include <lcms2.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace imaging;

namespace {

// Input and output size in pixels. The two shapes need not match: 6000x4000 into 1920x1080 shrinks
// by 3.125 across and about 3.7 down, so a scaler has to cope with a different factor on each
// axis.
struct Job {
    int inW, inH, outW, outH;
};
// Benchmarks pick a job by index. CachedPicture's array and the loop in Args both count to 3, and
// BM_QtSmooth lists 0 to 2 by hand, so a new job needs all three changed. Entry 0 also sizes the
// conversion, colour and turn benchmarks.
const Job kJobs[] = {{6000, 4000, 1920, 1080}, {4000, 3000, 800, 600}, {1500, 1000, 3000, 2000}};

// A photo-like picture: smooth gradients with some fine texture, opaque.
MemoryBitmapPtr Picture(int w, int h) {
    auto bitmap = MemoryBitmap::Create(w, h, PixelFormat::BGRA32);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap->Row(y);
        for (int x = 0; x < w; ++x) {
            // The ramp ends at 254: for w = 6000 the last column gives 5999 * 255 / 6000 = 254.
            row[4 * x] = std::uint8_t((x * 255) / w);
            row[4 * x + 1] = std::uint8_t((y * 255) / h);
            // Changes from pixel to pixel within 0 to 63 and repeats every 64 pixels; x = 5, y = 3
            // gives 6.
            row[4 * x + 2] = std::uint8_t((x ^ y) & 63);
            // With full alpha, straight and premultiplied pixels have the same bytes, which lets
            // BM_QtSmooth read this bitmap as a premultiplied image.
            row[4 * x + 3] = 255;
        }
    }
    return bitmap;
}

MemoryBitmapPtr Pull24();

const MemoryBitmapPtr& CachedPicture(int index) {
    // Each picture is made on first use and kept to the end of the process, because the library
    // may call a benchmark several times while it settles the iteration count. The returned
    // reference stays valid for the same reason.
    static MemoryBitmapPtr pictures[3];
    if (!pictures[index]) pictures[index] = Picture(kJobs[index].inW, kJobs[index].inH);
    return pictures[index];
}

// Makes the 24-bit input from picture 0. BM_ConvertBgr24ToBgra keeps the result in a static, so
// the conversion down stays out of its timing.
MemoryBitmapPtr Pull24() { return MemoryBitmap::CreateFromSource(ConvertSource(CachedPicture(0), PixelFormat::BGR24)); }

void Report(benchmark::State& state, const Job& job) {
    // kIsRate divides the total by the elapsed time: 50 iterations of the 24 MP job in one second
    // show 1200. Only input pixels count, so job 2 is credited with 1.5 MP a pass although it
    // writes 6 MP.
    state.counters["in_MP/s"] = benchmark::Counter(double(job.inW) * job.inH / 1e6 * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void OurScaler(benchmark::State& state, InterpolationMode mode) {
    const Job& job = kJobs[state.range(0)];
    const int threads = int(state.range(1));
    // The limit belongs to no object here and would carry over to the next benchmark, so it is put
    // back to 0 (all cores) after the loop.
    SetSplitThreadLimit(threads);
    auto picture = CachedPicture(int(state.range(0)));
    // Built before the loop, so the cost of setting up the scaler is not timed; each iteration
    // asks the same object for the whole output again.
    auto scaler = ScaleSource(picture, job.outW, job.outH, mode);
    // Packed rows of 4 bytes a pixel: 1920 * 4 = 7680 bytes a row, 8,294,400 bytes for 1080 rows.
    // The stride passed to CopyPixels must agree with this.
    std::vector<std::uint8_t> out(std::size_t(job.outW) * 4 * job.outH);
    for (auto _ : state) {
        if (!scaler->CopyPixels(nullptr, std::size_t(job.outW) * 4, out.size(), out.data())) state.SkipWithError("scale failed");
        // Nothing reads the output, so the pointer is made visible and memory marked as touched;
        // otherwise the compiler could drop the writes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetSplitThreadLimit(0);
    Report(state, job);
}

void BM_Fant(benchmark::State& state) { OurScaler(state, InterpolationMode::Fant); }
void BM_HighQualityCubic(benchmark::State& state) { OurScaler(state, InterpolationMode::HighQualityCubic); }
void BM_Cubic(benchmark::State& state) { OurScaler(state, InterpolationMode::Cubic); }
void BM_Linear(benchmark::State& state) { OurScaler(state, InterpolationMode::Linear); }

void BM_QtSmooth(benchmark::State& state) {
    const Job& job = kJobs[state.range(0)];
    auto picture = CachedPicture(int(state.range(0)));
    // QImage only wraps these bytes and does not copy them, so picture has to live as long as
    // image does.
    const QImage image(picture->Data(), job.inW, job.inH, int(picture->Stride()), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Keeping the aspect ratio would turn 6000x4000 into 1620x1080; ignoring it gives the same
        // output size as our scalers produce.
        QImage scaled = image.scaled(job.outW, job.outH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    Report(state, job);
}

// The other steps of a chain on the 24 MP picture: format conversion and a quarter turn.
void BM_ConvertToPremultiplied(benchmark::State& state) {
    // The first argument is the thread limit here, not a job index as in the scaler benchmarks.
    SetSplitThreadLimit(int(state.range(0)));
    auto picture = CachedPicture(0);
    auto converter = ConvertSource(picture, PixelFormat::PBGRA32);
    // Both formats take 4 bytes a pixel, so the source's stride also serves for the output.
    std::vector<std::uint8_t> out(picture->Stride() * std::size_t(kJobs[0].inH));
    for (auto _ : state) {
        converter->CopyPixels(nullptr, picture->Stride(), out.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetSplitThreadLimit(0);
    Report(state, kJobs[0]);
}

void BM_ConvertBgr24ToBgra(benchmark::State& state) {
    SetSplitThreadLimit(int(state.range(0)));
    static MemoryBitmapPtr bgr = Pull24();
    auto converter = ConvertSource(bgr, PixelFormat::BGRA32);
    // Sized from the pixel width, not from the stride of bgr, because the output has 4 bytes a
    // pixel and the input 3.
    std::vector<std::uint8_t> out(std::size_t(kJobs[0].inW) * 4 * std::size_t(kJobs[0].inH));
    for (auto _ : state) {
        converter->CopyPixels(nullptr, std::size_t(kJobs[0].inW) * 4, out.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetSplitThreadLimit(0);
    Report(state, kJobs[0]);
}

void BM_Rotate90(benchmark::State& state) {
    SetSplitThreadLimit(int(state.range(0)));
    auto picture = CachedPicture(0);
    for (auto _ : state) {
        // The result is a new object in every iteration, so making and releasing it is part of the
        // time, unlike the conversions, which refill one buffer.
        auto turned = FlipRotateBitmap(*picture, kTransformRotate90);
        benchmark::DoNotOptimize(turned->Data());
    }
    SetSplitThreadLimit(0);
    Report(state, kJobs[0]);
}

// Colour management of the whole 24 MP picture from a wide-gamut profile (primaries of a common
// wide-gamut working space, gamma 2.2) to sRGB.
QByteArray WideGamutProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // All three channels share one curve handle, so it is freed once, not three times. The profile
    // keeps its own copy, which is why that can happen before the profile is saved.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills the array.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void BM_TransformColors(benchmark::State& state) {
    SetSplitThreadLimit(int(state.range(0)));
    auto picture = CachedPicture(0);
    auto managed = TransformColors(picture, WideGamutProfile(), kProfileToSrgb);
    // Getting the source itself back means that no transform was made. Without this test the loop
    // would time a plain copy and report it as colour management.
    if (managed == picture) state.SkipWithError("profile refused");
    std::vector<std::uint8_t> out(picture->Stride() * std::size_t(kJobs[0].inH));
    for (auto _ : state) {
        managed->CopyPixels(nullptr, picture->Stride(), out.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    SetSplitThreadLimit(0);
    Report(state, kJobs[0]);
}

// Arguments: job (0: 24 MP -> 1920x1080, 1: 12 MP -> 800x600, 2: 1.5 MP enlarged twice),
// threads (0: all cores).
void Args(benchmark::internal::Benchmark* b) {
    for (int job = 0; job < 3; ++job)
        for (int threads : {1, 0}) b->Args({job, threads});
    // Wall time is needed because the work may run on other threads, whose CPU time the main
    // thread's clock misses; rates for all cores would come out too high.
    b->ArgNames({"job", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Fant)->Apply(Args);
BENCHMARK(BM_HighQualityCubic)->Apply(Args);
BENCHMARK(BM_Cubic)->Apply(Args);
BENCHMARK(BM_Linear)->Apply(Args);
// Qt's smooth scaling uses its own thread pool for large pictures.
BENCHMARK(BM_QtSmooth)->Args({0})->Args({1})->Args({2})->ArgNames({"job"})->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread first, then all cores, always on the 24 MP picture.
BENCHMARK(BM_ConvertToPremultiplied)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBgr24ToBgra)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformColors)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate90)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
