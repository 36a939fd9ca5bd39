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

// Draws the picture into `target` (control coordinates); false when it has no picture.
bool DrawImage(QPainter& painter, CSkinArchive* archive, const ImageDescription& desc, const QRect& target);
// Nine-slice drawing of `source` of `image` into `target` with unstretched corners.
void DrawNineSlice(QPainter& painter, const QImage& image, const QRect& source, const QRect& target,
                   const QMargins& corner);

}  // namespace skin
