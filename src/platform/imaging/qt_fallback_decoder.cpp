#include "platform/imaging/qt_fallback_decoder.h"

#include "platform/imaging/file_stream.h"
#include "platform/imaging/tiff_decoder.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace imaging {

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
    const QSize claimed = reader.size();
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
