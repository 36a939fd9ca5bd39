// bench_prerender [benchmark flags]
//
// Stepping to the next picture of a folder of 24-megapixel JPEGs: the time from the request
// (CCurrentImageState::Open and a CViewRender of 1600 x 900) until the fit frame is complete,
// - when the neighbour's thumbnail was prepared ahead by the thumbnail-cache queue,
// - when only the shared cache on disk holds it (prepared by an earlier session or another program),
// - when nothing was prepared (also: the time until the first, provisional picture is shown),
//   for photos without and with an embedded EXIF thumbnail; there also the longest time the
//   window thread was held in one go (building the view, or one round of its events).
// The photos are generated once, reproducibly, into the temporary folder; the thumbnail cache
// lives below a private GLIMMORA_ROOT that is removed at the end.
#include "decode/current_image_state.h"
#include "platform/shell/thumbnail_cache.h"
#include "view_render/async_task_queue.h"
#include "view_render/pre_render_key_frame.h"
#include "view_render/system_cache.h"
#include "view_render/view_render.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotos = 4;
constexpr int kViewWidth = 1600, kViewHeight = 900;

// A photo-like picture (smooth colour fields plus grain), the same bytes on every machine.
bool WritePhoto(const QString& path, int w, int h, std::uint32_t seed) {
    std::vector<unsigned char> rgb(std::size_t(w) * h * 3);
    std::uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const int grain = int(s % 25) - 12;
            const double fx = double(x) / w, fy = double(y) / h, k = double(seed % 7);
            const double base[3] = {128 + 90 * std::sin((6.1 + k) * fx + 2.3 * fy),
                                    128 + 80 * std::sin(4.7 * fy - (3.1 + k) * fx * fy),
                                    128 + 70 * std::cos(9.3 * fx * fy + 1.7 * fx + k)};
            unsigned char* p = &rgb[(std::size_t(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c) p[c] = (unsigned char)std::clamp(int(base[c]) + grain, 0, 255);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool ok = tj && tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) == 0;
    QFile file(path);
    const bool written =
        ok && file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<char*>(jpeg), qint64(size)) == qint64(size);
    if (jpeg) tjFree(jpeg);
    if (tj) tjDestroy(tj);
    return written;
}

// The same photo as a camera writes it: an EXIF block with a 160 x 107 thumbnail after SOI.
bool AddExifThumbnail(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray jpeg = in.readAll();
    QImage picture;
    if (!picture.loadFromData(jpeg, "JPEG")) return false;
    QByteArray thumb;
    {
        QBuffer buffer(&thumb);
        buffer.open(QIODevice::WriteOnly);
        picture.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 80);
    }
    auto put16 = [](QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](QByteArray& b, quint32 v) { put16(b, int(v & 0xFFFF)); put16(b, int(v >> 16)); };
    auto entry = [&](QByteArray& b, int tag, int type, quint32 count, quint32 value) {
        put16(b, tag); put16(b, type); put32(b, count); put32(b, value);
    };
    QByteArray tiff("II");
    put16(tiff, 42);
    put32(tiff, 8);
    put16(tiff, 1);
    entry(tiff, 0x0112, 3, 1, 1);
    const quint32 ifd1 = 8 + 2 + 12 + 4;
    put32(tiff, ifd1);
    put16(tiff, 2);
    entry(tiff, 0x0201, 4, 1, ifd1 + 2 + 2 * 12 + 4);
    entry(tiff, 0x0202, 4, 1, quint32(thumb.size()));
    put32(tiff, 0);
    tiff += thumb;
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + tiff.size();
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append("Exif\0\0", 6).append(tiff);
    QFile out(to);
    return out.open(QIODevice::WriteOnly) && out.write(jpeg.left(2) + app1 + jpeg.mid(2)) > 0;
}

const std::deque<QString>& PhotoNames() {
    static const std::deque<QString> names = [] {
        std::deque<QString> n;
        for (int i = 0; i < kPhotos; ++i) n.push_back(QStringLiteral("photo%1.jpg").arg(i));
        return n;
    }();
    return names;
}

QString PhotoFolder() {
    static const QString folder = [] {
        const QString f = QDir::tempPath() + "/glimmora-bench-prerender";
        QDir().mkpath(f);
        for (int i = 0; i < kPhotos; ++i) {
            const QString p = f + "/" + PhotoNames()[std::size_t(i)];
            if (!QFile::exists(p)) WritePhoto(p, 6000, 4000, 2463534242u + 977u * std::uint32_t(i));
        }
        return f;
    }();
    return folder;
}

QString PhotoPath(int i) { return PhotoFolder() + "/" + PhotoNames()[std::size_t(i % kPhotos)]; }

QString CameraPhotoPath(int i) {
    static const QString folder = [] {
        const QString f = QDir::tempPath() + "/glimmora-bench-prerender-exif";
        QDir().mkpath(f);
        for (int k = 0; k < kPhotos; ++k) {
            const QString p = f + "/" + PhotoNames()[std::size_t(k)];
            if (!QFile::exists(p)) AddExifThumbnail(PhotoPath(k), p);
        }
        return f;
    }();
    return folder + "/" + PhotoNames()[std::size_t(i % kPhotos)];
}
// The picture stepped to in round i: never the first, so it always has a predecessor.
int StepTarget(int round) { return 1 + round % (kPhotos - 1); }

template <class Predicate>
void PumpUntil(Predicate done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Forget(const QString& path) {
    platform::ThumbnailCache::Instance().ClearMemory();
    platform::ThumbnailFileStamp stamp;
    if (!platform::ThumbnailCache::StampOf(path, stamp)) return;
    for (const auto& f : platform::kThumbnailSizeFolders)
        QFile::remove(platform::ThumbnailCache::Root() + f.name + "/" + platform::ThumbnailCache::EntryFileName(stamp.uri));
}

struct StepTimes {
    double first = -1;    // seconds until the first frame (provisional or not)
    double complete = 0;  // seconds until the complete fit frame
    double longestHold = 0;  // the longest the window thread was busy in one go, in seconds
};

// Shows the picture and waits for the complete fit frame. The window thread's holds are the
// building of the view and each round of event handling on the way.
StepTimes Step(const QString& path) {
    StepTimes times;
    const auto start = Clock::now();
    CCurrentImageState& state = CCurrentImageState::Instance();
    state.Open(path);
    const imaging::Size size = state.GetPicture()->GetDisplaySize();
    const auto built = Clock::now();
    CViewRender view(ViewPicture{size.width, size.height}, kViewWidth, kViewHeight, nullptr);
    auto& kf = dynamic_cast<CPreRenderKeyFrame&>(*view.GetPreRender());
    times.longestHold = std::chrono::duration<double>(Clock::now() - built).count();
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    if (kf.GetFrameBitmap(false)) times.first = since(start);
    while (!kf.IsFitComplete()) {
        const auto round = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        times.longestHold = std::max(times.longestHold, since(round));
        if (times.first < 0 && kf.GetFrameBitmap(false)) times.first = since(start);
        if (!kf.IsFitComplete()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    times.complete = since(start);
    // What the view's queues still do (nothing once complete) must not spill into the next step.
    for (CAsyncTaskQueue* queue : {&state.GetQueue(), &state.GetStandInQueue()}) {
        queue->WaitRunning();
        PumpUntil([&] { return queue->RunningCount() == 0; });
    }
    return times;
}

// Prepares the neighbours of picture i - 1 as on a first collection of the folder (picture i
// comes first). Passing through another folder first makes the queue forget what it did.
void PrepareNext(int i) {
    CSystemCache& cache = CSystemCache::Instance();
    cache.SetCurrent(PhotoFolder() + "/elsewhere", 0, {});
    cache.SetCurrent(PhotoFolder(), i - 1, PhotoNames());
    PumpUntil([&] { return cache.PendingCount() == 0 && cache.RunningCount() == 0; });
}

void BM_StepToPreparedNeighbour(benchmark::State& state) {
    CSystemCache::Instance().Start();
    int i = 0, round = 0;
    for (auto _ : state) {
        i = StepTarget(++round);
        Forget(PhotoPath(i));
        PrepareNext(i);
        state.SetIterationTime(Step(PhotoPath(i)).complete);
    }
}

void BM_StepToPictureInSharedCacheOnly(benchmark::State& state) {
    CSystemCache::Instance().Start();
    int i = 0, round = 0;
    double firstTotal = 0, longestHold = 0;
    for (auto _ : state) {
        i = StepTarget(++round);
        Forget(PhotoPath(i));
        PrepareNext(i);
        platform::ThumbnailCache::Instance().ClearMemory();  // as in a new session: only the 1024 entry on disk
        const StepTimes times = Step(PhotoPath(i));
        firstTotal += times.first;
        longestHold = std::max(longestHold, times.longestHold);
        state.SetIterationTime(times.complete);
    }
    state.counters["first_frame_ms"] = benchmark::Counter(firstTotal * 1000.0 / double(state.iterations()));
    state.counters["longest_hold_ms"] = benchmark::Counter(longestHold * 1000.0);
}

void BM_StepToUnpreparedPicture(benchmark::State& state) {
    int i = 0, round = 0;
    double firstTotal = 0, longestHold = 0;
    for (auto _ : state) {
        i = StepTarget(++round);
        Forget(PhotoPath(i));
        const StepTimes times = Step(PhotoPath(i));
        firstTotal += times.first;
        longestHold = std::max(longestHold, times.longestHold);
        state.SetIterationTime(times.complete);
    }
    state.counters["first_frame_ms"] = benchmark::Counter(firstTotal * 1000.0 / double(state.iterations()));
    state.counters["longest_hold_ms"] = benchmark::Counter(longestHold * 1000.0);
}

// The part of every step that is not the pre-renderer's: opening the file (headers, metadata).
void BM_OpenOnly(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) CCurrentImageState::Instance().Open(PhotoPath(++i));
}

// Pieces of the step without a prepared thumbnail: making the thumbnail (reduced decode and
// scaling) and writing the shared entry back.
void BM_MakeThumbnail1350(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::ThumbnailCache::MakeThumbnail(PhotoPath(1), 1350, nullptr, nullptr));
}

void BM_WriteSharedEntry1024(benchmark::State& state) {
    const QImage made = platform::ThumbnailCache::MakeThumbnail(PhotoPath(1), 1024, nullptr, nullptr);
    platform::ThumbnailFileStamp stamp;
    platform::ThumbnailCache::StampOf(PhotoPath(1), stamp);
    for (auto _ : state)
        platform::ThumbnailCache::WriteEntry(platform::ThumbnailCache::Root() + "xx-large/", stamp, made, 6000, 4000);
}

// As above, for photos that carry an embedded EXIF thumbnail, as camera files do.
void BM_StepToUnpreparedCameraPhoto(benchmark::State& state) {
    int i = 0, round = 0;
    double firstTotal = 0, longestHold = 0;
    for (auto _ : state) {
        i = StepTarget(++round);
        Forget(CameraPhotoPath(i));
        const StepTimes times = Step(CameraPhotoPath(i));
        firstTotal += times.first;
        longestHold = std::max(longestHold, times.longestHold);
        state.SetIterationTime(times.complete);
    }
    state.counters["first_frame_ms"] = benchmark::Counter(firstTotal * 1000.0 / double(state.iterations()));
    state.counters["longest_hold_ms"] = benchmark::Counter(longestHold * 1000.0);
}

BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeThumbnail1350)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSharedEntry1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepToPreparedNeighbour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StepToPictureInSharedCacheOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StepToUnpreparedPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_StepToUnpreparedCameraPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + "/glimmora-bench-root-XXXXXX");
    qputenv("GLIMMORA_ROOT", root.path().toUtf8());
    QGuiApplication app(argc, argv);
    PhotoFolder();
    CameraPhotoPath(0);
    InstallPreRenderers({});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CCurrentImageState::Instance().Close();
    CSystemCache::ReleaseInstance();
    return 0;
}
