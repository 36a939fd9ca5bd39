#pragma once
// What every drawing of the dialog skins shares: the canvas in skin units and the product's
// dark palette with its one warm accent.
#include <QColor>
#include <QImage>

#include <functional>

// A drawing in skin units, made at `scale` device pixels per unit (1, and 2 for its @2x picture).
using SkinDrawing = std::function<QImage(int scale)>;

// A transparent picture of w x h skin units at `scale` device pixels per unit.
inline QImage NewImage(int w, int h, int scale) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

inline const QColor kOrange(0xFF, 0x7A, 0x22);
inline const QColor kOrangeHot(0xFF, 0x8F, 0x45);
inline const QColor kOrangePushed(0xE8, 0x66, 0x12);
// Cards a little lighter than the viewer's canvas (39, 39, 39), framed by a lighter line.
inline const QColor kCard(0x30, 0x30, 0x30);
inline const QColor kCardBorder(0x4C, 0x4C, 0x4C);
inline const QColor kField(0x26, 0x26, 0x26);
inline const QColor kFieldBorder(0x5C, 0x5C, 0x5C);
