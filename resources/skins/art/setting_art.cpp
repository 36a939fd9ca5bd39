/*
 * Draws a strip of five line icons, each from fixed coordinates in its own 20 x 20 cell.
 * SettingPageIcons makes the transparent canvas, scales the painter once so that the icon
 * functions work in skin units at either density, then moves the origin from cell to cell. The
 * icon functions share one grey, round-ended pen.
 */
#include "setting_art.h"

#include "skin_drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kLine(0xB4, 0xB4, 0xB4);

QPen Line() {
    QPen pen(kLine, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void Sliders(QPainter& p) {
    p.setPen(Line());
    for (int i = 0; i < 3; ++i) {
        const double y = 5.5 + i * 4.5;
        p.drawLine(QPointF(3.5, y), QPointF(16.5, y));
    }
    // Filled after the lines are drawn, so each knob hides the stretch of track beneath it. The
    // brush stays set on return; the caller's restore drops it.
    p.setBrush(QColor(0x28, 0x28, 0x28));
    const double knobs[] = {12, 6.5, 10.5};
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(knobs[i], 5.5 + i * 4.5), 1.9, 1.9);
}

void Cursor(QPainter& p) {
    p.setPen(Line());
    QPainterPath arrow;
    arrow.moveTo(6, 3.5);
    arrow.lineTo(6, 15);
    arrow.lineTo(8.8, 12.4);
    arrow.lineTo(11, 16.5);
    arrow.lineTo(12.8, 15.6);
    arrow.lineTo(10.7, 11.6);
    arrow.lineTo(14.5, 11.4);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

void PictureFile(QPainter& p) {
    p.setPen(Line());
    QPainterPath sheet;
    sheet.moveTo(5, 3.5);
    sheet.lineTo(11.5, 3.5);
    sheet.lineTo(15, 7);
    sheet.lineTo(15, 16.5);
    sheet.lineTo(5, 16.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(11.5, 3.5), QPointF(11.5, 7), QPointF(15, 7)}));
    p.drawPolyline(QPolygonF({QPointF(7, 14.5), QPointF(9.2, 11.5), QPointF(10.8, 13.2), QPointF(11.8, 12.2), QPointF(13, 14.5)}));
}

void Scissors(QPainter& p) {
    p.setPen(Line());
    p.drawEllipse(QPointF(6, 14), 2.3, 2.3);
    p.drawEllipse(QPointF(14, 14), 2.3, 2.3);
    // Each blade starts on its ring's edge and leans to the other side, so the two cross at x =
    // 10.
    p.drawLine(QPointF(7.6, 12.3), QPointF(13.5, 3.5));
    p.drawLine(QPointF(12.4, 12.3), QPointF(6.5, 3.5));
}

void Padlock(QPainter& p) {
    p.setPen(Line());
    QPainterPath shackle;
    shackle.moveTo(6.8, 9);
    shackle.lineTo(6.8, 6.8);
    // Starts at the left (180 degrees) and sweeps clockwise over the top, ending at (13.2, 6.8)
    // above the right leg.
    shackle.arcTo(QRectF(6.8, 3.6, 6.4, 6.4), 180, -180);
    shackle.lineTo(13.2, 9);
    p.drawPath(shackle);
    p.drawRoundedRect(QRectF(4.5, 9, 11, 7.5), 1.5, 1.5);
    p.drawLine(QPointF(10, 11.8), QPointF(10, 13.6));
}

}  // namespace

QImage SettingPageIcons(int scale) {
    QImage img = NewImage(100, 20, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    // Array order is cell order; the canvas width and the loop count must match its length.
    void (*const icons[])(QPainter&) = {Sliders, Cursor, PictureFile, Scissors, Padlock};
    for (int i = 0; i < 5; ++i) {
        p.save();
        p.translate(i * 20, 0);
        icons[i](p);
        p.restore();
    }
    return img;
}
