#include "imginfo_art.h"

#include "skin_drawing.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The window's width in skin units; the head band spans it.
constexpr int kWidth = 340;
constexpr int kHeadHeight = 60;

}  // namespace

// A faint warm band fading into the card under the caption row, under an accent line, as on the
// viewer's other dialogs.
QImage InfoHeadBand(int scale) {
    QImage img = NewImage(kWidth, kHeadHeight, scale);
    QPainter p(&img);
    p.scale(scale, scale);
    QLinearGradient g(0, 0, 0, kHeadHeight);
    g.setColorAt(0, QColor(0x3E, 0x34, 0x2D));
    g.setColorAt(1, kCard);
    p.fillRect(QRectF(0, 0, kWidth, kHeadHeight), g);
    p.fillRect(QRectF(0, 0, kWidth, 2), kOrange);
    return img;
}
