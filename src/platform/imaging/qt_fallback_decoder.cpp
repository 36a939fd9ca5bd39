#include "platform/imaging/qt_fallback_decoder.h"

#include "platform/imaging/file_stream.h"
#include "platform/imaging/tiff_decoder.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>

namespace imaging {

namespace {

// A drawing (SVG) has no pixel size of its own: it is drawn as large as it fits on the largest
// screen, in device pixels, so that it fills the view sharply. Without screens (a tool run
// without a display), within 2048 x 2048.
QSize DrawingSize(QSize designed) {
    QSize screen(2048, 2048);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QSize largest;
        for (const QScreen* s : QGuiApplication::screens()) {
            const QSize pixels = s->size() * s->devicePixelRatio();
            if (qint64(pixels.width()) * pixels.height() > qint64(largest.width()) * largest.height()) largest = pixels;
        }
        if (!largest.isEmpty()) screen = largest;
    }
    if (designed.isEmpty()) return screen;
    return designed.scaled(screen, Qt::KeepAspectRatio);
}

}  // namespace

MemoryBitmapPtr DecodeWithQt(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return nullptr;  // a folder named like a picture, or nothing at all
    QImageReader reader(path);
    // Pictures opened this way are shown as stored: their orientation counts as 0.
    reader.setAutoTransform(false);
    if (!reader.canRead()) return nullptr;
    // Qt would show a camera raw file's first TIFF page, a preview or undeveloped sensor data,
    // unturned: such files go on to the camera-raw decoder.
    if (reader.format() == "tiff") {
        const FileStreamPtr stream = FileStream::Open(path);
        if (stream && IsCameraRawTiff(FileRange::Whole(stream))) return nullptr;
    }
    // A PNG our own decoder refused stays refused: Qt reads it through the same libpng without
    // our limits on its ancillary chunks (a 180 KB file claiming a 1.7 GB palette chunk).
    if (reader.format() == "png") return nullptr;
    if (reader.format() == "svg") reader.setScaledSize(DrawingSize(reader.size()));
    const QSize claimed = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    // Refuse absurd headers before Qt allocates anything; an unknown size is checked after reading.
    if (claimed.isValid() && !PixelsFit(claimed.width(), claimed.height(), 32)) return nullptr;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return nullptr;
    if (!PixelsFit(image.width(), image.height(), 32)) return nullptr;
    if (image.format() != QImage::Format_ARGB32) {
        // ARGB32 is B, G, R, A in memory on little-endian machines: straight-alpha BGRA.
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) return nullptr;
    }
    return MemoryBitmap::CreateFromMemory(image.width(), image.height(), PixelFormat::BGRA32,
                                          std::size_t(image.bytesPerLine()), image.constBits());
}

}  // namespace imaging
