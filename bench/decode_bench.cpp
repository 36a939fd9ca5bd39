// bench_decode [benchmark flags]           the in-process figures
// bench_decode --write-sample PATH [W H]   writes the reproducible test photo (default 6000 x 4000)
// bench_decode --full-decode PATH          decodes PATH at full size once (for peak-memory figures)
#include "decode/image_loader.h"
#include "image/obj_image.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/scaler_rows.h"
#include "sample_photo.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool WriteSample(const QString& path, int w, int h) {
    const QByteArray jpeg = bench_sample::PhotoJpeg(w, h);
    QFile file(path);
    // An empty encode stops the chain before the open, so a failed encode leaves a file already at
    // the path untouched. A short write also counts as failure.
    return !jpeg.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

QString SamplePath() {
    // The lambda runs on the first call only; later calls, including those inside timed loops,
    // just return the stored path. The file stays in the temp directory and later runs reuse it,
    // so delete it after changing the sample photo's generator.
    static const QString path = [] {
        const QString p = QDir::tempPath() + "/glimmora-bench-24mp.jpg";
        if (!QFile::exists(p)) WriteSample(p, 6000, 4000);
        return p;
    }();
    return path;
}

void BM_OpenPicture(benchmark::State& state) {
    // The loader is created and released within the iteration, so both are part of the figure.
    for (auto _ : state) {
        CWICImageLoaderPtr picture = decode::OpenDecodedPicture(SamplePath());
        benchmark::DoNotOptimize(picture->GetDisplaySize());
    }
}
BENCHMARK(BM_OpenPicture)->Unit(benchmark::kMillisecond);

void BM_RenderFit1620x1080(benchmark::State& state) {
    // Opened once outside the loop, so the figure covers rendering into a fresh frame and not the
    // opening.
    CWICImageLoaderPtr picture = decode::OpenDecodedPicture(SamplePath());
    for (auto _ : state) {
        FCObjImage frame;
        benchmark::DoNotOptimize(picture->RenderToBitmap(1620, 1080, frame));
    }
}
// Wall-clock time is reported because CPU time by default counts the main thread only and would
// miss work done on other threads.
BENCHMARK(BM_RenderFit1620x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoding alone of the stand-in a 1620 x 1080 fit reads (3/8: 2250 x 1500), row by row:
// the part of the fit the scaler cannot take off the decoding thread.
void BM_JpegRowsForFit(benchmark::State& state) {
    const imaging::BitmapDecoderPtr decoder = imaging::CreateDecoderFromFile(SamplePath());
    const imaging::BitmapSourcePtr reduced = decoder->GetFrame(0)->CreateReduced(1620, 1080);
    // This pointer borrows from the reduced source, which has to stay alive as long as rows are
    // read.
    auto* rows = dynamic_cast<imaging::RowSequence*>(reduced.get());
    const imaging::Size size = reduced->GetSize();
    std::vector<std::uint8_t> band(std::size_t(size.width) * 3 * 16);
    for (auto _ : state) {
        auto reader = rows->OpenRows(0, size.width, 0);
        // The last band may be shorter: 1500 rows make 93 bands of 16 and a final one of 12.
        for (int y = 0; y < size.height; y += 16)
            benchmark::DoNotOptimize(reader->ReadRows(std::min(16, size.height - y), std::size_t(size.width) * 3, band.data()));
    }
    // The label shows the reduced size really decoded, so a change in the chosen reduction is
    // visible beside the time.
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}
BENCHMARK(BM_JpegRowsForFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderTurned1080x1620(benchmark::State& state) {
    CWICImageLoaderPtr picture = decode::OpenDecodedPicture(SamplePath());
    // Turned before timing starts; the target box has its sides swapped to match, 4000 x 6000
    // scaling by 0.27 to 1080 x 1620.
    picture->RotateOrientation(true);
    for (auto _ : state) {
        FCObjImage frame;
        benchmark::DoNotOptimize(picture->RenderToBitmap(1080, 1620, frame));
    }
}
BENCHMARK(BM_RenderTurned1080x1620)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullBitmap(benchmark::State& state) {
    CWICImageLoaderPtr picture = decode::OpenDecodedPicture(SamplePath());
    for (auto _ : state) benchmark::DoNotOptimize(picture->GetFullBitmap(false));
}
BENCHMARK(BM_FullBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadMetadata(benchmark::State& state) {
    for (auto _ : state) {
        CExifInfo info;
        info.Read(SamplePath(), imaging::ContainerFormat::Jpeg);
        benchmark::DoNotOptimize(info.dpi_x);
    }
}
BENCHMARK(BM_ReadMetadata)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--write-sample") == 0) {
        // The size is taken only when both numbers are given; a width alone leaves argc at 4 and
        // gives 6000 x 4000.
        const int w = argc >= 5 ? std::atoi(argv[3]) : 6000, h = argc >= 5 ? std::atoi(argv[4]) : 4000;
        return WriteSample(QString::fromLocal8Bit(argv[2]), w, h) ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--full-decode") == 0) {
        CWICImageLoaderPtr picture = decode::OpenDecodedPicture(QString::fromLocal8Bit(argv[2]));
        return picture && picture->GetFullBitmap(false) ? 0 : 1;
    }
    // Settings and caches of a throw-away root, never the user's own.
    if (!qEnvironmentVariableIsSet("GLIMMORA_ROOT"))
        qputenv("GLIMMORA_ROOT", (QDir::tempPath() + "/glimmora-bench-root").toUtf8());
    SamplePath();  // made before timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
