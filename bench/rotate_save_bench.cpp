// Saving a quarter turn of a 24-megapixel JPEG (rotate_auto_save on), side by side:
//  - TagInPlace: CCurrentImageState::Rotate, which rewrites the 16-bit orientation value in place;
//  - Exiv2Rewrite: exiv2 setting Exif.Image.Orientation and writing the metadata back (it
//    rewrites the file);
//  - Reencode: a JPEG without a tag to rewrite, so Rotate saves the whole picture anew (q95).
// After the in-place runs the file is compared with the original: every byte but the tag's
// must be unchanged, or the benchmark reports an error.
#include <benchmark/benchmark.h>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "sample_photo.h"
#include "view_render/thread_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>


namespace {

struct Samples {
    QTemporaryDir dir;
    QString tagged, untagged;
    QByteArray taggedBytes;
};

Samples& GetSamples() {
    static Samples* samples = [] {
        auto* s = new Samples;
        const QByteArray jpeg = bench_sample::PhotoJpeg(6000, 4000);
        s->untagged = s->dir.path() + "/untagged.jpg";
        s->tagged = s->dir.path() + "/tagged.jpg";
        for (const QString& path : {s->untagged, s->tagged}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) std::abort();
        }
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(s->tagged).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(1);
        image->writeMetadata();
        QFile f(s->tagged);
        if (!f.open(QIODevice::ReadOnly)) std::abort();
        s->taggedBytes = f.readAll();
        return s;
    }();
    return *samples;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int FileOrientation(const QString& path) {
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == image->exifData().end() ? 0 : int(it->toLong());
}

void BM_RotateAutoSave_TagInPlace(benchmark::State& bench) {
    Samples& samples = GetSamples();
    CAppConfig::Instance().rotate_auto_save = true;
    CCurrentImageState state;
    state.Open(samples.tagged);
    for (auto _ : bench) state.Rotate(true);
    const int shown = state.GetPicture()->metadata().orientation;
    state.Close();
    if (FileOrientation(samples.tagged) != shown) bench.SkipWithError("the file's tag is not the shown orientation");
    const QByteArray after = ReadAll(samples.tagged);
    qint64 differing = after.size() == samples.taggedBytes.size() ? 0 : -1;
    for (qsizetype i = 0; differing >= 0 && i < after.size(); ++i) differing += after[i] != samples.taggedBytes[i];
    if (differing < 0 || differing > 1) bench.SkipWithError("bytes other than the orientation value changed");
    bench.counters["bytes_changed"] = double(differing);
}
BENCHMARK(BM_RotateAutoSave_TagInPlace)->Unit(benchmark::kMicrosecond);

void BM_RotateAutoSave_Exiv2Rewrite(benchmark::State& bench) {
    Samples& samples = GetSamples();
    const QString copy = samples.dir.path() + "/exiv2.jpg";
    QFile::remove(copy);
    QFile::copy(samples.tagged, copy);
    const std::string path = QFile::encodeName(copy).toStdString();
    static const uint16_t kCycle[4] = {6, 3, 8, 1};
    int step = 0;
    for (auto _ : bench) {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = kCycle[step++ % 4];
        image->writeMetadata();
    }
}
BENCHMARK(BM_RotateAutoSave_Exiv2Rewrite)->Unit(benchmark::kMicrosecond);

void BM_RotateAutoSave_Reencode(benchmark::State& bench) {
    Samples& samples = GetSamples();
    const QString copy = samples.dir.path() + "/reencode.jpg";
    CAppConfig::Instance().rotate_auto_save = true;
    CCurrentImageState state;
    for (auto _ : bench) {
        // Each turn starts from the file without a tag: after one save it has one.
        bench.PauseTiming();
        QFile::remove(copy);
        QFile::copy(samples.untagged, copy);
        state.Open(copy);
        bench.ResumeTiming();
        state.Rotate(true);
    }
    state.Close();
    if (FileOrientation(copy) != 6) bench.SkipWithError("the turn was not saved");
}
BENCHMARK(BM_RotateAutoSave_Reencode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Settings and caches of a throw-away root, never the user's own.
    if (!qEnvironmentVariableIsSet("GLIMMORA_ROOT"))
        qputenv("GLIMMORA_ROOT", (QDir::tempPath() + "/glimmora-bench-root").toUtf8());
    QCoreApplication app(argc, argv);
    GetSamples();  // made before timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    view_render::ShutdownProcessPool();
    return 0;
}
