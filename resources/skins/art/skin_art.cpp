// Draws the pictures of the dialog skins and packs them with the XML skins into the two skin
// archives: the resource archive (every skin) and the built-in one (the message boxes).
//
//   glimmora_skin_art <skins folder> <res.zip> <built-in zip> [<folder for loose PNG copies>]
//
// Everything is drawn with QPainter from numbers in this file, so the archives come out the
// same on every build.
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include "../../art/art_support.h"
#include "close_box_art.h"
#include "effect_art.h"
#include "feedback_art.h"
#include "imginfo_art.h"
#include "modifysize_art.h"
#include "skin_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Light strokes of the icons on the dark cards, and their disabled grey.
const QColor kIcon(0xC8, 0xC8, 0xC8);
const QColor kIconDisabled(0x60, 0x60, 0x60);


// Render hints belong to one painter and not to the image, so each function that draws curves or
// slanted lines calls this on its own painter.
void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// A sprite of `cells` buttons of w x h: rounded, filled, with an optional border.
QImage ButtonSprite(int scale, int w, int h, const QList<QColor>& fills, const QList<QColor>& borders) {
    QImage img = NewImage(w * int(fills.size()), h, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    for (int i = 0; i < fills.size(); ++i) {
        const QRectF r(i * w + 0.5, 0.5, w - 1.0, h - 1.0);
        p.setPen(borders.isEmpty() ? Qt::NoPen : QPen(borders[i], 1.0));
        p.setBrush(fills[i]);
        p.drawRoundedRect(r, h / 2.0 - 0.5, h / 2.0 - 0.5);
    }
    return img;
}

// Dark card with a faint warm band under the caption row, an accent line on top and a lighter
// one-pixel frame (the taller dialogs take its top 60 rows and frame the rest themselves).
QImage MessageBackground(int scale) {
    QImage img = NewImage(392, 182, scale);
    QPainter p(&img);
    p.scale(scale, scale);
    p.fillRect(QRectF(0, 0, 392, 182), kCard);
    QLinearGradient g(0, 0, 0, 60);
    g.setColorAt(0, QColor(0x3E, 0x34, 0x2D));
    g.setColorAt(1, kCard);
    p.fillRect(QRectF(0, 0, 392, 60), g);
    p.setPen(QPen(kCardBorder, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 391, 181));
    p.fillRect(QRectF(0, 0, 392, 2), kOrange);
    return img;
}

// Soft shadow for nine-slice drawing: corners of 10, 9 pixels of shadow on each side.
QImage Shadow(int scale) {
    const int size = 40, width = 9;
    QImage img = NewImage(size, size, scale);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // distance outside the inner rounded rectangle, in units, from the pixel's centre
            const double ux = (x + 0.5) / scale, uy = (y + 0.5) / scale;
            const double ix = std::clamp(ux, double(width + 3), double(size - width - 3));
            const double iy = std::clamp(uy, double(width + 3), double(size - width - 3));
            const double d = std::hypot(ux - ix, uy - iy) - 3.0;
            double a = d <= 0 ? 1.0 : std::max(0.0, 1.0 - d / width);
            a = a * a * 0.32;
            const int v = int(std::lround(a * 255));
            img.setPixel(x, y, qRgba(0, 0, 0, v));
        }
    return img;
}

using IconFn = std::function<void(QPainter&)>;

// The round cap also matters for drawPoint: it makes the single points in the icons below round
// dots.
QPen Stroke(const QColor& c) {
    QPen pen(c, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The 20 x 20 menu icons in their cell order.
QList<IconFn> MenuIcons(const QColor& c) {
    // Each lambda captures this pen by value, so the icons stay usable after the function returns.
    // They set the pen themselves but count on the caller for an empty brush and an origin at
    // their own cell.
    const QPen pen = Stroke(c);
    // The position in this list is the cell number in the picture. Inserting or removing an icon
    // shifts all those after it, while appending leaves the existing cells where they are.
    QList<IconFn> icons;
    icons << [=](QPainter& p) {  // 0 open: folder
        p.setPen(pen);
        QPainterPath f;
        f.moveTo(3, 5.5); f.lineTo(8, 5.5); f.lineTo(9.5, 7.5); f.lineTo(17, 7.5); f.lineTo(17, 15.5); f.lineTo(3, 15.5);
        f.closeSubpath();
        p.drawPath(f);
    };
    icons << [=](QPainter& p) {  // 1 copy: two sheets
        p.setPen(pen);
        p.drawRoundedRect(QRectF(7, 6.5, 9, 10), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(4.5, 13), QPointF(4.5, 3.5), QPointF(12, 3.5)}));
    };
    icons << [=](QPainter& p) {  // 2 delete: bin
        p.setPen(pen);
        p.drawLine(QPointF(3.5, 5.5), QPointF(16.5, 5.5));
        p.drawPolyline(QPolygonF({QPointF(8, 5.5), QPointF(8, 3.5), QPointF(12, 3.5), QPointF(12, 5.5)}));
        p.drawPolyline(QPolygonF({QPointF(5, 5.5), QPointF(6, 16.5), QPointF(14, 16.5), QPointF(15, 5.5)}));
        p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 13.5));
        p.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 13.5));
    };
    icons << [=](QPainter& p) {  // 3 show in folder: folder with a magnifier
        p.setPen(pen);
        // The outline is left open at the lower right, from (10, 15.5) to (17, 10), to make room
        // for the magnifier.
        p.drawPolyline(QPolygonF({QPointF(10, 15.5), QPointF(3, 15.5), QPointF(3, 5.5), QPointF(8, 5.5), QPointF(9.5, 7.5),
                                  QPointF(17, 7.5), QPointF(17, 10)}));
        p.drawEllipse(QPointF(13.5, 13.5), 2.5, 2.5);
        // The handle starts 1.9 right of and below the lens centre, about 2.7 away, so it begins
        // just outside the radius of 2.5.
        p.drawLine(QPointF(15.4, 15.4), QPointF(17.5, 17.5));
    };
    icons << [=](QPainter& p) {  // 4 print
        p.setPen(pen);
        p.drawRect(QRectF(6, 3.5, 8, 4));
        p.drawRoundedRect(QRectF(3, 7.5, 14, 6.5), 1.5, 1.5);
        // The sheet is filled with the card colour to hide the printer's lower edge behind it.
        // This icon is therefore not see-through there and blends in only on a background of
        // kCard.
        p.setBrush(kCard);
        p.drawRect(QRectF(6, 11.5, 8, 5));
    };
    icons << [=](QPainter& p) {  // 5 save as: arrow into a tray
        p.setPen(pen);
        p.drawLine(QPointF(10, 3.5), QPointF(10, 12));
        p.drawPolyline(QPolygonF({QPointF(6.5, 8.5), QPointF(10, 12), QPointF(13.5, 8.5)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 12), QPointF(3.5, 16.5), QPointF(16.5, 16.5), QPointF(16.5, 12)}));
    };
    icons << [=](QPainter& p) {  // 6 actual size / fit: 1:1
        p.setPen(pen);
        p.drawRoundedRect(QRectF(2.5, 3.5, 15, 13), 2, 2);
        p.drawLine(QPointF(6.5, 7.5), QPointF(6.5, 12.5));
        p.drawLine(QPointF(13.5, 7.5), QPointF(13.5, 12.5));
        p.drawPoint(QPointF(10, 8.5));
        p.drawPoint(QPointF(10, 11.5));
    };
    icons << [=](QPainter& p) {  // 7 wallpaper: monitor with a hill
        p.setPen(pen);
        p.drawRoundedRect(QRectF(2.5, 3.5, 15, 10), 1.5, 1.5);
        p.drawLine(QPointF(7, 16.5), QPointF(13, 16.5));
        p.drawPolyline(QPolygonF({QPointF(4.5, 11.5), QPointF(8, 8), QPointF(10.5, 10.5), QPointF(12.5, 8.5), QPointF(15.5, 11.5)}));
    };
    icons << [=](QPainter& p) {  // 8 picture information: i in a circle
        p.setPen(pen);
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.drawLine(QPointF(10, 9), QPointF(10, 14));
        p.drawPoint(QPointF(10, 6.3));
    };
    icons << [=](QPainter& p) {  // 9 full screen: four corners
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(3.5, 3.5), QPointF(7.5, 3.5)}));
        p.drawPolyline(QPolygonF({QPointF(12.5, 3.5), QPointF(16.5, 3.5), QPointF(16.5, 7.5)}));
        p.drawPolyline(QPolygonF({QPointF(16.5, 12.5), QPointF(16.5, 16.5), QPointF(12.5, 16.5)}));
        p.drawPolyline(QPolygonF({QPointF(7.5, 16.5), QPointF(3.5, 16.5), QPointF(3.5, 12.5)}));
    };
    icons << [=](QPainter& p) {  // 10 settings: gear
        p.setPen(pen);
        QPainterPath g;
        // Sixteen points, 22.5 degrees apart, alternate between the outer and inner radius and
        // form eight teeth. Point 0 is (17.2, 10) and point 1 is about (15, 12.1).
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8.0;
            const double r = (i % 2 == 0) ? 7.2 : 5.4;
            const QPointF pt(10 + r * std::cos(a), 10 + r * std::sin(a));
            if (i == 0) g.moveTo(pt);
            else g.lineTo(pt);
        }
        g.closeSubpath();
        p.drawPath(g);
        p.drawEllipse(QPointF(10, 10), 2.3, 2.3);
    };
    icons << [=](QPainter& p) {  // 11 feedback: speech bubble
        p.setPen(pen);
        QPainterPath b;
        b.addRoundedRect(QRectF(3, 4, 14, 10), 2.5, 2.5);
        p.drawPath(b);
        // The tail starts and ends at y = 14, the bottom edge of the bubble, so the two outlines
        // join.
        p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(6, 17), QPointF(10, 14)}));
        p.drawLine(QPointF(6.5, 9), QPointF(13.5, 9));
    };
    icons << [=](QPainter& p) {  // 12 about: the product's mark in outline, a sun over two hills on a tile
        p.setPen(pen);
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 3.5, 3.5);
        p.drawEllipse(QPointF(12.6, 7.6), 1.4, 1.4);
        QPainterPath hills;
        hills.moveTo(3.5, 14.5);
        hills.cubicTo(6.5, 10.5, 8.5, 10.5, 11, 13.5);
        hills.cubicTo(12.5, 12, 14.5, 11.5, 16.5, 12.5);
        p.drawPath(hills);
    };
    icons << [=](QPainter& p) {  // 13 keep on top: pin
        p.setPen(pen);
        p.drawPolygon(QPolygonF({QPointF(7, 3.5), QPointF(13, 3.5), QPointF(12, 9), QPointF(14.5, 11.5), QPointF(5.5, 11.5),
                                 QPointF(8, 9)}));
        p.drawLine(QPointF(10, 11.5), QPointF(10, 17));
    };
    icons << [=](QPainter& p) {  // 14 mouse wheel
        p.setPen(pen);
        p.drawRoundedRect(QRectF(5.5, 2.5, 9, 15), 4.5, 4.5);
        p.drawLine(QPointF(10, 5.5), QPointF(10, 8));
    };
    icons << [=](QPainter& p) {  // 15 default viewer: star
        p.setPen(pen);
        QPainterPath s;
        // Ten points, 36 degrees apart, alternate between tips and notches. The start at -90
        // degrees turns the first tip straight up.
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5.0;
            const double r = (i % 2 == 0) ? 7.5 : 3.3;
            // The centre is at 10.6 instead of 10 because a star reaches further up than down: the
            // tips span about 3.1 to 16.7, which sits in the middle of the cell.
            const QPointF pt(10 + r * std::cos(a), 10.6 + r * std::sin(a));
            if (i == 0) s.moveTo(pt);
            else s.lineTo(pt);
        }
        s.closeSubpath();
        p.drawPath(s);
    };
    return icons;
}

QImage IconSprite(int scale, const QColor& c) {
    const QList<IconFn> icons = MenuIcons(c);
    QImage img = NewImage(20 * int(icons.size()), 20, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    for (int i = 0; i < icons.size(); ++i) {
        p.save();
        p.translate(20 * i, 0);
        icons[i](p);
        p.restore();
    }
    return img;
}

// icon1.png: 0 sub-menu arrow (pointing left), 1 check mark, 2 drop-down arrow, 3 sub-menu arrow (right).
QImage MarkSprite(int scale) {
    QImage img = NewImage(80, 20, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    QPen grey = Stroke(QColor(0xA8, 0xA8, 0xA8));
    p.setPen(grey);
    p.drawPolyline(QPolygonF({QPointF(12, 6), QPointF(8, 10), QPointF(12, 14)}));
    QPen check = Stroke(kOrange);
    check.setWidthF(2.0);
    p.setPen(check);
    p.drawPolyline(QPolygonF({QPointF(24.5, 10.5), QPointF(28, 14), QPointF(35.5, 6)}));
    p.setPen(grey);
    p.drawPolyline(QPolygonF({QPointF(46, 8), QPointF(50, 12), QPointF(54, 8)}));
    p.drawPolyline(QPolygonF({QPointF(68, 6), QPointF(72, 10), QPointF(68, 14)}));
    return img;
}

// Check box cells of 16 x 16: unchecked, unchecked hot, checked, checked hot.
QImage CheckSprite(int scale) {
    QImage img = NewImage(64, 16, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    for (int i = 0; i < 4; ++i) {
        const QRectF r(i * 16 + 1.5, 1.5, 13, 13);
        if (i < 2) {
            p.setPen(QPen(i == 0 ? kFieldBorder : kOrange, 1.0));
            p.setBrush(kField);
            p.drawRoundedRect(r, 2.5, 2.5);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(i == 2 ? kOrange : kOrangeHot);
            p.drawRoundedRect(r, 2.5, 2.5);
            QPen pen(Qt::white, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.drawPolyline(QPolygonF({QPointF(i * 16 + 4.5, 8), QPointF(i * 16 + 7, 10.5), QPointF(i * 16 + 11.5, 5.5)}));
        }
    }
    return img;
}

// Radio cells of 16 x 16: off, off hot, on, on hot.
QImage RadioSprite(int scale) {
    QImage img = NewImage(64, 16, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    for (int i = 0; i < 4; ++i) {
        const QPointF c(i * 16 + 8, 8);
        p.setPen(QPen(i == 0 ? kFieldBorder : kOrange, 1.0));
        p.setBrush(kField);
        p.drawEllipse(c, 6.5, 6.5);
        if (i >= 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(kOrange);
            p.drawEllipse(c, 3.5, 3.5);
        }
    }
    return img;
}

// The product's mark for the about box, the same picture as the program icon's.
QImage Logo(int scale) {
    QImage img = NewImage(64, 64, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    DrawMark(p, 64 / 256.0);
    return img;
}

// Drop-down box frame cells of 200 x 32: normal, hot, open.
QImage ComboSprite(int scale) {
    QImage img = NewImage(600, 32, scale);
    QPainter p(&img);
    Smooth(p);
    p.scale(scale, scale);
    const QColor borders[3] = {kFieldBorder, kOrange, kOrange};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(borders[i], 1.0));
        p.setBrush(kField);
        p.drawRoundedRect(QRectF(i * 200 + 0.5, 0.5, 199, 31), 3, 3);
    }
    return img;
}

// "images/x.png" -> "images/x@2x.png", the name the skin layer looks for on dense screens.
QString HighDensityName(const QString& name) {
    return name.chopped(4) + QStringLiteral("@2x.png");
}

// Encodes in memory, so the archives and the loose copies get exactly the same bytes.
QByteArray Png(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// The entries must stay alive and unchanged until zip_close, because libzip reads the buffers only
// then. QMap walks its keys in sorted order, so the order in the archive does not depend on the
// order of insertion.
bool WriteZip(const QString& path, const QMap<QString, QByteArray>& entries) {
    // Once the old archive is gone, a failure further on leaves no file here instead of an
    // outdated one that looks current.
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // The final 0 tells libzip not to free the data, which still belongs to the QByteArray in
        // the map.
        zip_source_t* s = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        const zip_int64_t index = s ? zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it has
            // to be freed here. A null source also gives -1 and has nothing to free.
            if (s) zip_source_free(s);
            // Closes the handle and drops everything added so far without writing a file.
            zip_discard(z);
            return false;
        }
        zip_file_set_mtime(z, zip_uint64_t(index), 315532800 + 86400, 0);  // a fixed date: same bytes every build
    }
    return zip_close(z) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <skins folder> <res.zip> <built-in zip> [png folder]\n", argv[0]);
        return 2;
    }
    const QString skins = QString::fromLocal8Bit(argv[1]);

    // Each picture by its drawing in skin units: packed at 1x and, as name@2x.png, at 2x.
    const QList<std::pair<QString, SkinDrawing>> drawings = {
        {"images/btn-orange.png", [](int s) { return ButtonSprite(s, 124, 36, {kOrange, kOrangeHot, kOrangePushed}, {}); }},
        {"images/btn-grey.png", [](int s) {
             return ButtonSprite(s, 124, 36, {QColor(0x3A, 0x3A, 0x3A), QColor(0x46, 0x46, 0x46), QColor(0x2C, 0x2C, 0x2C)},
                                 {QColor(0x58, 0x58, 0x58), QColor(0x70, 0x70, 0x70), QColor(0x50, 0x50, 0x50)});
         }},
        {"images/main_close_btn.png", CloseBoxSprite},
        {"images/bg_msg.png", MessageBackground},
        {"Images/shadow.png", Shadow},
        {"images/icon.png", [](int s) { return IconSprite(s, kIcon); }},
        {"images/disable_icon.png", [](int s) { return IconSprite(s, kIconDisabled); }},
        {"images/icon1.png", MarkSprite},
        {"images/checkbox.png", CheckSprite},
        {"images/radio.png", RadioSprite},
        {"images/logo.png", Logo},
        {"images/combo.png", ComboSprite},
        {"images/effect_icons.png", EffectIconsSprite},
        {"images/effect_button.png", EffectButtonFaces},
        {"images/resize_lock.png", LockCheck},
        {"images/imginfo_head.png", InfoHeadBand},
        {"images/feedback_tip.png", FeedbackTip},
    };
    QMap<QString, QByteArray> pictures;
    for (const auto& [name, draw] : drawings) {
        pictures[name] = Png(draw(1));
        pictures[HighDensityName(name)] = Png(draw(2));
    }

    QMap<QString, QByteArray> all = pictures;
    const QStringList xmlFiles = QDir(skins).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& name : xmlFiles) {
        QFile f(QDir(skins).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(f.fileName()));
            return 1;
        }
        all[name] = f.readAll();
    }
    QMap<QString, QByteArray> builtin;
    for (const char* name : {"msgbox.xml", "msgbox1.xml", "images/btn-grey.png", "images/btn-orange.png",
                             "images/main_close_btn.png", "images/bg_msg.png", "Images/shadow.png"}) {
        if (!all.contains(name)) {
            std::fprintf(stderr, "built-in skin part %s is missing\n", name);
            return 1;
        }
        builtin[name] = all[name];
        // the message boxes are crisp on dense screens without res.zip too
        const QString dense = HighDensityName(QString::fromLatin1(name));
        if (all.contains(dense)) builtin[dense] = all[dense];
    }
    for (const QString& out : {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])})
        QDir().mkpath(QFileInfo(out).absolutePath());
    if (!WriteZip(QString::fromLocal8Bit(argv[2]), all) || !WriteZip(QString::fromLocal8Bit(argv[3]), builtin)) {
        std::fprintf(stderr, "cannot write the skin archives\n");
        return 1;
    }
    if (argc > 4) {
        const QDir dump(QString::fromLocal8Bit(argv[4]));
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            const QString path = dump.filePath(it.key());
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write(it.value());
        }
    }
    return 0;
}
