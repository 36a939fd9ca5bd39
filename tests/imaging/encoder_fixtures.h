#pragma once
// Helpers of the encoder tests: pictures made in code, read back through independent decoders
// (Qt's image readers, ImageMagick for colour profiles), and small file systems made for a test.
#include "platform/imaging/memory_bitmap.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QString>

#include <lcms2.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace encoder_fixtures {

// A photo-like picture: smooth gradients with a little noise, and, for alpha formats, an alpha
// ramp from transparent to opaque across the width.
inline imaging::MemoryBitmapPtr Photo(int width, int height, imaging::PixelFormat format) {
    auto bitmap = imaging::MemoryBitmap::Create(width, height, format);
    const int bytes = imaging::BitsPerPixel(format) / 8;
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int((noise >> 16) & 7) - 4;
            const int r = std::clamp(x * 255 / std::max(1, width - 1) + n, 0, 255);
            const int g = std::clamp(y * 255 / std::max(1, height - 1) - n, 0, 255);
            const int b = std::clamp(128 + int(60 * std::sin(x * 0.05)) + n, 0, 255);
            std::uint8_t* p = bitmap->Row(y) + std::size_t(x) * bytes;
            if (bytes == 1) {
                p[0] = std::uint8_t((r + g + b) / 3);
                continue;
            }
            p[0] = std::uint8_t(b);
            p[1] = std::uint8_t(g);
            p[2] = std::uint8_t(r);
            if (bytes == 4) p[3] = format == imaging::PixelFormat::BGR32 ? 255 : std::uint8_t(x * 255 / std::max(1, width - 1));
        }
    return bitmap;
}

// A picture of few colours (a checker of eight), with fully transparent squares for alpha formats.
inline imaging::MemoryBitmapPtr FewColours(int width, int height, imaging::PixelFormat format) {
    static const std::uint8_t kColours[8][3] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 30},  {30, 200, 30},
                                                {30, 30, 200}, {250, 200, 0},   {0, 160, 160}, {120, 60, 140}};
    auto bitmap = imaging::MemoryBitmap::Create(width, height, format);
    const int bytes = imaging::BitsPerPixel(format) / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cell = (x / 8 + y / 8 * 3) % 8;
            std::uint8_t* p = bitmap->Row(y) + std::size_t(x) * bytes;
            for (int c = 0; c < std::min(bytes, 3); ++c) p[c] = kColours[cell][c];
            if (bytes == 4) p[3] = (cell == 7 && format == imaging::PixelFormat::BGRA32) ? 0 : 255;
            if (bytes == 4 && p[3] == 0) p[0] = p[1] = p[2] = 0;
        }
    return bitmap;
}

// The bitmap as Qt holds straight-alpha colour, for comparing with what a reader gives.
inline QImage ToQImage(const imaging::MemoryBitmap& bitmap) {
    const imaging::Size size = bitmap.GetSize();
    QImage image(size.width, size.height, QImage::Format_ARGB32);
    const int bytes = imaging::BitsPerPixel(bitmap.GetPixelFormat()) / 8;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const std::uint8_t* p = bitmap.Row(y) + std::size_t(x) * bytes;
            if (bytes == 1) image.setPixel(x, y, qRgb(p[0], p[0], p[0]));
            else image.setPixel(x, y, qRgba(p[2], p[1], p[0], bytes == 4 ? p[3] : 255));
        }
    return image;
}

// The picture in the file as Qt's own readers decode it, in straight ARGB32; null when none can.
inline QImage ReadWithQt(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Pixels whose channels (alpha included) differ by more than `tolerance`; -1 for other sizes.
// Two fully transparent pixels are equal whatever colour they hold. With `premultiplied` the
// colours are compared as multiplied by alpha (how readers that premultiply deliver them).
inline int PixelsOff(const QImage& a, const QImage& b, int tolerance, bool premultiplied = false) {
    if (a.size() != b.size()) return -1;
    const QImage::Format f = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    const QImage pa = a.convertToFormat(f), pb = b.convertToFormat(f);
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++n;
        }
    return n;
}

// Mean absolute difference of the colour channels; a large number for other sizes.
inline double MeanError(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The picture with each channel cut to 3, 3 and 2 bits (red, green, blue): what a fixed palette
// of 256 colours does to a photo.
inline QImage FixedPalette(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            out.setPixel(x, y, qRgb((qRed(p) & 0xE0) + 16, (qGreen(p) & 0xE0) + 16, (qBlue(p) & 0xC0) + 32));
        }
    return out;
}

// The colour profile ImageMagick finds in the file; empty when it finds none.
inline QByteArray ProfileByImageMagick(const QString& path) {
    QProcess convert;
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("icc:-")});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0) return {};
    return convert.readAllStandardOutput();
}

// A real RGB profile made by lcms2 whose tone curves are tables of `entries` points each, so its
// size can be made larger than one JPEG marker segment holds.
inline QByteArray TabulatedProfile(int entries) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    std::vector<cmsToneCurve*> curves;
    for (int c = 0; c < 3; ++c) {
        std::vector<cmsUInt16Number> table(static_cast<std::size_t>(entries));
        for (int i = 0; i < entries; ++i)
            table[std::size_t(i)] = cmsUInt16Number(65535.0 * std::pow(double(i) / (entries - 1), 2.2 + 0.01 * c));
        curves.push_back(cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), table.data()));
    }
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves.data());
    for (cmsToneCurve* curve : curves) cmsFreeToneCurve(curve);
    QByteArray out;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        out.resize(qsizetype(size));
        cmsSaveProfileToMem(profile, out.data(), &size);
    }
    if (profile) cmsCloseProfile(profile);
    return out;
}

// A tmpfs mounted for one test (we may run as root, where folder permissions stop nothing);
// unmounted again when the test ends. `mounted` is false where mounting is not allowed.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& where, unsigned long flags, const char* options) : m_where(where) {
        QDir().mkpath(where);
        mounted = ::mount("tmpfs", where.toLocal8Bit().constData(), "tmpfs", flags, options) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) ::umount2(m_where.toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted = false;

private:
    QString m_where;
};

}  // namespace encoder_fixtures
