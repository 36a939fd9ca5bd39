#include "decode/exif_info.h"

#include <QFile>
#include <QStringDecoder>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using imaging::ContainerFormat;

// Files up to this size are read into memory and parsed from there: a file cut short by
// another program while a memory map of it is read would kill the process.
constexpr qint64 kMaxMetadataFileBytes = qint64(256) << 20;
// A JPEG whose segments before the scan exceed this is not worth reading further.
constexpr qint64 kMaxJpegHeadBytes = qint64(16) << 20;

quint16 Get16(const unsigned char* p, bool bigEndian) {
    return bigEndian ? quint16((p[0] << 8) | p[1]) : quint16((p[1] << 8) | p[0]);
}

quint32 Get32(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]
                     : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

// Reads a JPEG's markers up to and including the start-of-scan marker: everything exiv2
// needs, without the (large) compressed picture data.
QByteArray ReadJpegHead(QFile& file) {
    QByteArray head = file.read(2);
    if (head.size() != 2 || uchar(head[0]) != 0xFF || uchar(head[1]) != 0xD8) return {};
    while (head.size() < kMaxJpegHeadBytes) {
        QByteArray marker = file.read(2);
        if (marker.size() != 2) return head;
        head += marker;
        if (uchar(marker[0]) != 0xFF) return head;  // damaged; let the parser decide
        const uchar code = uchar(marker[1]);
        if (code == 0xDA || code == 0xD9) return head;
        if (code == 0xFF) {
            // A fill byte: the second 0xFF starts the real marker.
            file.seek(file.pos() - 1);
            head.chop(1);
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        QByteArray length = file.read(2);
        if (length.size() != 2) return head;
        head += length;
        const int len = (uchar(length[0]) << 8) | uchar(length[1]);
        if (len < 2) return head;
        QByteArray payload = file.read(len - 2);
        head += payload;
        if (payload.size() != len - 2) return head;
    }
    return head;
}

// A PNG's chunks before the picture data, closed with an end chunk so the parser stops there.
QByteArray ReadPngHead(QFile& file) {
    QByteArray head = file.read(8);
    if (head.size() != 8) return {};
    while (head.size() < kMaxJpegHeadBytes) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8) return head;
        const auto* c = reinterpret_cast<const unsigned char*>(chunk.constData());
        const quint32 len = Get32(c, true);
        if (std::memcmp(c + 4, "IDAT", 4) == 0 || std::memcmp(c + 4, "IEND", 4) == 0) break;
        if (len > quint32(kMaxJpegHeadBytes)) return head;
        const QByteArray rest = file.read(qint64(len) + 4);  // data and CRC
        if (rest.size() != qsizetype(len) + 4) return head;
        head += chunk;
        head += rest;
    }
    static const char kEnd[] = "\0\0\0\0IEND\xAE\x42\x60\x82";
    head.append(kEnd, 12);
    return head;
}

// EXIF text: ASCII by the standard, but cameras and editors store UTF-8 or Latin-1 too.
QString DecodeExifText(const std::string& bytes) {
    QByteArray raw = QByteArray::fromStdString(bytes);
    const int nul = raw.indexOf('\0');
    if (nul >= 0) raw.truncate(nul);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(raw);
    if (utf8.hasError()) return QString::fromLatin1(raw);
    return text;
}

class Reader {
public:
    explicit Reader(const Exiv2::ExifData& exif) : m_exif(exif) {}

    const Exiv2::Exifdatum* Find(const char* group, int tag) const {
        try {
            auto it = m_exif.findKey(Exiv2::ExifKey(quint16(tag), group));
            if (it == m_exif.end() || it->count() == 0) return nullptr;
            return &*it;
        } catch (...) {
            return nullptr;
        }
    }

    // Text tags must be stored as text; a number in their place is not a name.
    bool ReadText(const char* group, int tag, QString* out) const {
        const Exiv2::Exifdatum* d = Find(group, tag);
        if (!d || d->typeId() != Exiv2::asciiString) return false;
        *out = DecodeExifText(d->toString());
        return true;
    }

    // Only a 16-bit value is accepted: the same tag stored as 32 bits is a malformed file.
    void ReadUShortText(const char* group, int tag, QString* out) const {
        const Exiv2::Exifdatum* d = Find(group, tag);
        if (!d || d->typeId() != Exiv2::unsignedShort) return;
        *out = QString::asprintf("%d", int(d->toLong(0)));
    }

    bool Rational(const char* group, int tag, long index, quint32* num, quint32* den) const {
        const Exiv2::Exifdatum* d = Find(group, tag);
        if (!d || d->typeId() != Exiv2::unsignedRational || d->count() <= index) return false;
        const Exiv2::Rational r = d->toRational(index);
        *num = quint32(r.first);
        *den = quint32(r.second);
        return true;
    }

    // One decimal. A zero denominator or a value of another type is unknown, not "0.0".
    void ReadRationalText(const char* group, int tag, QString* out) const {
        quint32 num = 0, den = 0;
        if (!Rational(group, tag, 0, &num, &den) || den == 0) return;
        *out = QString::asprintf("%.1f", double(float(num) / float(den)));
    }

    void ReadExposureTime(QString* out) const {
        quint32 num = 0, den = 0;
        if (!Rational("Photo", 33434, 0, &num, &den) || den == 0) return;
        *out = QString::asprintf("%d/%d", qint32(num), qint32(den));
    }

    // Degrees, minutes and seconds as three rationals. A damaged value gives an empty
    // text: 0.000000 would be a real place in the Gulf of Guinea.
    QString ReadGpsCoordinate(int valueTag, int refTag, const char* negative) const {
        float parts[3];
        for (int i = 0; i < 3; ++i) {
            quint32 num = 0, den = 0;
            if (!Rational("GPSInfo", valueTag, i, &num, &den) || den == 0) return {};
            parts[i] = float(num) / float(den);
        }
        float c = parts[0] + parts[1] / 60.0f + parts[2] / 3600.0f;
        QString ref;
        if (ReadText("GPSInfo", refTag, &ref) && ref.compare(QLatin1String(negative), Qt::CaseInsensitive) == 0)
            c = -c;
        return QString::asprintf("%f", double(c));
    }

    bool ReadResolution(double* dpi) const {
        quint32 num = 0, den = 0;
        if (!Rational("Image", 282, 0, &num, &den) || den == 0) return false;
        double value = double(num) / double(den);
        const Exiv2::Exifdatum* unit = Find("Image", 296);
        if (unit && unit->typeId() == Exiv2::unsignedShort && unit->toLong(0) == 3) value *= 2.54;
        *dpi = value;
        return true;
    }

private:
    const Exiv2::ExifData& m_exif;
};

// JFIF APP0 density, when it states real units.
bool JfifResolution(const QByteArray& head, double* dpi) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype n = head.size();
    qsizetype pos = 2;
    while (pos + 4 <= n && p[pos] == 0xFF) {
        const uchar code = p[pos + 1];
        if (code == 0xDA || code == 0xD9) break;
        const int len = (p[pos + 2] << 8) | p[pos + 3];
        if (len < 2) break;
        if (code == 0xE0 && len >= 16 && pos + 4 + 12 <= n && std::memcmp(p + pos + 4, "JFIF\0", 5) == 0) {
            const uchar units = p[pos + 4 + 7];
            const int x = (p[pos + 4 + 8] << 8) | p[pos + 4 + 9];
            if (x == 0) return false;
            if (units == 1) { *dpi = x; return true; }
            if (units == 2) { *dpi = x * 2.54; return true; }
            return false;
        }
        pos += 2 + len;
    }
    return false;
}

// PNG pHYs chunk in pixels per metre.
bool PngResolution(const QByteArray& file, double* dpi) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    const qsizetype n = file.size();
    qsizetype pos = 8;
    while (pos + 8 <= n) {
        const quint32 len = Get32(p + pos, true);
        if (len > quint32(n)) return false;
        if (std::memcmp(p + pos + 4, "IDAT", 4) == 0 || std::memcmp(p + pos + 4, "IEND", 4) == 0) return false;
        if (std::memcmp(p + pos + 4, "pHYs", 4) == 0) {
            if (len < 9 || pos + 8 + 9 > n) return false;
            const quint32 x = Get32(p + pos + 8, true);
            if (p[pos + 16] != 1 || x == 0) return false;
            *dpi = x * 0.0254;
            return true;
        }
        pos += 12 + qsizetype(len);
    }
    return false;
}

}  // namespace

namespace decode {

void InitExiv2Once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files are common and silently tolerated; exiv2 would print to stderr otherwise.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

MetadataBytes ReadMetadataBytes(const QString& path, ContainerFormat container) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (container == ContainerFormat::Jpeg) return {ReadJpegHead(file), nullptr};
    if (container == ContainerFormat::Png) return {ReadPngHead(file), nullptr};
    if (container == ContainerFormat::Tiff) {
        MetadataBytes directories = ReadTiffDirectories(file, kMaxMetadataFileBytes);
        if (directories.keep) return directories;
    }
    // TIFF directories and a WebP's EXIF chunk may sit anywhere in the file.
    if (file.size() > kMaxMetadataFileBytes || !file.seek(0)) return {};
    return {file.readAll(), nullptr};
}

}  // namespace decode

using decode::InitExiv2Once;
using decode::ReadMetadataBytes;

void CExifInfo::Read(const QString& path, ContainerFormat container) {
    if (container == ContainerFormat::Bmp || container == ContainerFormat::Ico ||
        container == ContainerFormat::Unknown)
        return;
    // GIF carries no EXIF; only its (default) resolution is filled, without reading the file.
    const decode::MetadataBytes metadata =
        container == ContainerFormat::Gif ? decode::MetadataBytes{} : ReadMetadataBytes(path, container);
    ReadFromMemory(metadata.bytes, container);
}

void CExifInfo::ReadFromMemory(const QByteArray& bytes, ContainerFormat container) {
    if (container == ContainerFormat::Bmp || container == ContainerFormat::Ico ||
        container == ContainerFormat::Unknown)
        return;
    InitExiv2Once();

    Exiv2::ExifData exif;
    if (!bytes.isEmpty()) {
        try {
            Exiv2::Image::AutoPtr image =
                Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
            if (image.get()) {
                image->readMetadata();
                exif = image->exifData();
            }
        } catch (...) {
            // A damaged block: whatever could not be read stays empty.
        }
    }

    const Reader r(exif);
    r.ReadText("Photo", 36867, &shoot_time);

    const QString lat = r.ReadGpsCoordinate(2, 1, "S");
    if (!lat.isEmpty()) {
        const QString lon = r.ReadGpsCoordinate(4, 3, "W");
        if (!lon.isEmpty()) location = lat + QLatin1Char(',') + lon;
    }

    double dpi = 96.0;
    if (container == ContainerFormat::Jpeg) {
        if (!JfifResolution(bytes, &dpi)) r.ReadResolution(&dpi);
    } else if (container == ContainerFormat::Png) {
        PngResolution(bytes, &dpi);
    } else {
        r.ReadResolution(&dpi);
    }
    dpi_x = int(dpi + 0.5);

    r.ReadText("Image", 271, &make);
    r.ReadText("Image", 272, &model);
    r.ReadText("Photo", 42036, &lens);
    r.ReadRationalText("Photo", 33437, &f_number);
    r.ReadRationalText("Photo", 37381, &max_aperture);
    r.ReadExposureTime(&exposure_time);
    r.ReadUShortText("Photo", 34855, &iso);
    r.ReadRationalText("Photo", 37386, &focal_length);
    r.ReadUShortText("Photo", 37383, &metering_mode);
    r.ReadUShortText("Photo", 37385, &flash);
    r.ReadUShortText("Photo", 41987, &white_balance);
    r.ReadUShortText("Photo", 34850, &exposure_program);

    // Only a JPEG's orientation is ours to apply: the TIFF reader already orients its raster, and
    // other containers are shown as stored.
    if (const Exiv2::Exifdatum* d = container == ContainerFormat::Jpeg ? r.Find("Image", 274) : nullptr) {
        try {
            orientation = int(d->toLong(0) & 0xFFFF);
        } catch (...) {
        }
    }
}

namespace {

// Absolute file offset of IFD0's orientation value in a JPEG head, and the value's byte order.
// Every offset is checked against the bytes actually read.
bool FindOrientationValue(const QByteArray& head, qint64* offset, bool* bigEndian, quint16* current) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype n = head.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (p[pos] != 0xFF) return false;
        const uchar code = p[pos + 1];
        if (code == 0xFF) { ++pos; continue; }
        if (code == 0xDA || code == 0xD9) return false;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { pos += 2; continue; }
        const int len = (p[pos + 2] << 8) | p[pos + 3];
        if (len < 2 || pos + 2 + len > n) return false;
        if (code == 0xE1 && len >= 2 + 6 + 8 && std::memcmp(p + pos + 4, "Exif\0\0", 6) == 0) {
            const unsigned char* tiff = p + pos + 10;
            const quint64 tiffLen = quint64(len) - 8;
            bool be;
            if (tiff[0] == 'M' && tiff[1] == 'M') be = true;
            else if (tiff[0] == 'I' && tiff[1] == 'I') be = false;
            else return false;
            if (Get16(tiff + 2, be) != 42) return false;
            const quint64 ifd = Get32(tiff + 4, be);
            if (ifd < 8 || ifd + 2 > tiffLen) return false;
            const quint64 count = Get16(tiff + ifd, be);
            if (ifd + 2 + count * 12 > tiffLen) return false;
            for (quint64 i = 0; i < count; ++i) {
                const unsigned char* e = tiff + ifd + 2 + i * 12;
                if (Get16(e, be) != 274) continue;
                if (Get16(e + 2, be) != 3 || Get32(e + 4, be) != 1) return false;
                *offset = (pos + 10) + qint64(ifd + 2 + i * 12 + 8);
                *bigEndian = be;
                *current = Get16(e + 8, be);
                return true;
            }
            return false;
        }
        pos += 2 + len;
    }
    return false;
}

bool ParseOrientationOf(const QString& path, qint64* offset, bool* be, quint16* current) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return FindOrientationValue(ReadJpegHead(file), offset, be, current);
}

bool PreadAll(int fd, unsigned char* buf, size_t n, off_t off) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, buf, n, off);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buf += got; n -= size_t(got); off += got;
    }
    return true;
}

}  // namespace

bool CExifInfo::WriteOrientationInPlace(const QString& path, int orientation) {
    if (orientation < 1 || orientation > 8) return false;
    try {
        qint64 offset = 0;
        bool be = false;
        quint16 current = 0;
        if (!ParseOrientationOf(path, &offset, &be, &current)) return false;

        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        if (::access(native.constData(), W_OK) != 0) {
            // The user asked to save the rotation into this file: a read-only file is made
            // writable, as a file manager would offer.
            if (::chmod(native.constData(), (st.st_mode | S_IWUSR) & 07777) != 0) return false;
        }

        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        struct Closer { int fd; ~Closer() { ::close(fd); } } closer{fd};

        // Parse again through the descriptor we write with, so a file replaced in between
        // cannot make us patch the wrong bytes.
        QFile viaFd;
        if (!viaFd.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return false;
        qint64 offset2 = 0;
        bool be2 = false;
        if (!FindOrientationValue(ReadJpegHead(viaFd), &offset2, &be2, &current) || offset2 != offset || be2 != be)
            return false;
        viaFd.close();

        if (current == orientation) return true;
        unsigned char bytes[2];
        if (be) { bytes[0] = uchar(orientation >> 8); bytes[1] = uchar(orientation); }
        else { bytes[0] = uchar(orientation); bytes[1] = uchar(orientation >> 8); }

        // One write of two bytes into data the file already holds: the file's size and every
        // other byte stay as they are; a short write is completed, a failed one writes nothing.
        size_t done = 0;
        while (done < 2) {
            const ssize_t w = ::pwrite(fd, bytes + done, 2 - done, off_t(offset + qint64(done)));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += size_t(w);
        }
        if (::fdatasync(fd) != 0) return false;
        unsigned char check[2];
        return PreadAll(fd, check, 2, off_t(offset)) && check[0] == bytes[0] && check[1] == bytes[1];
    } catch (...) {
        return false;
    }
}
