// How long a skinned window takes to exist and to paint once: the message box and the
// context menu from the staged res.zip, with the archive already open (the usual case) and
// with it opened afresh (the first window of a run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/skin/skin_archive.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/message_box.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    static QTemporaryDir root;
    qputenv("GLIMMORA_ROOT", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_skin";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    skin::SetResourceArchive(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"), QStringLiteral("res.zip"));
}

void BM_MessageBoxCreateAndPaint(benchmark::State& state) {
    Setup();
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        if (fresh) skin::CSkinArchive::ClearCache();
        CMessageBox box(nullptr, QStringLiteral("保存失败，请检查文件是否被占用。"), kMsgBoxOkCancel, QStringLiteral("center"), false);
        box.Create(nullptr, QString(), 0, 0);
        box.show();
        QImage img = box.grab().toImage();
        benchmark::DoNotOptimize(img.constBits());
        box.Close(0);
    }
}
BENCHMARK(BM_MessageBoxCreateAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ContextMenuCreateAndPaint(benchmark::State& state) {
    Setup();
    QObject owner;
    for (auto _ : state) {
        CContextMenu menu(&owner, QString(), true);
        menu.ShowAt(QPoint(10, 10), QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000));
        QImage img = menu.grab().toImage();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ContextMenuCreateAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
