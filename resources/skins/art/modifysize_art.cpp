#include "modifysize_art.h"

#include "skin_drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void Begin(QPainter& p, int scale) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
}

}  // namespace

// The lock's check box, cells of 16 x 16: off, off hot, on, on hot. On shows a closed padlock
// on the accent colour, off an open one in a plain field.
QImage LockCheck(int scale) {
    QPainter p;
    QImage img = NewImage(64, 16, scale);
    p.begin(&img);
    Begin(p, scale);
    for (int i = 0; i < 4; ++i) {
        const double x = i * 16;
        const bool on = i >= 2;
        const QRectF box(x + 1.5, 1.5, 13, 13);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(i == 2 ? kOrange : kOrangeHot);
        } else {
            p.setPen(QPen(i == 0 ? kFieldBorder : kOrange, 1.0));
            p.setBrush(kField);
        }
        p.drawRoundedRect(box, 2.5, 2.5);
        const QColor mark = on ? QColor(Qt::white) : QColor(0xB4, 0xB4, 0xB4);
        QPen pen(mark, 1.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // shackle: closed when on, lifted to one side when off
        QPainterPath shackle;
        shackle.moveTo(x + 5.6, 7.5);
        shackle.lineTo(x + 5.6, 5.9);
        shackle.arcTo(QRectF(x + 5.6, 3.6, 4.8, 4.6), 180, -180);
        shackle.lineTo(x + 10.4, on ? 7.5 : 6.2);
        if (!on) shackle.translate(0, -0.8);
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawRoundedRect(QRectF(x + 4.3, 7.3, 7.4, 5.4), 1.2, 1.2);
    }
    p.end();
    return img;
}
