// Paint cost of a widget window: a toolbar-sized window of sprite buttons and a view-sized
// window with a filled background, painted whole and for one button's rectangle.
// Run: QT_QPA_PLATFORM=offscreen build/<preset>/bench/bench_widgets
#include "widgets/widget_window.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class SpriteButton : public widget_window::CWidgetItemBitmapButton {
public:
    SpriteButton(int id, const FCObjImage& strip) : CWidgetItemBitmapButton(id) { m_image = strip; }
};

class FilledWindow : public CWidgetWindow {
public:
    void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) override {
        // Right and bottom are exclusive here, so the width is right - left with no +1.
        dc.fillRect(QRect(left, top, right - left, bottom - top), QColor(0x27, 0x27, 0x27));
    }
};

FCObjImage Strip() {
    FCObjImage strip;
    strip.Allocate(34 * 3, -34, 32);
    for (int y = 0; y < 34; ++y) {
        for (int x = 0; x < 34 * 3; ++x) {
            std::uint8_t* p = strip.GetBits(x, y);
            // Alpha varies from pixel to pixel, so blending meets many coverage levels. At x=40,
            // y=10 the sum 310 wraps to 54 and the colour becomes 27; halving keeps colour at or
            // below alpha, as premultiplied pixels require.
            const std::uint8_t a = std::uint8_t((x * 7 + y * 3) & 0xFF);
            p[0] = p[1] = p[2] = std::uint8_t(a / 2);
            p[3] = a;
        }
    }
    return strip;
}

std::unique_ptr<FilledWindow> Toolbar(int width) {
    auto w = std::make_unique<FilledWindow>();
    w->resize(width, 60);
    const FCObjImage strip = Strip();
    for (int i = 0; i < 13; ++i) {
        auto* b = new SpriteButton(20000 + i, strip);
        // Buttons are 34 wide at a pitch of 46, leaving gaps of 12. The last one (i = 12) spans
        // 562 to 596, inside the 640 the callers pass.
        b->SetRect(CWidgetRect(10 + 46 * i, 13, 10 + 46 * i + 34, 47));
        w->AddItem(b);
    }
    return w;
}

// Image and painter are built once, outside the timed loop, so an iteration measures only
// PaintUpdateRect.
void Paint(benchmark::State& state, FilledWindow& w, const QRect& update) {
    QImage screen(w.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    for (auto _ : state) {
        w.PaintUpdateRect(painter, update);
        benchmark::DoNotOptimize(screen.constBits());
    }
    // An item is one pixel of the update rectangle: 38400 per pass for the full toolbar, 1156 for
    // one button.
    state.SetItemsProcessed(state.iterations() * qint64(update.width()) * update.height());
}

void BM_ToolbarFullPaint(benchmark::State& state) {
    auto w = Toolbar(640);
    Paint(state, *w, w->rect());
}
BENCHMARK(BM_ToolbarFullPaint);

void BM_ToolbarOneButton(benchmark::State& state) {
    auto w = Toolbar(640);
    // Exactly the second button: 10 + 46 * 1 = 56.
    Paint(state, *w, QRect(56, 13, 34, 34));
}
BENCHMARK(BM_ToolbarOneButton);

void BM_ViewSizedFullPaint(benchmark::State& state) {
    FilledWindow w;
    w.resize(1600, 1000);
    Paint(state, w, w.rect());
}
BENCHMARK(BM_ViewSizedFullPaint);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin on construction; a value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
