/*
 * Builds a picture's path under the program folder, prefers a double-size sibling file on dense
 * screens and decodes the result into a 32-bit image.
 */
#include "image/resource_picture.h"

#include <QFileInfo>

#include "platform/imaging/qt_picture_read.h"
#include "platform/system/folders.h"

QString ResourcePicturePath(const QString& fileName) { return platform::ProgramFolder() + "resources/" + fileName; }


bool LoadResourcePicture(const QString& fileName, FCObjImage& image, bool premultiplied, qreal devicePixelRatio,
                         int* scale) {
    image.Clear();
    QString path = ResourcePicturePath(fileName);
    int factor = 1;
    if (devicePixelRatio > 1.0) {
        const QFileInfo info(path);
        const QString doubled = info.path() + "/" + info.completeBaseName() + "@2x." + info.suffix();
        if (QFileInfo(doubled).isFile()) {
            path = doubled;
            factor = 2;
        }
    }
    // Written before the read, so the caller has a factor even when loading fails.
    if (scale) *scale = factor;
    const QImage picture = imaging::ReadPictureOfItsType(path);
    if (picture.isNull()) return false;
    return FCObjImage::FromQImage(picture, image,
                                  premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
}
