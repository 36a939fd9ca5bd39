// The image view's costs on the window thread: one full repaint of a 1600 x 900 view over a
// fitted picture, the repaint of one lit arrow strip, one step of the arrow fade and one
// wheel notch of zoom with its repaint.
//   QT_QPA_PLATFORM=offscreen build/<preset>/bench/bench_image_view
#include "app_config.h"
#include "decode/current_image_state.h"
#include "image/resource_picture.h"
#include "image_view/wnd_main_image_view.h"
#include "view_render/view_render.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Setup {
    QTemporaryDir data;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QWidget> main;
    WndMainImageView* view = nullptr;
    QImage target{1600, 900, QImage::Format_ARGB32_Premultiplied};

    Setup() {
        qputenv("GLIMMORA_ROOT", data.path().toLocal8Bit());
        static int argc = 1;
        static char name[] = "bench_image_view";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        const QString resources = ResourcePicturePath(QString());
        QDir().mkpath(resources);
        const QDir staged(QStringLiteral(GLIMMORA_STAGE_DIR "/resources"));
        for (const QString& file : staged.entryList({QStringLiteral("*.png")}, QDir::Files))
            QFile::copy(staged.filePath(file), resources + file);
        // Below the size that is scaled off the window thread, so the fit frame is there at once.
        QImage picture(1200, 900, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 1200, 900);
        g.setColorAt(0, QColor(30, 90, 160));
        g.setColorAt(1, QColor(220, 180, 60));
        p.fillRect(picture.rect(), g);
        p.end();
        const QString path = data.path() + "/picture.png";
        picture.save(path);
        main = std::make_unique<QWidget>();
        main->resize(1600, 900);
        view = new WndMainImageView(main.get());
        view->setGeometry(0, 0, 1600, 900);
        main->show();
        CCurrentImageState::Instance().Open(path);
        view->ShowImage();
        CAppConfig::Instance().mouse_wheel_action = 1;
    }
};

Setup& Shared() {
    static Setup* setup = new Setup;  // kept to the end: Qt's statics go first at exit
    return *setup;
}

void BM_PaintFullView(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        QPainter p(&s.target);
        benchmark::DoNotOptimize(s.view->PaintUpdateRect(p, QRect(0, 0, 1600, 900)));
    }
}
BENCHMARK(BM_PaintFullView)->Unit(benchmark::kMicrosecond);

void BM_PaintLitArrow(benchmark::State& state) {
    Setup& s = Shared();
    auto* arrow = dynamic_cast<main_view::CTurnPageItem*>(s.view->FindItem(main_view::kItemTurnPrevious));
    arrow->SetVisible(true);
    arrow->OnMouseEnter();
    while (arrow->IsTimerRunning()) arrow->OnTimer();
    const QRect strip = arrow->GetRect().ToQRect();
    for (auto _ : state) {
        QPainter p(&s.target);
        benchmark::DoNotOptimize(s.view->PaintUpdateRect(p, strip));
    }
    arrow->SetVisible(false);
}
BENCHMARK(BM_PaintLitArrow)->Unit(benchmark::kMicrosecond);

void BM_FadeStep(benchmark::State& state) {
    Setup& s = Shared();
    auto* arrow = dynamic_cast<main_view::CTurnPageItem*>(s.view->FindItem(main_view::kItemTurnNext));
    int n = 0;
    for (auto _ : state) {
        // In and out in turn, so every step copies and fades the picture.
        if (n++ % 10 == 0) (n / 10) % 2 ? arrow->OnMouseLeave() : arrow->OnMouseEnter();
        arrow->OnTimer();
    }
    arrow->StopTimer();
}
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMicrosecond);

void BM_WheelNotchZoom(benchmark::State& state) {
    Setup& s = Shared();
    int n = 0;
    for (auto _ : state) {
        // Out and back in, so the ratio stays near the fit.
        s.view->OnMouseWheel((n++ % 2) ? -120 : 120, false, false, QPoint(800, 450));
        QPainter p(&s.target);
        s.view->PaintUpdateRect(p, QRect(0, 0, 1600, 900));
    }
}
BENCHMARK(BM_WheelNotchZoom)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
