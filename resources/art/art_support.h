#pragma once
// What the picture generators share.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cstdio>

// Writes a PNG; says so on standard error when it cannot.
inline bool SavePng(const QImage& img, const QString& path) {
    if (img.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The accent colour of every picture of the product.
inline const QColor kArtAccent(0xFF, 0x7A, 0x22);

// The product's mark, the one picture of it everywhere (program icon, title bar logo, welcome
// screen, about box), drawn in a 256-unit square scaled by `s`: a warm sun over two light hills
// on a dark rounded tile, a little lighter than the canvas and the dialogs' cards and framed by
// a faint light line, so that it stands out on both. Returns the tile's outline.
inline QPainterPath DrawMark(QPainter& p, double s) {
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8 * s, 8 * s, 240 * s, 240 * s), 52 * s, 52 * s);
    p.save();
    p.fillPath(tile, QColor(0x3A, 0x3A, 0x3A));
    p.setClipPath(tile);
    p.setPen(Qt::NoPen);
    p.setBrush(kArtAccent);
    p.drawEllipse(QPointF(168 * s, 92 * s), 32 * s, 32 * s);
    QPainterPath hills;
    hills.moveTo(0, 212 * s);
    hills.cubicTo(60 * s, 130 * s, 100 * s, 130 * s, 150 * s, 190 * s);
    hills.cubicTo(180 * s, 160 * s, 220 * s, 150 * s, 256 * s, 176 * s);
    hills.lineTo(256 * s, 256 * s);
    hills.lineTo(0, 256 * s);
    hills.closeSubpath();
    p.fillPath(hills, QColor(0xEE, 0xEE, 0xEE));
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 48), std::max(1.0, 4 * s)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tile);
    p.restore();
    return tile;
}
