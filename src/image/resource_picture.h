#pragma once
// Pictures of the main window, read from the program folder's resources/.
#include <QString>

#include "image/obj_image.h"

// Loads resources/<fileName> into a 32-bit image, premultiplied for drawing or straight when it
// is to be processed first. With a device pixel ratio above 1 the "@2x" variant
// ("name@2x.png") is taken when it exists; `scale` (optional) then tells 2, else 1.
// A missing or unreadable picture leaves the image empty and returns false.
bool LoadResourcePicture(const QString& fileName, FCObjImage& image, bool premultiplied = true,
                         qreal devicePixelRatio = 1.0, int* scale = nullptr);
// The full path a picture is read from.
QString ResourcePicturePath(const QString& fileName);
