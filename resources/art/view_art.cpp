// Draws the image view's pictures into a folder, each at single and double size:
//
//   glimmora_view_art <output folder>
//
// writes turn_page_indicator, loading, not_exist_bg, home_slogan and home_open as "name.png"
// and "name@2x.png". Everything is drawn with QPainter from numbers in this file, so the
// pictures come out the same on every build. The double-size pictures are drawn afresh at
// twice the scale, not enlarged, so that they stay sharp.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "art_support.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The palette of the dialogs: dark canvas, light text, one warm accent.
const QColor kCanvas(39, 39, 39);
const QColor kText(238, 238, 238);
const QColor kAccent(0xFF, 0x7A, 0x22);
const QColor kAccentHot(0xFF, 0x8F, 0x45);
const QColor kAccentPushed(0xE8, 0x66, 0x12);

const char* kFace = "Noto Sans CJK SC";

using Painter = std::function<void(QPainter&)>;

void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont Face(int pixels, QFont::Weight weight) {
    QFont font(QString::fromLatin1(kFace));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Draws a picture of logical size w x h at `scale` and writes it.
bool Write(const QString& folder, const QString& name, int w, int h, int scale, const Painter& draw) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        Smooth(p);
        p.scale(scale, scale);
        draw(p);
    }
    const QString file = folder + "/" + name + (scale == 2 ? "@2x.png" : ".png");
    if (!img.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// The left page-turn strip: a shade that deepens toward the window's edge and a round button
// with a chevron in the middle. Its top and bottom five rows are plain shade, so the view can
// stretch them over any height. The right arrow is this picture mirrored.
constexpr int kArrowW = 64, kArrowH = 220;
void TurnPageIndicator(QPainter& p) {
    QLinearGradient shade(0, 0, kArrowW, 0);
    shade.setColorAt(0.0, QColor(0, 0, 0, 110));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, kArrowW, kArrowH), shade);
    const QPointF centre(30, kArrowH / 2.0);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
    p.setBrush(QColor(20, 20, 20, 170));
    p.drawEllipse(centre, 22, 22);
    QPen pen(kText, 3.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(centre + QPointF(4, -9));
    chevron.lineTo(centre + QPointF(-5, 0));
    chevron.lineTo(centre + QPointF(4, 9));
    p.drawPath(chevron);
}

// Twelve frames of a spinner: eight dots around a circle, the bright head moving one dot on
// per frame with a fading tail.
constexpr int kSpinnerSide = 48, kSpinnerFrames = 12;
void LoadingStrip(QPainter& p) {
    const int dots = kSpinnerFrames;
    for (int frame = 0; frame < kSpinnerFrames; ++frame) {
        const QPointF centre(frame * kSpinnerSide + kSpinnerSide / 2.0, kSpinnerSide / 2.0);
        for (int d = 0; d < dots; ++d) {
            const double angle = 2.0 * M_PI * d / dots - M_PI / 2.0;
            const QPointF at = centre + QPointF(std::cos(angle) * 16.0, std::sin(angle) * 16.0);
            const int behind = (frame - d + dots) % dots;  // 0: the head
            QColor c = behind == 0 ? kAccent : kText;
            c.setAlpha(behind == 0 ? 255 : std::max(40, 200 - behind * 18));
            const double radius = behind == 0 ? 3.6 : std::max(1.8, 3.2 - behind * 0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(at, radius, radius);
        }
    }
}

// The plate of the tips: 180 x 50, rounded, a little lighter than the canvas.
constexpr int kTipW = 180, kTipH = 50;
void TipPlate(QPainter& p) {
    p.setPen(QPen(QColor(255, 255, 255, 36), 1.0));
    p.setBrush(QColor(18, 18, 18, 225));
    p.drawRoundedRect(QRectF(0.5, 0.5, kTipW - 1.0, kTipH - 1.0), 8, 8);
}

// The welcome slogan: the mark and the product name, centred in a width that leaves the open
// button (placed 7 pixels in) centred below it, with room under them for the slogan line.
constexpr int kButtonW = 226, kButtonH = 48;
constexpr int kSloganW = kButtonW + 14, kSloganH = 150;
// The product's mark, as on the program icon and the title bar.
void Mark(QPainter& p, const QRectF& r) {
    p.save();
    p.translate(r.topLeft());
    DrawMark(p, r.width() / 256.0);
    p.restore();
}

void Slogan(QPainter& p) {
    Mark(p, QRectF((kSloganW - 64) / 2.0, 0, 64, 64));
    p.setPen(kText);
    p.setFont(Face(34, QFont::DemiBold));
    p.drawText(QRectF(0, 70, kSloganW, 46), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Glimmora"));
    // The slogan below (0, 118, kSloganW, 28) is drawn by the view in the run's language.
}

// The open button: three cells (normal, hot, pushed) side by side, a folder where the label begins.
void OpenButton(QPainter& p) {
    const QColor fills[3] = {kAccent, kAccentHot, kAccentPushed};
    for (int i = 0; i < 3; ++i) {
        const double x = i * kButtonW;
        const double down = i == 2 ? 1.0 : 0.0;
        p.setPen(Qt::NoPen);
        p.setBrush(fills[i]);
        p.drawRoundedRect(QRectF(x + 1, 1 + down, kButtonW - 2, kButtonH - 2 - down), (kButtonH - 2) / 2.0,
                          (kButtonH - 2) / 2.0);
        // A folder before the text.
        const double fx = x + 58, fy = 16 + down;
        p.setBrush(QColor(255, 255, 255, 240));
        QPainterPath folder;
        folder.moveTo(fx, fy + 2);
        folder.lineTo(fx + 7, fy + 2);
        folder.lineTo(fx + 9, fy + 4.5);
        folder.lineTo(fx + 20, fy + 4.5);
        folder.lineTo(fx + 20, fy + 16);
        folder.lineTo(fx, fy + 16);
        folder.closeSubpath();
        p.drawPath(folder);
        // The label, from x + 86 to 14 pixels before the cell's end, is drawn by the view.
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: glimmora_view_art <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (int scale : {1, 2}) {
        ok &= Write(folder, "turn_page_indicator", kArrowW, kArrowH, scale, TurnPageIndicator);
        ok &= Write(folder, "loading", kSpinnerSide * kSpinnerFrames, kSpinnerSide, scale, LoadingStrip);
        ok &= Write(folder, "not_exist_bg", kTipW, kTipH, scale, TipPlate);
        ok &= Write(folder, "home_slogan", kSloganW, kSloganH, scale, Slogan);
        ok &= Write(folder, "home_open", kButtonW * 3, kButtonH, scale, OpenButton);
    }
    return ok ? 0 : 1;
}
