#pragma once
// Pictures of our own (window icon, skins, buttons) read through Qt as the type their name
// says. Qt's own guessing of a picture's type loads every image plugin installed, dozens of
// libraries, while the window opens; these never guess. Any thread.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace imaging {

// The file at `path`, read as the type its suffix names ("png", "jpg"...); null when it cannot.
QImage ReadPictureOfItsType(const QString& path);
// `bytes` read as `type` (a suffix such as "png"); null when they are not such a picture.
QImage ReadPictureOfType(const QByteArray& bytes, const QByteArray& type);

}  // namespace imaging
