// Draws the main window's caption buttons (close, maximise, restore, minimise: three cells each,
// normal, hot and pushed) and the program icon.
//
//   glimmora_caption_art <folder for the button pictures> <folder for the icon>
//
// Everything is drawn with QPainter from the numbers in this file, so every build makes the
// same pictures.
#include "art_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

const QColor kMark(0x9A, 0x9A, 0x9A);
const QColor kMarkHot(0xFF, 0xFF, 0xFF);
const QColor kHotBack(255, 255, 255, 28);
const QColor kPushedBack(255, 255, 255, 16);
const QColor kCloseHot(0xE8, 0x4A, 0x3C);
const QColor kClosePushed(0xC7, 0x38, 0x2C);

using Mark = std::function<void(QPainter&, double cx, double cy)>;

// `scale` 2 draws the double-size picture for high-density screens from the same numbers.
QImage CaptionSprite(const Mark& mark, bool closeButton, int scale) {
    QImage img(90 * scale, 30 * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 0; i < 3; ++i) {
        const QColor back = i == 0 ? QColor(Qt::transparent) : closeButton ? (i == 1 ? kCloseHot : kClosePushed)
                                                                            : (i == 1 ? kHotBack : kPushedBack);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRect(QRectF(i * 30, 0, 30, 30));
        QPen pen(i == 0 ? kMark : kMarkHot, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        mark(p, i * 30 + 15.0, 15.0);
    }
    return img;
}

QImage ProgramIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = size / 256.0;
    // A dark rounded tile with a warm sun over two hills: a picture, at a glance.
    DrawMark(p, s);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: glimmora_caption_art <button folder> <icon folder>\n");
        return 1;
    }
    const QString buttons = QString::fromLocal8Bit(argv[1]);
    const QString icons = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(buttons);
    QDir().mkpath(icons);

    const Mark close = [](QPainter& p, double cx, double cy) {
        p.drawLine(QPointF(cx - 5, cy - 5), QPointF(cx + 5, cy + 5));
        p.drawLine(QPointF(cx + 5, cy - 5), QPointF(cx - 5, cy + 5));
    };
    const Mark maximise = [](QPainter& p, double cx, double cy) { p.drawRect(QRectF(cx - 5, cy - 5, 10, 10)); };
    const Mark restore = [](QPainter& p, double cx, double cy) {
        p.drawRect(QRectF(cx - 5.5, cy - 3, 8.5, 8.5));
        QPainterPath back;
        back.moveTo(cx - 2.5, cy - 3);
        back.lineTo(cx - 2.5, cy - 5.5);
        back.lineTo(cx + 5.5, cy - 5.5);
        back.lineTo(cx + 5.5, cy + 2.5);
        back.lineTo(cx + 3, cy + 2.5);
        p.drawPath(back);
    };
    const Mark minimise = [](QPainter& p, double cx, double cy) { p.drawLine(QPointF(cx - 5, cy), QPointF(cx + 5, cy)); };

    bool ok = true;
    for (int scale : {1, 2}) {
        const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png");
        ok = SavePng(CaptionSprite(close, true, scale), buttons + "/155" + suffix) && ok;
        // 154 is shown while the window is maximised (it offers to restore), 166 while it is not.
        ok = SavePng(CaptionSprite(restore, false, scale), buttons + "/154" + suffix) && ok;
        ok = SavePng(CaptionSprite(maximise, false, scale), buttons + "/166" + suffix) && ok;
        ok = SavePng(CaptionSprite(minimise, false, scale), buttons + "/157" + suffix) && ok;
    }
    for (int size : {16, 32, 48, 64, 128, 256})
        ok = SavePng(ProgramIcon(size), QStringLiteral("%1/glimmora-%2.png").arg(icons).arg(size)) && ok;
    return ok ? 0 : 1;
}
