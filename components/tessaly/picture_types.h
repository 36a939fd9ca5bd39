#pragma once
// The picture types the viewer opens and the ones it takes over as the default viewer, as MIME
// types of the shared MIME database. Any thread.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tessaly {

// The "image/..." MIME type of files ending in ".extension"; empty for an unknown extension or one
// whose type is not a picture type (so nothing like "application/octet-stream" is ever claimed).
QByteArray PictureMimeType(const QString& extension);
// Every picture type the viewer opens (its desktop entry's MimeType list), each once.
QList<QByteArray> ViewerMimeTypes();
// The types the whole viewer takes over: those of the settings dialog's file-type page.
QList<QByteArray> DefaultViewerMimeTypes();
// The types whose default decides whether the viewer "is the default": JPEG, PNG, GIF, WebP, BMP, TIFF.
QList<QByteArray> CommonMimeTypes();

}  // namespace tessaly
