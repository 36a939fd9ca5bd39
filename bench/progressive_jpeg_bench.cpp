// Progressive JPEG figures on a 24-megapixel photo (the benchmark photo made progressive
// losslessly, or the file given with --file PATH):
// - Floor: libjpeg's own single-thread decode at the DCT scale our fit reads (the smallest n/8
//   still covering the fit), every row read and discarded: what a fit of this file cannot beat
//   while its decoding is sequential.
// - OursFit: the viewer's fit render (the same call glimmora-tool render --fit makes).
// - OursFirstScan: the picture of the first scan(s) at the scale the stand-in asks for (a quarter
//   of the fit on each side: 1/8 here).
// bench_progressive_jpeg --floor FILE W H [RUNS]   prints the floor's median milliseconds for
//                                                  a fit into W x H (for shell scripts)
#include "decode/image_loader.h"
#include "image/obj_image.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/jpeg_decoder.h"
#include "sample_photo.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kFitWidth = 1620, kFitHeight = 1080;

QString g_path;

// The benchmark photo rewritten progressive without loss (the same coefficients).
bool WriteProgressiveSample(const QString& path) {
    const QByteArray jpeg = bench_sample::PhotoJpeg(6000, 4000);
    if (jpeg.isEmpty()) return false;
    tjhandle tj = tjInitTransform();
    if (!tj) return false;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    tjtransform transform{};
    transform.options = TJXOPT_PROGRESSIVE;
    const bool ok = tjTransform(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size(), 1,
                                &out, &outSize, &transform, 0) == 0;
    tjDestroy(tj);
    QFile file(path);
    const bool written = ok && file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(out), qint64(outSize)) == qint64(outSize);
    tjFree(out);
    return written;
}

const QString& SamplePath() {
    if (g_path.isEmpty()) {
        g_path = QDir::tempPath() + "/glimmora-bench-24mp-progressive.jpg";
        if (!QFile::exists(g_path)) WriteProgressiveSample(g_path);
    }
    return g_path;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A libjpeg decompressor on `bytes` with the header read (the default error handler ends the
// program: only well-formed files are given).
struct HeaderRead {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    explicit HeaderRead(const QByteArray& bytes) {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&cinfo, TRUE);
    }
    ~HeaderRead() { jpeg_destroy_decompress(&cinfo); }
};

// libjpeg's decode of `bytes` at the smallest n/8 scale covering fitW x fitH, rows discarded,
// with the settings our decoder uses.
bool FloorDecode(const QByteArray& bytes, int fitW, int fitH) {
    HeaderRead opened(bytes);
    jpeg_decompress_struct& cinfo = opened.cinfo;
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.scale_denom = 8;
    cinfo.scale_num = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        jpeg_calc_output_dimensions(&cinfo);
        if (int(cinfo.output_width) >= fitW && int(cinfo.output_height) >= fitH) break;
    }
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> rows(std::size_t(cinfo.output_width) * cinfo.output_components * 16);
    JSAMPROW pointers[16];
    for (int k = 0; k < 16; ++k) pointers[k] = rows.data() + std::size_t(k) * cinfo.output_width * cinfo.output_components;
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, pointers, 16);
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The fit size of the picture inside 1920 x 1080, as glimmora-tool computes it.
void FitInside(int w, int h, int fitW, int fitH, int* outW, int* outH) {
    if (qint64(fitW) * h <= qint64(fitH) * w) {
        *outW = fitW;
        *outH = int(std::clamp<qint64>((qint64(fitW) * h * 2 + w) / (2 * qint64(w)), 1, fitH));
    } else {
        *outH = fitH;
        *outW = int(std::clamp<qint64>((qint64(fitH) * w * 2 + h) / (2 * qint64(h)), 1, fitW));
    }
}

void BM_Floor(benchmark::State& state) {
    const QByteArray bytes = FileBytes(SamplePath());
    for (auto _ : state) benchmark::DoNotOptimize(FloorDecode(bytes, kFitWidth, kFitHeight));
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OursFit(benchmark::State& state) {
    for (auto _ : state) {
        CWICImageLoaderPtr picture = decode::OpenDecodedPicture(SamplePath());
        FCObjImage frame;
        benchmark::DoNotOptimize(picture && picture->RenderToBitmap(kFitWidth, kFitHeight, frame));
    }
}
BENCHMARK(BM_OursFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OursFirstScan(benchmark::State& state) {
    for (auto _ : state) {
        const imaging::BitmapDecoderPtr decoder = imaging::CreateDecoderFromFile(SamplePath());
        benchmark::DoNotOptimize(imaging::DecodeProgressiveJpegFirstScans(decoder, kFitWidth / 4, kFitHeight / 4));
    }
}
BENCHMARK(BM_OursFirstScan)->Unit(benchmark::kMillisecond)->UseRealTime();

int PrintFloor(const QString& path, int w, int h, int runs) {
    const QByteArray bytes = FileBytes(path);
    if (bytes.isEmpty() || w <= 0 || h <= 0) return 1;
    int pw = 0, ph = 0;
    {
        const HeaderRead opened(bytes);
        FitInside(int(opened.cinfo.image_width), int(opened.cinfo.image_height), w, h, &pw, &ph);
    }
    std::vector<double> ms;
    for (int i = 0; i < std::max(1, runs); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        FloorDecode(bytes, pw, ph);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.1f\n", ms[ms.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--floor") == 0)
        return PrintFloor(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                          argc >= 6 ? std::atoi(argv[5]) : 7);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) g_path = QString::fromLocal8Bit(argv[++i]);
        else rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    // Settings and caches of a throw-away root, never the user's own.
    if (!qEnvironmentVariableIsSet("GLIMMORA_ROOT"))
        qputenv("GLIMMORA_ROOT", (QDir::tempPath() + "/glimmora-bench-root").toUtf8());
    SamplePath();  // made before timing starts
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
