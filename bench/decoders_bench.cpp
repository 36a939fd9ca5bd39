// Decoder throughput on generated pictures: our JPEG path against TurboJPEG decoding the same
// bytes from memory (the difference is our file read), the scaled JPEG decode, PNG and BMP.
#include "platform/imaging/decoder_factory.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <vector>

using namespace imaging;

namespace {

// One set of generated pictures for all benchmarks. The JPEG is kept both as a file and as bytes,
// so that our decoder and plain TurboJPEG work on identical data.
struct Files {
    // Declared first, so it exists before the constructor writes into it. It removes the directory
    // and its files when it is destroyed.
    QTemporaryDir dir;
    QString jpeg, png, bmp;
    QByteArray jpegBytes;
    Files() {
        // A 24-megapixel photo-like gradient with noise-free texture.
        const int w = 6000, h = 4000;
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
                // Red and green are ramps across and down; blue is a texture that repeats every
                // 256 pixels.
                p[0] = std::uint8_t(x * 255 / w), p[1] = std::uint8_t(y * 255 / h), p[2] = std::uint8_t((x ^ y) & 0xFF);
            }
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
        // QByteArray copies the data, so TurboJPEG's buffer can be freed right after.
        jpegBytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
        tjFree(out);
        tjDestroy(tj);
        jpeg = Write("photo.jpg", jpegBytes);
        // PNG and BMP get the top left 2000 x 2000 pixels. Rows are copied singly because a source
        // row is 18,000 bytes long and only its first 6,000 are wanted.
        QImage small(2000, 2000, QImage::Format_RGB888);
        for (int y = 0; y < small.height(); ++y)
            std::memcpy(small.scanLine(y), &rgb[std::size_t(y) * w * 3], std::size_t(small.width()) * 3);
        png = dir.path() + "/picture.png";
        small.save(png, "PNG");
        bmp = dir.path() + "/picture.bmp";
        small.save(bmp, "BMP");
    }
    // Returns the full path. The file is closed when f goes out of scope, so the data is written
    // out before a decoder opens it.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.path() + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
};

// Built by whichever benchmark asks first. The callers fetch their path or bytes before their
// timing loop, so the generation is never timed, but even a single filtered benchmark pays for all
// the pictures.
Files& TheFiles() {
    static Files files;
    return files;
}

void DecodeFrame(benchmark::State& state, const QString& path, int minWidth) {
    auto decoder = CreateDecoderFromFile(path);
    BitmapSourcePtr source = decoder ? decoder->GetFrame(0) : nullptr;
    // A minWidth of 0 means full size. The minimum height of 1 leaves the choice to the width: 750
    // is an eighth of 6000 and 1500 a quarter. If no reduced source comes back, the full frame is
    // decoded.
    if (source && minWidth > 0) {
        if (auto reduced = source->CreateReduced(minWidth, 1)) source = reduced;
    }
    if (!source) {
        state.SkipWithError("no decoder");
        return;
    }
    // Read after the reduction, so the buffer and the rate both follow the size really decoded.
    const Size size = source->GetSize();
    const std::size_t stride = std::size_t(size.width) * std::size_t(BitsPerPixel(source->GetPixelFormat()) / 8);
    std::vector<std::uint8_t> buffer(stride * std::size_t(size.height));
    for (auto _ : state) {
        if (!source->CopyPixels(nullptr, stride, buffer.size(), buffer.data())) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts output pixels per pass, scaled by the iterations and divided by time. An eighth-size
    // decode of 750 x 500 counts 0.375, so its rate is not comparable with the full decode's.
    state.counters["Mpx/s"] = benchmark::Counter(double(size.width) * size.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JpegFull(benchmark::State& state) { DecodeFrame(state, TheFiles().jpeg, 0); }
void BM_JpegEighth(benchmark::State& state) { DecodeFrame(state, TheFiles().jpeg, 750); }
void BM_JpegQuarter(benchmark::State& state) { DecodeFrame(state, TheFiles().jpeg, 1500); }
void BM_PngFull(benchmark::State& state) { DecodeFrame(state, TheFiles().png, 0); }
void BM_BmpFull(benchmark::State& state) { DecodeFrame(state, TheFiles().bmp, 0); }

// The floor: TurboJPEG on bytes already in memory.
void BM_TurboJpegFromMemory(benchmark::State& state) {
    const QByteArray& bytes = TheFiles().jpegBytes;
    tjhandle tj = tjInitDecompress();
    // These sizes repeat those in the Files constructor and must change with them, as must the
    // 24.0 in the counter below.
    std::vector<std::uint8_t> buffer(std::size_t(6000) * 4000 * 3);
    for (auto _ : state) {
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()),
                      buffer.data(), 6000, 6000 * 3, 4000, TJPF_BGR, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    tjDestroy(tj);
    state.counters["Mpx/s"] = benchmark::Counter(24.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TurboJpegFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEighth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpFull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
