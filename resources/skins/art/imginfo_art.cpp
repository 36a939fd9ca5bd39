#include "imginfo_art.h"

#include "close_box_art.h"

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

}  // namespace

QMap<QString, QImage> ImgInfoArt() {
    QMap<QString, QImage> art;
    art["images/imginfo_head.png"] = HeadBand(1);
    art["images/imginfo_head@2x.png"] = HeadBand(2);
    art["images/imginfo_close.png"] = CloseBoxSprite(1);
    art["images/imginfo_close@2x.png"] = CloseBoxSprite(2);
    return art;
}
