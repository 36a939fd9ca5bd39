/*
 * Paints a strip of three close-box cells, each state's backing first and its cross over it, in
 * units the painter scales to device pixels.
 */
#include "close_box_art.h"

#include "skin_drawing.h"

#include <QPainter>

QImage CloseBoxSprite(int scale) {
    QImage img = NewImage(90, 30, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.scale(scale, scale);
    const QColor marks[3] = {QColor(0xB4, 0xB4, 0xB4), QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)};
    const QColor backs[3] = {Qt::transparent, QColor(0xE8, 0x4A, 0x3C), QColor(0xC7, 0x38, 0x2C)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(backs[i]);
        p.drawRect(QRectF(i * 30, 0, 30, 30));
        QPen pen(marks[i], 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Centre of the cell: for i = 1 it is 45, so the cross spans 40 to 50 across.
        const double c = i * 30 + 15.0;
        p.drawLine(QPointF(c - 5, 10), QPointF(c + 5, 20));
        p.drawLine(QPointF(c + 5, 10), QPointF(c - 5, 20));
    }
    return img;
}
