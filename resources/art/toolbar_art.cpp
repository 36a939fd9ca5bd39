// Draws the toolbar's button sprite, the menu bar button and the logos, each at 1x and 2x:
//
//   glimmora_toolbar_art <resources folder>
//
// toolbar.png   14 cells of 34 x 34 in three rows: normal, hot (also pressed and active),
//               disabled; one line icon per command.
// wnd_menu.png  4 cells of 30 x 30: normal, hot, pressed (also active), disabled.
// logo-main.png 95 x 23: the mark and the word "Glimmora"; logo-mini.png 27 x 23: the mark.
//
// Everything is drawn with QPainter in 1x units from the numbers in this file; the 2x files
// are the same drawing at twice the scale, so strokes on whole or half units stay on pixel
// edges at both sizes. Straight strokes are 2 units wide on whole units.
#include "art_support.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kGlyph(0xC8, 0xC8, 0xC8);
const QColor kGlyphDisabled(0x5A, 0x5A, 0x5A);
const QColor kAccent(0xFF, 0x7A, 0x22);
const QColor kHotBack(255, 255, 255, 26);
const QColor kPressedBack(255, 255, 255, 16);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kWord(0xEE, 0xEE, 0xEE);

constexpr int kCell = 34;
constexpr int kMenuCell = 30;

using Icon = std::function<void(QPainter&)>;

QPen Stroke(const QColor& c, double width = 2.0) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A chevron head at `tip` pointing along `angle` (degrees, screen coordinates).
void ArrowHead(QPainter& p, QPointF tip, double angle, double length = 4.5) {
    const double a = qDegreesToRadians(angle);
    for (double side : {-1.0, 1.0}) {
        const double b = a + side * qDegreesToRadians(140.0);
        p.drawLine(tip, tip + QPointF(std::cos(b) * length, std::sin(b) * length));
    }
}

void Magnifier(QPainter& p) {
    p.drawEllipse(QPointF(15, 15), 7, 7);
    p.drawLine(QPointF(20.3, 20.3), QPointF(26, 26));
}

// A quarter-turn arrow around (17, 18), open at the top, the head at the top pointing the way
// of the turn.
void RotateArrow(QPainter& p, bool clockwise) {
    const double r = 7.5;
    const QPointF c(17, 18);
    QPainterPath arc;
    const double start = clockwise ? 30 : 150;
    const double span = clockwise ? -300 : 300;
    arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
    arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, span);
    p.drawPath(arc);
    ArrowHead(p, QPointF(c.x(), c.y() - r), clockwise ? 0 : 180);
}

std::vector<Icon> ToolbarIcons() {
    std::vector<Icon> icons;
    // 0 actual size: "1:1" in a frame.
    icons.push_back([](QPainter& p) {
        p.drawRoundedRect(QRectF(7, 9, 20, 16), 2, 2);
        p.drawLine(QPointF(12, 14), QPointF(13, 13));
        p.drawLine(QPointF(13, 13), QPointF(13, 21));
        p.drawLine(QPointF(21, 14), QPointF(22, 13));
        p.drawLine(QPointF(22, 13), QPointF(22, 21));
        p.drawPoint(QPointF(17.5, 15));
        p.drawPoint(QPointF(17.5, 19.5));
    });
    // 1 zoom in.
    icons.push_back([](QPainter& p) {
        Magnifier(p);
        p.drawLine(QPointF(12, 15), QPointF(18, 15));
        p.drawLine(QPointF(15, 12), QPointF(15, 18));
    });
    // 2 zoom out.
    icons.push_back([](QPainter& p) {
        Magnifier(p);
        p.drawLine(QPointF(12, 15), QPointF(18, 15));
    });
    // 3 previous, 4 next.
    icons.push_back([](QPainter& p) { p.drawPolyline(QPolygonF({{20, 10}, {13, 17}, {20, 24}})); });
    icons.push_back([](QPainter& p) { p.drawPolyline(QPolygonF({{14, 10}, {21, 17}, {14, 24}})); });
    // 5 rotate left, 6 rotate right.
    icons.push_back([](QPainter& p) { RotateArrow(p, false); });
    icons.push_back([](QPainter& p) { RotateArrow(p, true); });
    // 7 delete: a bin with a lid.
    icons.push_back([](QPainter& p) {
        p.drawLine(QPointF(9, 11), QPointF(25, 11));
        p.drawPolyline(QPolygonF({{14, 11}, {14, 8}, {20, 8}, {20, 11}}));
        p.drawPolyline(QPolygonF({{11, 11}, {12, 26}, {22, 26}, {23, 11}}));
        p.drawLine(QPointF(15, 15), QPointF(15, 22));
        p.drawLine(QPointF(19, 15), QPointF(19, 22));
    });
    // 8 resize: a small picture in the corner of a large one, an arrow between their corners.
    icons.push_back([](QPainter& p) {
        p.save();
        p.setPen(Stroke(p.pen().color(), 1.0));
        QVector<qreal> dashes{2, 2};
        QPen dashed = p.pen();
        dashed.setDashPattern(dashes);
        dashed.setCapStyle(Qt::FlatCap);
        p.setPen(dashed);
        p.drawRect(QRectF(8.5, 8.5, 17, 17));
        p.restore();
        p.drawRect(QRectF(8, 18, 8, 8));
        p.drawLine(QPointF(18, 16), QPointF(24, 10));
        p.drawPolyline(QPolygonF({{19, 10}, {24, 10}, {24, 15}}));
    });
    // 9 enhance: a wand with two sparks.
    icons.push_back([](QPainter& p) {
        p.drawLine(QPointF(9, 25), QPointF(20, 14));
        auto spark = [&p](QPointF c, double r) {
            p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
            p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
        };
        spark(QPointF(23, 11), 3);
        spark(QPointF(14, 10), 2);
        spark(QPointF(24, 20), 2);
    });
    // 10 information.
    icons.push_back([](QPainter& p) {
        p.drawEllipse(QPointF(17, 17), 9, 9);
        p.drawLine(QPointF(17, 16), QPointF(17, 22));
        p.save();
        p.setPen(Stroke(p.pen().color(), 2.6));
        p.drawPoint(QPointF(17, 12));
        p.restore();
    });
    // 11 location: a map pin.
    icons.push_back([](QPainter& p) {
        QPainterPath pin;
        pin.moveTo(17, 27);
        pin.cubicTo(QPointF(13, 22), QPointF(10, 18.5), QPointF(10, 14.5));
        pin.arcTo(QRectF(10, 7.5, 14, 14), 180, -180);
        pin.cubicTo(QPointF(24, 18.5), QPointF(21, 22), QPointF(17, 27));
        p.drawPath(pin);
        p.drawEllipse(QPointF(17, 14.5), 2.5, 2.5);
    });
    // 12 fit: four corners around a picture.
    icons.push_back([](QPainter& p) {
        p.drawPolyline(QPolygonF({{8, 13}, {8, 9}, {12, 9}}));
        p.drawPolyline(QPolygonF({{22, 9}, {26, 9}, {26, 13}}));
        p.drawPolyline(QPolygonF({{26, 21}, {26, 25}, {22, 25}}));
        p.drawPolyline(QPolygonF({{12, 25}, {8, 25}, {8, 21}}));
        p.drawRoundedRect(QRectF(13, 14, 8, 6), 1, 1);
    });
    // 13 convert: two arrows in opposite directions.
    icons.push_back([](QPainter& p) {
        p.drawLine(QPointF(9, 13), QPointF(24, 13));
        ArrowHead(p, QPointF(25, 13), 0);
        p.drawLine(QPointF(10, 21), QPointF(25, 21));
        ArrowHead(p, QPointF(9, 21), 180);
    });
    return icons;
}

QImage NewImage(int w, int h, int scale) {
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage ToolbarSprite(int scale) {
    const std::vector<Icon> icons = ToolbarIcons();
    QImage img = NewImage(kCell * int(icons.size()), kCell * 3, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    for (int row = 0; row < 3; ++row) {
        for (int cell = 0; cell < int(icons.size()); ++cell) {
            p.save();
            p.translate(cell * kCell, row * kCell);
            if (row == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(kHotBack);
                p.drawRoundedRect(QRectF(1, 1, kCell - 2, kCell - 2), 5, 5);
            }
            const QColor glyph = row == 0 ? kGlyph : row == 1 ? kAccent : kGlyphDisabled;
            p.setPen(Stroke(glyph));
            p.setBrush(Qt::NoBrush);
            icons[cell](p);
            p.restore();
        }
    }
    return img;
}

QImage MenuSprite(int scale) {
    QImage img = NewImage(kMenuCell * 4, kMenuCell, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    const QColor backs[4] = {Qt::transparent, kHotBack, kPressedBack, Qt::transparent};
    const QColor marks[4] = {QColor(0x9A, 0x9A, 0x9A), kWhite, kAccent, kGlyphDisabled};
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(i * kMenuCell, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(backs[i]);
        p.drawRect(QRectF(0, 0, kMenuCell, kMenuCell));
        QPen bar(marks[i], 2.0);
        bar.setCapStyle(Qt::FlatCap);
        p.setPen(bar);
        p.setBrush(Qt::NoBrush);
        // Three bars on whole pixel rows at 1x and 2x.
        for (int y : {10, 15, 20}) p.drawLine(QPointF(8, y), QPointF(22, y));
        p.restore();
    }
    return img;
}

// The mark: a warm sun over two hills on a dark rounded tile, as on the program icon.
void Mark(QPainter& p, const QRectF& box) {
    p.save();
    p.translate(box.topLeft());
    DrawMark(p, box.width() / 256.0);
    p.restore();
}

// The largest size up to `maxPixels` at which the word fits the width.
QFont WordFont(double maxWidth, int maxPixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setWeight(QFont::DemiBold);
    for (int px = maxPixels; px > 6; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(QStringLiteral("Glimmora")) <= maxWidth) break;
    }
    return font;
}

QImage LogoMain(int scale) {
    QImage img = NewImage(95, 23, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(scale, scale);
    Mark(p, QRectF(1, 1, 21, 21));
    // The word is laid out at the 2x size and scaled down for 1x, so both files show the same
    // letter shapes and width.
    const QFont font = WordFont(68 * 2, 15 * 2);
    p.save();
    p.scale(0.5, 0.5);
    p.setFont(font);
    p.setPen(kWord);
    const QFontMetricsF fm(font);
    const double baseline = (23 * 2 + fm.capHeight()) / 2.0;
    p.drawText(QPointF(26 * 2, baseline), QStringLiteral("Glimmora"));
    p.restore();
    return img;
}

QImage LogoMini(int scale) {
    QImage img = NewImage(27, 23, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);
    Mark(p, QRectF(3, 1, 21, 21));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: glimmora_toolbar_art <resources folder>\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const struct {
        const char* name;
        QImage (*draw)(int scale);
    } pictures[] = {{"toolbar", ToolbarSprite}, {"wnd_menu", MenuSprite}, {"logo-main", LogoMain}, {"logo-mini", LogoMini}};
    bool ok = true;
    for (const auto& picture : pictures) {
        const QString base = folder + "/" + QString::fromLatin1(picture.name);
        ok = SavePng(picture.draw(1), base + ".png") && ok;
        ok = SavePng(picture.draw(2), base + "@2x.png") && ok;
    }
    return ok ? 0 : 1;
}
