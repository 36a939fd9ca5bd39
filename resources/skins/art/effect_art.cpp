/*
 * Paints two separate strips for the enhancement panel: three icons, and two rounded button
 * backgrounds. The icon functions draw in a 32-unit square at the origin and set their own pens
 * and brushes; EffectIconsSprite moves the painter to each cell before calling them. One scaling
 * of the painter lets the same numbers serve each output size.
 */
#include "effect_art.h"

#include "skin_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kCellW = 72, kCellH = 88;
constexpr int kIcon = 32;
const QColor kLight(0xC8, 0xC8, 0xC8);
const QColor kHotFill(0x4A, 0x3B, 0x30);
const QColor kPushedFill(0x3E, 0x32, 0x29);

QPen Line(const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Icons in panel units, in a 32-unit square.
void Sun(QPainter& p) {
    const QPointF c(16, 16);
    p.setPen(Line(kLight, 2.2));
    for (int i = 0; i < 8; ++i) {
        // Rays are 45 degrees apart; i = 2 runs from (16, 27) to (16, 31), clear of the disc of
        // radius 7.
        const double a = i * M_PI / 4;
        p.drawLine(c + QPointF(std::cos(a) * 11, std::sin(a) * 11), c + QPointF(std::cos(a) * 15, std::sin(a) * 15));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawEllipse(c, 7.0, 7.0);
}

void Colours(QPainter& p) {
    const int alpha = 215;
    const struct {
        QPointF at;
        QColor colour;
    } discs[] = {{{16, 9.5}, QColor(0xFF, 0x7A, 0x22, alpha)},
                 {{10.5, 19}, QColor(0x3C, 0xB4, 0xA0, alpha)},
                 {{21.5, 19}, QColor(0x8C, 0x6C, 0xE6, alpha)}};
    p.setPen(Qt::NoPen);
    for (const auto& d : discs) {
        p.setBrush(d.colour);
        p.drawEllipse(d.at, 8.5, 8.5);
    }
    // The rings wait until all the translucent discs are down, so no later fill tints an earlier
    // ring.
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(kLight, 1.2));
    for (const auto& d : discs) p.drawEllipse(d.at, 8.5, 8.5);
}

// A diamond whose left half is solid: the picture's edges made crisp.
void Sharp(QPainter& p) {
    QPainterPath left;
    left.moveTo(16, 1.5);
    left.lineTo(1.5, 16);
    left.lineTo(16, 30.5);
    left.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawPath(left);
    // With the orange brush still set, drawPolygon would fill the right half too.
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(kLight, 2.2));
    p.drawPolygon(QPolygonF({QPointF(16, 1.5), QPointF(30.5, 16), QPointF(16, 30.5), QPointF(1.5, 16)}));
    p.drawLine(QPointF(16, 1.5), QPointF(16, 30.5));
}

}  // namespace

QImage EffectIconsSprite(int scale) {
    using Icon = void (*)(QPainter&);
    const Icon icons[3] = {Sun, Colours, Sharp};
    QImage img = NewImage(3 * kIcon, kIcon, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    for (int column = 0; column < 3; ++column) {
        // Without the save and restore the translations would add up, putting column 2 at 96
        // instead of 64.
        p.save();
        p.translate(column * kIcon, 0);
        icons[column](p);
        p.restore();
    }
    return img;
}

QImage EffectButtonFaces(int scale) {
    QImage img = NewImage(2 * kCellW, kCellH, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    for (int face = 0; face < 2; ++face) {  // hot, pushed
        p.setBrush(face == 0 ? kHotFill : kPushedFill);
        // The half-unit inset keeps each face within its own cell: the pushed one spans 72.5 to
        // 143.5.
        p.drawRoundedRect(QRectF(face * kCellW + 0.5, 0.5, kCellW - 1.0, kCellH - 1.0), 6, 6);
    }
    return img;
}
