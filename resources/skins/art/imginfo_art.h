#pragma once
// The pictures of the picture-information window's skin (imginfo.xml), each at 1x and as its
// @2x version.
#include <QImage>
#include <QMap>
#include <QString>

// Entry name in the archive -> picture.
QMap<QString, QImage> ImgInfoArt();
