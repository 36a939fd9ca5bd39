// Collecting a folder of 10 000 pictures with mixed names: the time to the sorted list, for the
// collector alone and through the folder list with its thread and hand-over; and the logical
// comparison itself (direct, and with precomputed keys).
//
//   bench_folder                       Google Benchmark runs on a folder made under /tmp
//   bench_folder --make-folder DIR     only make the folder (for timing `ls -v` beside us)
//   bench_folder --list DIR/NAME       one collection through the folder list, prints "i/n"
#include "folder/current_folder_image.h"
#include "platform/shell/natural_compare.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kPictures = 10000;

// Names like a camera, a phone, a scanner and people make them; fixed seed, so the same
// folder every run. Every name is distinct; a few non-pictures are mixed in.
QStringList MixedNames() {
    std::mt19937 random(20261218);
    const char* words[] = {"Holiday", "holiday", "beach", "Été", "château", "Berg", "berg", "Ångström",
                           "家族", "party", "Party-2", "x"};
    const char* exts[] = {"jpg", "JPG", "jpeg", "png", "PNG", "gif", "tif", "webp", "bmp", "nef"};
    // The picture the benchmarks open; the rest are random.
    QStringList names = {QStringLiteral("IMG_0042.jpg")};
    QSet<QString> seen = {names.front()};
    int n = 1;
    while (n < kPictures) {
        const int kind = int(random() % 7);
        const QString ext = QString::fromUtf8(exts[random() % std::size(exts)]);
        QString name;
        switch (kind) {
        case 0: name = QStringLiteral("IMG_%1.%2").arg(random() % 100000, 4, 10, QLatin1Char('0')).arg(ext); break;
        case 1: name = QStringLiteral("DSC%1.%2").arg(random() % 100000, 5, 10, QLatin1Char('0')).arg(ext); break;
        case 2: name = QStringLiteral("photo (%1).%2").arg(random() % 20000).arg(ext); break;
        case 3:
            name = QStringLiteral("Screenshot 2024-%1-%2 at %3.%4.%5.%6")
                       .arg(random() % 12 + 1, 2, 10, QLatin1Char('0'))
                       .arg(random() % 28 + 1, 2, 10, QLatin1Char('0'))
                       .arg(random() % 24, 2, 10, QLatin1Char('0'))
                       .arg(random() % 60, 2, 10, QLatin1Char('0'))
                       .arg(random() % 60, 2, 10, QLatin1Char('0'))
                       .arg(ext);
            break;
        case 4: name = QStringLiteral("scan_%1_page%2.%3").arg(random() % 500).arg(random() % 40).arg(ext); break;
        case 5:
            name = QStringLiteral("%1 %2.%3").arg(QString::fromUtf8(words[random() % std::size(words)])).arg(random() % 3000).arg(ext);
            break;
        default: name = QStringLiteral("p%1x%2.%3").arg(random() % 1000).arg(random() % 1000).arg(ext); break;
        }
        if (seen.contains(name)) continue;
        seen.insert(name);
        names.append(name);
        if (++n % 20 == 0) names.append(QStringLiteral("notes %1.txt").arg(n));
    }
    return names;
}

bool MakeFolder(const QString& dir) {
    if (!QDir().mkpath(dir)) return false;
    for (const QString& name : MixedNames()) {
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

QString BenchFolder() {
    // Removed again at exit.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/glimmora-bench-folder-XXXXXX"));
    static const bool made = MakeFolder(dir.path());
    if (!made) std::fprintf(stderr, "cannot make the bench folder\n");
    return dir.path();
}

void BM_CollectFolderImages(benchmark::State& state) {
    const QString dir = BenchFolder();
    std::atomic<bool> stop{false};
    folder::FolderCollectResult result;
    for (auto _ : state) {
        folder::CollectFolderImages(dir, QStringLiteral("IMG_0042.jpg"), false, stop, &folder::GetShellViewOrder, result);
        benchmark::DoNotOptimize(result.names.size());
    }
    state.counters["pictures"] = double(result.names.size());
}
BENCHMARK(BM_CollectFolderImages)->Unit(benchmark::kMillisecond);

// From CollectFolder on the window thread to the 0x81F9 in the report window.
void BM_FolderListToReport(benchmark::State& state) {
    const QString dir = BenchFolder();
    QStringList names;
    int index = 0;
    for (auto _ : state) {
        folder::ListFolderInSteppingOrder(dir + QStringLiteral("/IMG_0042.jpg"), names, index);
        benchmark::DoNotOptimize(names.size());
    }
    state.counters["pictures"] = double(names.size());
}
BENCHMARK(BM_FolderListToReport)->Unit(benchmark::kMillisecond);

void BM_SortDirect(benchmark::State& state) {
    const QStringList names = MixedNames();
    for (auto _ : state) {
        QStringList copy = names;
        std::sort(copy.begin(), copy.end(),
                  [](const QString& a, const QString& b) { return platform::StrCmpLogical(a, b) < 0; });
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(BM_SortDirect)->Unit(benchmark::kMillisecond);

void BM_SortWithKeys(benchmark::State& state) {
    const QStringList names = MixedNames();
    for (auto _ : state) {
        std::vector<std::pair<platform::LogicalSortKey, int>> keys;
        keys.reserve(size_t(names.size()));
        for (int i = 0; i < names.size(); ++i) keys.emplace_back(platform::LogicalSortKey(names[i]), i);
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(keys.size());
    }
}
BENCHMARK(BM_SortWithKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make-folder") == 0) return MakeFolder(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
        QStringList names;
        int index = -1;
        if (!folder::ListFolderInSteppingOrder(QString::fromLocal8Bit(argv[2]), names, index)) return 1;
        // The same output a listing tool gives: the position, then one name a line.
        QByteArray out = QByteArray::number(index + 1) + '/' + QByteArray::number(names.size()) + '\n';
        for (const QString& name : names) out += name.toUtf8() + '\n';
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
