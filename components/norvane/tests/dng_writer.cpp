#include "dng_writer.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>
#include <vector>

namespace norvane_test {

namespace {

enum Type : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    QByteArray data;  // the value bytes; placed inline when four bytes or fewer
};

void Put16(QByteArray& b, std::uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
Entry Shorts(std::uint16_t tag, std::vector<std::uint16_t> v) {
    QByteArray d;
    for (auto x : v) Put16(d, x);
    return {tag, kShort, std::uint32_t(v.size()), d};
}
Entry Long(std::uint16_t tag, std::uint32_t v) {
    QByteArray d;
    Put32(d, v);
    return {tag, kLong, 1, d};
}
Entry Ascii(std::uint16_t tag, const char* s) { return {tag, kAscii, std::uint32_t(qstrlen(s) + 1), QByteArray(s, qstrlen(s) + 1)}; }
Entry Rationals(std::uint16_t tag, std::uint16_t type, std::vector<double> v) {
    QByteArray d;
    for (double x : v) {
        Put32(d, std::uint32_t(std::int32_t(std::lround(x * 10000))));
        Put32(d, 10000);
    }
    return {tag, type, std::uint32_t(v.size()), d};
}

// Writes an IFD at the end of `file` (entries sorted by tag), its large values after it.
// Returns the IFD's offset; `patch` entries are offsets filled in by the caller later.
std::uint32_t AppendIfd(QByteArray& file, std::vector<Entry> entries, std::uint32_t next = 0) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (file.size() % 2) file.append('\0');
    const std::uint32_t at = std::uint32_t(file.size());
    std::uint32_t extra = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
    QByteArray ifd, values;
    Put16(ifd, std::uint16_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(ifd, e.tag);
        Put16(ifd, e.type);
        Put32(ifd, e.count);
        if (e.data.size() <= 4) {
            ifd.append(e.data).append(QByteArray(4 - e.data.size(), '\0'));
        } else {
            Put32(ifd, extra + std::uint32_t(values.size()));
            values.append(e.data);
            if (values.size() % 2) values.append('\0');
        }
    }
    Put32(ifd, next);
    file.append(ifd).append(values);
    return at;
}

// Linear light of an sRGB-encoded value, as 16-bit samples.
std::uint16_t Linear16(int v) {
    const double c = v / 255.0;
    const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return std::uint16_t(std::lround(l * 65535 * 0.8));
}

// A JPEG marker segment: the marker, its big-endian length (counting itself), the body.
QByteArray JpegSegment(int marker, const QByteArray& body) {
    const int length = int(body.size()) + 2;
    return QByteArray(1, '\xFF') + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// The EXIF block of a preview: IFD0 pointing to an EXIF IFD with ColorSpace, and for
// "uncalibrated" an interoperability IFD with the index "R03".
QByteArray ExifColorSpaceBlock(int colorSpace) {
    QByteArray tiff("II*\0", 4);
    Put32(tiff, 8);
    Put16(tiff, 1);  // IFD0 at 8: the EXIF IFD's offset
    Put16(tiff, 0x8769), Put16(tiff, kLong), Put32(tiff, 1), Put32(tiff, 26);
    Put32(tiff, 0);
    const bool interop = colorSpace == 0xFFFF;
    Put16(tiff, interop ? 2 : 1);  // the EXIF IFD at 26
    Put16(tiff, 0xA001), Put16(tiff, kShort), Put32(tiff, 1), Put16(tiff, std::uint16_t(colorSpace)), Put16(tiff, 0);
    if (interop) Put16(tiff, 0xA005), Put16(tiff, kLong), Put32(tiff, 1), Put32(tiff, 56);
    Put32(tiff, 0);
    if (interop) {  // the interoperability IFD at 56
        Put16(tiff, 1);
        Put16(tiff, 0x0001), Put16(tiff, kAscii), Put32(tiff, 4);
        tiff.append("R03\0", 4);
        Put32(tiff, 0);
    }
    return QByteArray("Exif\0\0", 6) + tiff;
}

}  // namespace

QByteArray MakeDng(const DngContent& content) {
    const QImage raw = content.raw.convertToFormat(QImage::Format_RGB888);
    QByteArray samples;
    for (int y = 0; y < raw.height(); ++y) {
        const uchar* row = raw.constScanLine(y);
        for (int x = 0; x < raw.width() * 3; ++x) Put16(samples, Linear16(row[x]));
    }
    QByteArray jpeg;
    if (!content.preview.isNull()) {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        content.preview.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", 95);
        QByteArray markers;
        if (content.previewExifColorSpace) markers += JpegSegment(0xE1, ExifColorSpaceBlock(content.previewExifColorSpace));
        if (!content.previewIcc.isEmpty())
            markers += JpegSegment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + content.previewIcc);
        jpeg.insert(2, markers);
    }

    QByteArray file("II*\0\0\0\0\0", 8);
    const std::uint32_t samplesAt = std::uint32_t(file.size());
    file.append(samples);
    const std::uint32_t jpegAt = std::uint32_t(file.size());
    file.append(jpeg);

    // The camera's colours: XYZ (D65) to linear sRGB.
    const std::vector<double> xyzToCamera = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                             0.0415, 0.0557,  -0.2040, 1.0570};
    std::vector<Entry> camera = {
        {50706, kByte, 4, QByteArray("\x01\x04\x00\x00", 4)}, Ascii(271, "Glimmora"), Ascii(272, "Test camera"),
        Ascii(50708, "Glimmora Test camera"), Rationals(50721, kSRational, xyzToCamera),
        Rationals(50728, kRational, {1, 1, 1}), Shorts(50778, {21}), Shorts(274, {std::uint16_t(content.orientation)}),
    };
    std::vector<Entry> rawIfd = {
        Long(254, 0), Long(256, std::uint32_t(raw.width())), Long(257, std::uint32_t(raw.height())),
        Shorts(258, {16, 16, 16}), Shorts(259, {1}), Shorts(262, {34892}), Long(273, samplesAt),
        Shorts(277, {3}), Long(278, std::uint32_t(raw.height())), Long(279, std::uint32_t(samples.size())),
        Shorts(284, {1}), Long(50717, 65535),
    };
    if (content.exifColorSpace) {
        const std::uint32_t exif = AppendIfd(file, {Shorts(0xA001, {std::uint16_t(content.exifColorSpace)})});
        camera.push_back(Long(34665, exif));
    }
    std::uint32_t first = 0;
    if (jpeg.isEmpty()) {
        rawIfd.insert(rawIfd.end(), camera.begin(), camera.end());
        first = AppendIfd(file, rawIfd);
    } else {
        const std::uint32_t sub = AppendIfd(file, rawIfd);
        const std::uint32_t length = content.previewPastEnd ? std::uint32_t(jpeg.size()) + (64u << 20)
                                                            : std::uint32_t(jpeg.size());
        std::vector<Entry> previewIfd = {
            Long(254, 1), Long(256, std::uint32_t(content.preview.width())),
            Long(257, std::uint32_t(content.preview.height())), Shorts(258, {8, 8, 8}), Shorts(259, {7}),
            Shorts(262, {6}), Long(273, jpegAt), Shorts(277, {3}), Long(278, std::uint32_t(content.preview.height())),
            Long(279, length), Shorts(284, {1}), Long(330, sub),
        };
        if (content.previewColorSpaceTag)
            previewIfd.push_back(Long(50970, std::uint32_t(content.previewColorSpaceTag)));
        previewIfd.insert(previewIfd.end(), camera.begin(), camera.end());
        first = AppendIfd(file, previewIfd);
    }
    for (int i = 0; i < 4; ++i) file[4 + i] = char((first >> (8 * i)) & 0xFF);
    return file;
}

}  // namespace norvane_test
