#pragma once
// Small pictures with EXIF blocks made in the test: tags written through exiv2 onto a JPEG
// made by Qt, or TIFF blocks assembled byte by byte when the exact layout matters.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <functional>
#include <string>
#include <vector>

namespace fixture {

inline QImage Gradient(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), 128));
    return img;
}

inline QByteArray Encode(const QImage& img, const char* format, int quality = 95) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format, quality);
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Removes the JFIF APP0 segment Qt writes, so only EXIF states a resolution.
inline QByteArray WithoutJfif(const QByteArray& jpeg) {
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0) {
        const int len = (uchar(jpeg[4]) << 8) | uchar(jpeg[5]);
        return jpeg.left(2) + jpeg.mid(4 + len);
    }
    return jpeg;
}

// Applies `edit` to the EXIF data of a file through exiv2 and saves it back.
inline void EditExif(const QString& path, const std::function<void(Exiv2::ExifData&)>& edit) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    edit(exif);
    image->setExifData(exif);
    image->writeMetadata();
}

// The IFD0 orientation value of a file, 0 when it has none.
inline int ReadOrientation(const QString& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == image->exifData().end() ? 0 : int(it->toLong());
}

inline void SetRationals(Exiv2::ExifData& exif, const char* key, std::vector<std::pair<int, int>> values) {
    Exiv2::URationalValue v;
    for (auto [n, d] : values) v.value_.push_back({uint32_t(n), uint32_t(d)});
    exif[key].setValue(&v);
}

inline void SetShort(Exiv2::ExifData& exif, const char* key, int value) {
    Exiv2::UShortValue v;
    v.value_.push_back(uint16_t(value));
    exif[key].setValue(&v);
}

inline void SetLong(Exiv2::ExifData& exif, const char* key, int value) {
    Exiv2::ULongValue v;
    v.value_.push_back(uint32_t(value));
    exif[key].setValue(&v);
}

inline void SetAscii(Exiv2::ExifData& exif, const char* key, const std::string& text) {
    Exiv2::AsciiValue v(text);
    exif[key].setValue(&v);
}

// A hand-assembled TIFF block with one IFD of entries whose values fit in the entry.
struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;  // stored in the entry's value field in the block's byte order
};

inline void Put16(QByteArray& b, quint16 v, bool be) {
    if (be) { b += char(v >> 8); b += char(v); } else { b += char(v); b += char(v >> 8); }
}

inline void Put32(QByteArray& b, quint32 v, bool be) {
    if (be) { Put16(b, quint16(v >> 16), true); Put16(b, quint16(v), true); }
    else { Put16(b, quint16(v), false); Put16(b, quint16(v >> 16), false); }
}

// `count` may claim more entries than are given, to make a damaged IFD; `next` is the offset
// of the next IFD (pointing back at IFD0 makes a loop).
inline QByteArray Tiff(bool be, const std::vector<Entry>& entries, int claimedCount = -1, quint32 next = 0) {
    QByteArray b = be ? QByteArray("MM") : QByteArray("II");
    Put16(b, 42, be);
    Put32(b, 8, be);
    Put16(b, quint16(claimedCount < 0 ? int(entries.size()) : claimedCount), be);
    for (const Entry& e : entries) {
        Put16(b, e.tag, be);
        Put16(b, e.type, be);
        Put32(b, e.count, be);
        if (e.type == 3 && e.count == 1) { Put16(b, quint16(e.value), be); Put16(b, 0, be); }
        else Put32(b, e.value, be);
    }
    Put32(b, next, be);
    return b;
}

// SOI, an Exif APP1 block holding `tiff`, then the rest of a real JPEG so decoders accept it.
inline QByteArray JpegWithApp1(const QByteArray& tiff, const QByteArray& baseJpeg) {
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray out("\xFF\xD8\xFF\xE1", 4);
    const int len = int(payload.size()) + 2;
    out += char(len >> 8);
    out += char(len);
    out += payload;
    out += baseJpeg.mid(2);
    return out;
}

}  // namespace fixture
