/*
 * Both functions give QImageReader a lowercased format name and turn detection off before read(),
 * since the reader picks its format handler on first use.
 */
#include "platform/imaging/qt_picture_read.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace imaging {

QImage ReadPictureOfItsType(const QString& path) {
    // suffix() takes what follows the last dot, so "skin.dark.PNG" is read as "png".
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage ReadPictureOfType(const QByteArray& bytes, const QByteArray& type) {
    // Declared before the reader, which keeps only a pointer to it, so it outlives the reader.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, type.toLower());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace imaging
