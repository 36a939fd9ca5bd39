#pragma once
// What the picture generators share.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

// Writes a PNG; says so on standard error when it cannot.
inline bool SavePng(const QImage& img, const QString& path) {
    if (img.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The accent colour of every picture of the product.
inline const QColor kArtAccent(0xFF, 0x7A, 0x22);

// The product's mark, drawn in a 256-unit square scaled by `s`: a warm sun over two hills on a
// dark rounded tile. Returns the tile's outline, for callers that frame it.
inline QPainterPath DrawMark(QPainter& p, double s, const QColor& tileColour, double sunRadius,
                             const QColor& hillColour) {
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8 * s, 8 * s, 240 * s, 240 * s), 52 * s, 52 * s);
    p.save();
    p.fillPath(tile, tileColour);
    p.setClipPath(tile);
    p.setPen(Qt::NoPen);
    p.setBrush(kArtAccent);
    p.drawEllipse(QPointF(168 * s, 92 * s), sunRadius * s, sunRadius * s);
    QPainterPath hills;
    hills.moveTo(0, 212 * s);
    hills.cubicTo(60 * s, 130 * s, 100 * s, 130 * s, 150 * s, 190 * s);
    hills.cubicTo(180 * s, 160 * s, 220 * s, 150 * s, 256 * s, 176 * s);
    hills.lineTo(256 * s, 256 * s);
    hills.lineTo(0, 256 * s);
    hills.closeSubpath();
    p.fillPath(hills, hillColour);
    p.restore();
    return tile;
}
