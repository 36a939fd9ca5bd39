#pragma once
// Picture attributes of the skins: a plain entry name, or
// "file='images/x.png' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b' fade='255'".
// source picks a cell of a sprite, dest places it inside the control, corner keeps the edges
// unstretched (nine-slice), fade is the opacity 0-255.
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QString>

class QPainter;

namespace skin {

class CSkinArchive;

struct ImageDescription {
    QString file;
    QRect source;  // empty: the whole picture
    QRect dest;    // empty: the whole control
    QMargins corner;
    int fade = 255;
    bool valid = false;
};

ImageDescription ParseImageDescription(const QString& text);

// The name of a picture's twice-as-dense version: "images/x.png" -> "images/x@2x.png".
QString HighDensityName(const QString& file);
// The picture of `file` for a device of `ratio` device pixels per unit: its @2x version when
// the ratio is above 1 and the archive holds one (*scale = 2), else the plain one (*scale = 1).
// Null when the archive has neither. Runs on the GUI thread, as the archive does.
QImage DensityImage(CSkinArchive* archive, const QString& file, qreal ratio, int* scale);
// Draws the picture into `target` (control coordinates); false when it has no picture. On a
// screen of more than one device pixel per unit the picture's @2x version is taken when the
// archive holds one.
bool DrawImage(QPainter& painter, CSkinArchive* archive, const ImageDescription& desc, const QRect& target);
// Nine-slice drawing of `source` of `image` into `target` with unstretched corners; the source
// corners are `corner` times `sourceScale` (2 for an @2x picture).
void DrawNineSlice(QPainter& painter, const QImage& image, const QRect& source, const QRect& target,
                   const QMargins& corner, int sourceScale = 1);

}  // namespace skin
