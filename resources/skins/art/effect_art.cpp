#include "effect_art.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kScale = 2;  // pixels per panel unit
constexpr int kCellW = 72, kCellH = 88;
const QColor kAccent(0xFF, 0x7A, 0x22);
const QColor kLight(0xC8, 0xC8, 0xC8);
const QColor kLightHot(0xF0, 0xF0, 0xF0);
const QColor kHotFill(0x4A, 0x3B, 0x30);
const QColor kPushedFill(0x3E, 0x32, 0x29);

QPen Line(const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Icons in panel units, centred on (36, 28), about 32 units across.
void Sun(QPainter& p, bool hot) {
    const QPointF c(36, 28);
    p.setPen(Line(hot ? kAccent : kLight, 2.2));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(c + QPointF(std::cos(a) * 11, std::sin(a) * 11), c + QPointF(std::cos(a) * 15, std::sin(a) * 15));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(c, 7.0, 7.0);
}

void Colours(QPainter& p, bool hot) {
    const int alpha = hot ? 235 : 200;
    const struct {
        QPointF at;
        QColor colour;
    } discs[] = {{{36, 21.5}, QColor(0xFF, 0x7A, 0x22, alpha)},
                 {{30.5, 31}, QColor(0x3C, 0xB4, 0xA0, alpha)},
                 {{41.5, 31}, QColor(0x8C, 0x6C, 0xE6, alpha)}};
    p.setPen(Qt::NoPen);
    for (const auto& d : discs) {
        p.setBrush(d.colour);
        p.drawEllipse(d.at, 8.5, 8.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(hot ? kLightHot : kLight, 1.2));
    for (const auto& d : discs) p.drawEllipse(d.at, 8.5, 8.5);
}

// A diamond whose left half is solid: the picture's edges made crisp.
void Sharp(QPainter& p, bool hot) {
    QPainterPath left;
    left.moveTo(36, 12);
    left.lineTo(20, 28);
    left.lineTo(36, 44);
    left.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(left);
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(hot ? kLightHot : kLight, 2.2));
    p.drawPolygon(QPolygonF({QPointF(36, 12), QPointF(52, 28), QPointF(36, 44), QPointF(20, 28)}));
    p.drawLine(QPointF(36, 12), QPointF(36, 44));
}

}  // namespace

QImage EffectButtonsSprite() {
    using Icon = void (*)(QPainter&, bool);
    const Icon icons[3] = {Sun, Colours, Sharp};
    QImage img(3 * kCellW * kScale, 3 * kCellH * kScale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(kScale, kScale);
    for (int column = 0; column < 3; ++column) {
        for (int face = 0; face < 3; ++face) {  // normal, hot, pushed
            p.save();
            p.translate(column * kCellW, face * kCellH);
            if (face > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(face == 1 ? kHotFill : kPushedFill);
                p.drawRoundedRect(QRectF(0.5, 0.5, kCellW - 1.0, kCellH - 1.0), 6, 6);
            }
            icons[column](p, face > 0);
            p.restore();
        }
    }
    return img;
}
