#include "imginfo_art.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The window's width in skin units; the head band spans it.
constexpr int kWidth = 340;
constexpr int kHeadHeight = 60;
const QColor kOrange(0xFF, 0x7A, 0x22);
const QColor kCard(0x30, 0x30, 0x30);

QImage Canvas(int w, int h, int scale) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The card's top: a faint warm band fading into the card under the caption row, under an
// accent line, as on the viewer's other dialogs.
QImage HeadBand(int scale) {
    QImage img = Canvas(kWidth, kHeadHeight, scale);
    QPainter p(&img);
    p.scale(scale, scale);
    QLinearGradient g(0, 0, 0, kHeadHeight);
    g.setColorAt(0, QColor(0x3E, 0x34, 0x2D));
    g.setColorAt(1, kCard);
    p.fillRect(QRectF(0, 0, kWidth, kHeadHeight), g);
    p.fillRect(QRectF(0, 0, kWidth, 2), kOrange);
    return img;
}

// Close box cells of 30 x 30: normal, hot, pushed.
QImage CloseBox(int scale) {
    QImage img = Canvas(90, 30, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    const QColor marks[3] = {QColor(0xB4, 0xB4, 0xB4), Qt::white, Qt::white};
    const QColor backs[3] = {Qt::transparent, QColor(0xE8, 0x4A, 0x3C), QColor(0xC7, 0x38, 0x2C)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(backs[i]);
        p.drawRect(QRectF(i * 30, 0, 30, 30));
        QPen pen(marks[i], 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const double c = i * 30 + 15.0;
        p.drawLine(QPointF(c - 5, 10), QPointF(c + 5, 20));
        p.drawLine(QPointF(c + 5, 10), QPointF(c - 5, 20));
    }
    return img;
}

}  // namespace

QMap<QString, QImage> ImgInfoArt() {
    QMap<QString, QImage> art;
    art["images/imginfo_head.png"] = HeadBand(1);
    art["images/imginfo_head@2x.png"] = HeadBand(2);
    art["images/imginfo_close.png"] = CloseBox(1);
    art["images/imginfo_close@2x.png"] = CloseBox(2);
    return art;
}
