// Still GIF fit figures on a 24-megapixel picture (6000 x 4000, 256 colours, not interlaced):
// - GiflibLinesFloor: giflib's DGifGetLine over the whole raster of the file, rows discarded,
//   on one thread: no fit render of this file can be faster with giflib.
// - OursLinesFloor: the same rows through our own LZW decoder (giflib reads the headers), from
//   the file, rows discarded, on one thread: the lower floor this viewer's fit stands on.
// - OursFirstFrameRows: our first frame read top to bottom as BGRA rows (decode and palette
//   lookup), as the banded scaler pulls it.
// - OursFit: the fit to 1920 x 1080 (1620 x 1080) through the scaler, as `glimmora-tool render
//   --fit` makes it.
// GLIMMORA_BENCH_GIF=FILE measures FILE instead of the picture made here (e.g. the gif.gif that
// bench/format_fit_compare.sh leaves in its work folder), fitted the same way.
// Run: taskset -c 6-11 build/release/bench/bench_gif_decode
#include "sample_photo.h"
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/gif_raster_lines.h"
#include "platform/imaging/scaler.h"
#include "platform/imaging/scaler_rows.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace imaging;

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kFitWidth = 1920, kFitHeight = 1080;

int AppendToArray(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// The sample photo reduced to 256 colours by giflib's own quantiser.
QByteArray MakeGif() {
    const QByteArray jpeg = bench_sample::PhotoJpeg(kWidth, kHeight);
    std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
    tjhandle tj = tjInitDecompress();
    const bool decoded =
        tj && tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size(),
                            rgb.data(), kWidth, 0, kHeight, TJPF_RGB, 0) == 0;
    if (tj) tjDestroy(tj);
    if (!decoded) return {};
    const std::size_t pixels = std::size_t(kWidth) * kHeight;
    std::vector<GifByteType> r(pixels), g(pixels), b(pixels), indices(pixels);
    for (std::size_t i = 0; i < pixels; ++i) r[i] = rgb[3 * i], g[i] = rgb[3 * i + 1], b[i] = rgb[3 * i + 2];
    int colors = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(kWidth, kHeight, &colors, r.data(), g.data(), b.data(), indices.data(), palette.data()) !=
        GIF_OK)
        return {};
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToArray, &error);
    if (!gif) return {};
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < kHeight; ++y)
        ok = EGifPutLine(gif, indices.data() + std::size_t(y) * kWidth, kWidth) == GIF_OK;
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

struct Picture {
    QTemporaryDir dir;
    QString path;
    Picture() {
        if (const char* given = std::getenv("GLIMMORA_BENCH_GIF")) {
            path = QString::fromLocal8Bit(given);
            return;
        }
        const QByteArray bytes = MakeGif();
        QFile f(dir.path() + "/photo.gif");
        if (!bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) path = f.fileName();
    }
};

Picture& ThePicture() {
    static Picture picture;
    return picture;
}

// The first image's raster through giflib's DGifGetLine, every row into one line and dropped.
bool DecodeAllLines(const FileRange& range) {
    GifPass pass(range);
    if (!pass.Open() || pass.NextImage() != GifPass::Step::Image) return false;
    const int width = pass.Gif()->Image.Width, height = pass.Gif()->Image.Height;
    std::vector<GifByteType> line(static_cast<std::size_t>(width));
    bool ok = true;
    for (int y = 0; ok && y < height; ++y) ok = DGifGetLine(pass.Gif(), line.data(), width) == GIF_OK;
    benchmark::DoNotOptimize(line.data());
    return ok;
}

void BM_GiflibLinesFloor(benchmark::State& state) {
    const FileRange range = FileRange::Whole(FileStream::Open(ThePicture().path));
    for (auto _ : state)
        if (!DecodeAllLines(range)) state.SkipWithError("decode failed");
}

void BM_OursLinesFloor(benchmark::State& state) {
    const FileRange range = FileRange::Whole(FileStream::Open(ThePicture().path));
    for (auto _ : state) {
        GifPass pass(range);
        if (!pass.Open() || pass.NextImage() != GifPass::Step::Image) {
            state.SkipWithError("no image");
            return;
        }
        const int width = pass.Gif()->Image.Width, height = pass.Gif()->Image.Height;
        std::vector<GifByteType> line(static_cast<std::size_t>(width));
        GifRasterLines lines(range, pass);
        bool ok = true;
        for (int y = 0; ok && y < height; ++y) ok = lines.Next(line.data());
        if (!ok || lines.TakenOverByGiflib()) state.SkipWithError("not decoded by our own decoder");
        benchmark::DoNotOptimize(line.data());
    }
}

BitmapFramePtr FirstFrame() {
    auto decoder = CreateDecoderFromFile(ThePicture().path);
    return decoder ? decoder->GetFrame(0) : nullptr;
}

void BM_OursFirstFrameRows(benchmark::State& state) {
    const BitmapFramePtr frame = FirstFrame();
    auto* sequence = dynamic_cast<RowSequence*>(frame.get());
    if (!sequence) {
        state.SkipWithError("no rows in sequence");
        return;
    }
    const Size size = frame->GetSize();
    constexpr int kBand = 64;
    const std::size_t stride = std::size_t(size.width) * 4;
    std::vector<std::uint8_t> band(stride * kBand);
    for (auto _ : state) {
        std::unique_ptr<RowReader> reader = sequence->OpenRows(0, size.width, 0);
        bool ok = reader != nullptr;
        for (int y = 0; ok && y < size.height; y += kBand)
            ok = reader->ReadRows(std::min(kBand, size.height - y), stride, band.data());
        if (!ok) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(band.data());
    }
}

void BM_OursFit(benchmark::State& state) {
    const BitmapFramePtr frame = FirstFrame();
    if (!frame) {
        state.SkipWithError("no decoder");
        return;
    }
    const Size size = frame->GetSize();
    int w = kFitWidth,
        h = int((std::int64_t(kFitWidth) * size.height * 2 + size.width) / (2 * std::int64_t(size.width)));
    if (h > kFitHeight)
        h = kFitHeight,
        w = int((std::int64_t(kFitHeight) * size.width * 2 + size.height) / (2 * std::int64_t(size.height)));
    const BitmapSourcePtr fit = ScaleSource(frame, w, h, InterpolationMode::Fant);
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    for (auto _ : state) {
        if (!fit->CopyPixels(nullptr, std::size_t(w) * 4, out.size(), out.data())) state.SkipWithError("fit failed");
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_GiflibLinesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursLinesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursFirstFrameRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursFit)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
