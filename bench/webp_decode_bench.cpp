// Still WebP decode figures on a 16-megapixel photo-like lossy picture (4896 x 3264, q85):
// - LibwebpFitFromMemory: libwebp's scaled, threaded decode of the bytes already in memory,
//   rows discarded: the floor a fit render of this file can reach.
// - OursFit: our decoder's reduced decode at the fit size of 1920 x 1080 (1620 x 1080), as the
//   scaler chain asks for it.
// - OursWhole / OursZoomRect: the whole picture at full size against a 1920 x 1080 rectangle of
//   it at full size (a zoomed view), which libwebp's cropping decodes without the rest.
// GLIMMORA_BENCH_WEBP=FILE measures that file instead (the fit size follows its own).
#include "sample_photo.h"
#include "platform/imaging/decoder_factory.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace imaging;

namespace {

int kWidth = 4896, kHeight = 3264, kFitWidth = 1620, kFitHeight = 1080;

struct Picture {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    Picture() {
        if (const char* given = std::getenv("GLIMMORA_BENCH_WEBP")) {
            QFile f(QString::fromLocal8Bit(given));
            if (!f.open(QIODevice::ReadOnly)) return;
            bytes = f.readAll();
            if (!WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), &kWidth,
                             &kHeight))
                return;
            // Fitted into 1920 x 1080, as the fit render asks for it.
            const double scale = std::min(1920.0 / kWidth, 1080.0 / kHeight);
            kFitWidth = std::max(1, int(kWidth * scale + 0.5));
            kFitHeight = std::max(1, int(kHeight * scale + 0.5));
            path = f.fileName();
            return;
        }
        const QByteArray jpeg = bench_sample::PhotoJpeg(kWidth, kHeight);
        std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
        tjhandle tj = tjInitDecompress();
        const bool decoded = tj && tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                                 (unsigned long)jpeg.size(), rgb.data(), kWidth, 0, kHeight, TJPF_RGB,
                                                 0) == 0;
        if (tj) tjDestroy(tj);
        if (!decoded) return;
        std::uint8_t* out = nullptr;
        const std::size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 85, &out);
        bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
        WebPFree(out);
        QFile f(dir.path() + "/photo.webp");
        if (!bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) path = f.fileName();
    }
};

Picture& ThePicture() {
    static Picture picture;
    return picture;
}

void BM_LibwebpFitFromMemory(benchmark::State& state) {
    const QByteArray& bytes = ThePicture().bytes;
    std::vector<std::uint8_t> buffer(std::size_t(kFitWidth) * kFitHeight * 3);
    for (auto _ : state) {
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        config.options.use_threads = 1;
        config.options.use_scaling = 1;
        config.options.scaled_width = kFitWidth;
        config.options.scaled_height = kFitHeight;
        config.output.colorspace = MODE_BGR;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = buffer.data();
        config.output.u.RGBA.stride = kFitWidth * 3;
        config.output.u.RGBA.size = buffer.size();
        if (WebPDecode(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), &config) !=
            VP8_STATUS_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Our frame, reduced to `fit` when given, copying `rect` (nullptr: all of it).
void Ours(benchmark::State& state, bool fit, const Rect* rect) {
    auto decoder = CreateDecoderFromFile(ThePicture().path);
    BitmapSourcePtr source = decoder ? decoder->GetFrame(0) : nullptr;
    if (source && fit) source = source->CreateReduced(kFitWidth, kFitHeight);
    if (!source) {
        state.SkipWithError("no decoder");
        return;
    }
    const Size size = source->GetSize();
    const int width = rect ? rect->width : size.width, height = rect ? rect->height : size.height;
    const std::size_t stride = std::size_t(width) * std::size_t(BitsPerPixel(source->GetPixelFormat()) / 8);
    std::vector<std::uint8_t> buffer(stride * std::size_t(height));
    for (auto _ : state) {
        if (!source->CopyPixels(rect, stride, buffer.size(), buffer.data())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_OursFit(benchmark::State& state) { Ours(state, true, nullptr); }
void BM_OursWhole(benchmark::State& state) { Ours(state, false, nullptr); }
void BM_OursZoomRect(benchmark::State& state) {
    const Rect rect{(kWidth - 1920) / 2, (kHeight - 1080) / 2, 1920, 1080};
    Ours(state, false, &rect);
}

}  // namespace

BENCHMARK(BM_LibwebpFitFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursFit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursZoomRect)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
