#pragma once
// Small pictures made in code for the decoder tests, written with the same libraries
// (or byte by byte for our own formats) so every expected pixel is known exactly.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/memory_bitmap.h"
#include "support/temp_root.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <lcms2.h>
#include <png.h>
#include <zlib.h>
#include <turbojpeg.h>
#include <vector>

namespace fixtures {

// A deterministic pattern: every pixel differs from its neighbours, including the last row and column.
inline std::uint8_t PatternValue(int x, int y, int channel) {
    return std::uint8_t((x * 37 + y * 91 + channel * 53 + x * y * 7) & 0xFF);
}

// Interleaved 8-bit samples, `channels` per pixel, rows packed.
inline std::vector<std::uint8_t> Pattern(int width, int height, int channels) {
    std::vector<std::uint8_t> v(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) v[(std::size_t(y) * width + x) * channels + c] = PatternValue(x, y, c);
    return v;
}

// A smooth pattern that survives JPEG compression closely.
inline std::vector<std::uint8_t> SmoothPattern(int width, int height) {
    std::vector<std::uint8_t> v(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &v[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint8_t(x * 255 / (width - 1));   // R
            p[1] = std::uint8_t(y * 255 / (height - 1));  // G
            p[2] = 128;                                   // B
        }
    return v;
}

// The CRC-32 of PNG chunks (reflected polynomial 0xEDB88320).
inline quint32 Crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A real ICC profile (sRGB, made by lcms2) for the embedded-profile tests.
inline QByteArray SrgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    QByteArray out;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        out.resize(qsizetype(size));
        cmsSaveProfileToMem(profile, out.data(), &size);
    }
    if (profile) cmsCloseProfile(profile);
    return out;
}

struct PngRecipe {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> rows;  // packed rows exactly as PNG stores them (big-endian 16-bit)
    std::vector<png_color> palette;
    std::vector<std::uint8_t> trnsAlpha;  // palette transparency
    bool hasTrnsColor = false;
    png_color_16 trnsColor{};
    QByteArray icc;
    int filters = 0;    // PNG_FILTER_* the writer may choose from; 0: libpng's own choice
    int idatBytes = 0;  // the writer's IDAT chunk size; 0: libpng's
};

inline void PngWriteToArray(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}
inline void PngFlushNothing(png_structp) {}

// One PNG chunk: length, type, data and check sum.
inline QByteArray PngChunk(const char* type, const std::uint8_t* data, std::size_t length) {
    QByteArray c;
    for (int s = 24; s >= 0; s -= 8) c.append(char(length >> s));
    c.append(type, 4);
    if (length) c.append(reinterpret_cast<const char*>(data), qsizetype(length));
    const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data, uInt(length));
    for (int s = 24; s >= 0; s -= 8) c.append(char(crc >> s));
    return c;
}

inline QByteArray EncodePng(const PngRecipe& s) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWriteToArray, PngFlushNothing);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s.filters != 0) png_set_filter(png, 0, s.filters);
    if (s.idatBytes > 0) png_set_compression_buffer_size(png, png_size_t(s.idatBytes));
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trnsAlpha.empty()) png_set_tRNS(png, info, s.trnsAlpha.data(), int(s.trnsAlpha.size()), nullptr);
    if (s.hasTrnsColor) png_set_tRNS(png, info, nullptr, 0, &s.trnsColor);
    if (!s.icc.isEmpty())
        png_set_iCCP(png, info, "test", 0, reinterpret_cast<png_const_bytep>(s.icc.constData()),
                     png_uint_32(s.icc.size()));
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(std::size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(s.rows.data() + std::size_t(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// TurboJPEG compression of packed pixels in `pixelFormat` (TJPF_RGB, TJPF_GRAY, TJPF_CMYK, ...).
inline QByteArray EncodeJpeg(const std::vector<std::uint8_t>& pixels, int width, int height, int pixelFormat,
                             int subsamp = TJSAMP_444, int quality = 95, int flags = 0) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, pixels.data(), width, 0, height, pixelFormat, &jpeg, &size, subsamp, quality,
                               flags);
    QByteArray out;
    if (rc == 0) out = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

// Inserts a marker segment right after SOI.
inline QByteArray InsertSegment(const QByteArray& jpeg, int marker, const QByteArray& payload) {
    QByteArray seg;
    seg.append(char(0xFF)).append(char(marker));
    const int len = int(payload.size()) + 2;
    seg.append(char(len >> 8)).append(char(len & 0xFF)).append(payload);
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// The whole source pulled into a packed buffer (stride = width * bytes per pixel); empty on failure.
inline std::vector<std::uint8_t> Pull(imaging::BitmapSource& source, const imaging::Rect* rect = nullptr) {
    const imaging::Size size = source.GetSize();
    const imaging::Rect r = rect ? *rect : imaging::Rect{0, 0, size.width, size.height};
    const std::size_t bpp = std::size_t(imaging::BitsPerPixel(source.GetPixelFormat()) / 8);
    const std::size_t stride = std::size_t(r.width) * bpp;
    std::vector<std::uint8_t> out(stride * std::size_t(r.height));
    if (out.empty() || !source.CopyPixels(rect, stride, out.size(), out.data())) return {};
    return out;
}

// Rectangle `r` of a packed picture `width` pixels wide, `n` bytes a pixel, packed likewise.
inline std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& pixels, int width, int n, const imaging::Rect& r) {
    std::vector<std::uint8_t> out;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const auto from = pixels.begin() + std::ptrdiff_t((std::size_t(y) * std::size_t(width) + std::size_t(r.x)) * std::size_t(n));
        out.insert(out.end(), from, from + std::ptrdiff_t(std::size_t(r.width) * std::size_t(n)));
    }
    return out;
}

}  // namespace fixtures
