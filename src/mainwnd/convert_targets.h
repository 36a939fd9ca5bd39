#pragma once
// What the convert-format command offers for a picture, and the file each choice writes.
#include <QString>
#include <QStringList>

// The targets whose family does not hold the picture's extension, in the fixed order
// JPEG, PNG, TIFF, BMP. Empty for a GIF, which cannot be converted.
QStringList ConvertTargetsFor(const QString& path);
bool IsConvertRefused(const QString& path);
// The new extension of a chosen entry: its text from the first "." up to the next ")".
QString ExtensionOfTarget(const QString& entry);
// `path` with its extension replaced (or added).
QString RenameExtension(const QString& path, const QString& extension);
