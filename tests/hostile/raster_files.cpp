// BMP, ICO and GIF files of the hostile sets.
#include "hostile/hostile_files.h"

#include <gif_lib.h>
#include <zlib.h>

#include <cstring>

namespace hostile {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2;

// A 40-byte info header; `height` negative for top-down rows. `storedHeight` is what goes in
// the file (an icon image counts its mask rows too).
QByteArray InfoHeader(std::int32_t width, std::int32_t storedHeight, int bpp, std::uint32_t compression, int colors) {
    QByteArray h;
    PutLE32(h, 40);
    PutLE32(h, std::uint32_t(width));
    PutLE32(h, std::uint32_t(storedHeight));
    PutLE16(h, 1);
    PutLE16(h, std::uint32_t(bpp));
    PutLE32(h, compression);
    PutLE32(h, 0);  // image size: may be 0 for BI_RGB, and a bomb would lie in it anyway
    PutLE32(h, 2835);
    PutLE32(h, 2835);
    PutLE32(h, std::uint32_t(colors));
    PutLE32(h, 0);
    return h;
}

QByteArray Palette(int colors) {
    QByteArray p;
    for (int i = 0; i < colors; ++i) {
        p.append(char(i * 37 + 20)).append(char(255 - i * 29)).append(char(i * 61 + 90)).append('\0');
    }
    return p;
}

// "BM", the file header, then the info header, palette and pixel bytes.
QByteArray Bmp(std::int32_t width, std::int32_t height, int bpp, std::uint32_t compression, const QByteArray& pixels) {
    const int colors = bpp <= 8 ? 1 << bpp : 0;
    const QByteArray info = InfoHeader(width, height, bpp, compression, colors) + Palette(colors);
    QByteArray file("BM");
    PutLE32(file, std::uint32_t(14 + info.size() + pixels.size()));
    PutLE32(file, 0);
    PutLE32(file, std::uint32_t(14 + info.size()));
    return file + info + pixels;
}

// An icon file of one image; the directory's size bytes say 0 (256) as for any large icon.
QByteArray Ico(const QByteArray& image) {
    QByteArray f;
    PutLE16(f, 0);
    PutLE16(f, 1);
    PutLE16(f, 1);
    f.append('\0').append('\0').append('\0').append('\0');  // width, height, colours, reserved
    PutLE16(f, 1);
    PutLE16(f, 32);
    PutLE32(f, std::uint32_t(image.size()));
    PutLE32(f, 22);
    return f + image;
}

// A colour of picture row y, column x that no two neighbouring rows share.
std::uint8_t Pattern(int x, int y, int c) { return std::uint8_t((x * (c + 3) + y * (7 + c * 4) + c * 50) & 0xFF); }

// A 24-bit BMP whose every row differs, bottom-up or top-down.
QByteArray PatternBmp(int w, int h, bool topDown) {
    const int stride = (w * 3 + 3) / 4 * 4;
    QByteArray pixels(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        char* row = pixels.data() + stride * (topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = char(Pattern(x, y, c));
    }
    return Bmp(w, topDown ? -h : h, 24, kRgb, pixels);
}

// A 24-bit icon image whose AND mask makes every eighth pixel of the top four rows
// transparent (stored last, so a cut in the mask takes their transparency away).
QByteArray PatternIconDib(int w, int h) {
    QByteArray d = InfoHeader(w, 2 * h, 24, kRgb, 0);
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int stored = 0; stored < h; ++stored) {
        const int y = h - 1 - stored;
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = char(Pattern(x, y, c));
        d += row;
    }
    const int maskStride = (w + 31) / 32 * 4;
    for (int stored = 0; stored < h; ++stored) {
        QByteArray row(maskStride, '\0');
        if (stored >= h - 4)
            for (int x = 0; x < w; x += 8) row[x / 8] = char(0x80 >> ((x / 8 + stored) % 8));
        d += row;
    }
    return d;
}

// The pixel bytes of an icon image that claims more than the file holds.
QByteArray BombIconDib(std::int32_t width, std::int32_t height, int bpp, int dataBytes) {
    const int colors = bpp <= 8 ? 1 << bpp : 0;
    QByteArray d = InfoHeader(width, std::int32_t(std::uint32_t(height) * 2u), bpp, kRgb, colors) + Palette(colors);
    return d + QByteArray(dataBytes, char(0x5A));
}

void PutChunk(QByteArray& png, const char* type, const QByteArray& data) {
    PutBE32(png, std::uint32_t(data.size()));
    QByteArray body(type, 4);
    body += data;
    png += body;
    PutBE32(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A PNG whose header claims width x height (8-bit RGBA) and whose data holds a few bytes.
QByteArray ClaimingPng(std::uint32_t width, std::uint32_t height, int dataBytes) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    ihdr.append(char(8)).append(char(6)).append('\0').append('\0').append('\0');
    PutChunk(png, "IHDR", ihdr);
    // A stored deflate block of zero filter bytes, cut where the claim runs on.
    QByteArray idat("\x78\x01\x00", 3);
    PutLE16(idat, 0xFFFF);
    PutLE16(idat, 0x0000);
    idat += QByteArray(dataBytes, '\0');
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", {});
    return png;
}

// GIF pieces: the header with a two-colour table, an image descriptor and a 1x1 raster.
QByteArray GifHeader(int screenW, int screenH) {
    QByteArray g("GIF89a");
    PutLE16(g, std::uint32_t(screenW));
    PutLE16(g, std::uint32_t(screenH));
    g.append(char(0x80)).append('\0').append('\0');  // global table of 2 colours
    g.append(char(0xFF)).append(char(0x40)).append(char(0x10));
    g.append(char(0x20)).append(char(0xC0)).append(char(0xF0));
    return g;
}

void PutImageDescriptor(QByteArray& g, int x, int y, int w, int h) {
    g.append(',');
    PutLE16(g, std::uint32_t(x));
    PutLE16(g, std::uint32_t(y));
    PutLE16(g, std::uint32_t(w));
    PutLE16(g, std::uint32_t(h));
    g.append('\0');
}

// LZW of one pixel of colour 0 at minimum code size 2: clear, 0, end.
void PutOnePixelRaster(QByteArray& g) { g.append(QByteArray("\x02\x02\x44\x01\x00", 5)); }

void PutDelay(QByteArray& g, int centiseconds) {
    g.append(QByteArray("\x21\xF9\x04\x00", 4));
    PutLE16(g, std::uint32_t(centiseconds));
    g.append('\0').append('\0');
}

int WriteToArray(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// A one-frame GIF of w x h whose every row differs, written by giflib; empty on failure.
QByteArray PatternGif(int w, int h) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToArray, &error);
    if (!gif) return {};
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType((i * 7) & 0xFF)};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifByteType> line(static_cast<std::size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
        // Noise-like indices, so the compressed rows are of about the same length.
        for (int x = 0; x < w; ++x) line[std::size_t(x)] = GifByteType((x * 131 + y * 197 + (x * y) % 251) & 0xFF);
        ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : QByteArray();
}

// Rows of a picture of `height` rows whose stored rows of `rowBytes` start at `dataStart`,
// all there when `kept` bytes remain.
int WholeRows(qsizetype kept, qsizetype dataStart, qsizetype rowBytes, int height) {
    if (kept <= dataStart) return 0;
    return int(std::min<qsizetype>(height, (kept - dataStart) / rowBytes));
}

}  // namespace

std::vector<Bomb> RasterBombs() {
    std::vector<Bomb> b;
    const Outcome refused = Outcome::Refused, rendered = Outcome::Rendered;
    // BMP: claims the file cannot hold.
    b.push_back({"bmp-200000000x1.bmp", Bmp(200000000, 1, 24, kRgb, QByteArray(16, char(0x7F))), refused});
    b.push_back({"bmp-wide-2147483647x1.bmp", Bmp(0x7FFFFFFF, 1, 1, kRgb, QByteArray(4, char(0x55))), refused});
    b.push_back({"bmp-tall-1x2147483647.bmp", Bmp(1, 0x7FFFFFFF, 24, kRgb, QByteArray(4, char(0x7F))), refused});
    b.push_back({"bmp-topdown-1x2147483647.bmp", Bmp(1, -0x7FFFFFFF, 24, kRgb, QByteArray(4, char(0x7F))), refused});
    b.push_back({"bmp-both-65535x65535.bmp", Bmp(65535, 65535, 1, kRgb, QByteArray(8192, char(0x33))), refused});
    b.push_back({"bmp-both-2147483647x2147483647.bmp", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, kRgb, QByteArray(64, '\0')), refused});
    // Within every limit but one row present: the rest blank, fitted like any picture.
    b.push_back({"bmp-tall-1x1000000.bmp", Bmp(1, 1000000, 24, kRgb, QByteArray(4, char(0x7F))), rendered});
    b.push_back({"bmp-wide-1000000x1.bmp", Bmp(1000000, 1, 1, kRgb, QByteArray(125000, char(0x55))), rendered});
    b.push_back({"bmp-both-20000x20000.bmp", Bmp(20000, 20000, 1, kRgb, QByteArray(2500, char(0x0F))), rendered});
    // RLE: a few codes that claim a huge picture.
    {
        QByteArray rle("\xFF\x01\x00\x00\xFF\x02\x00\x01", 8);  // a run, end of line, a run, end of bitmap
        b.push_back({"bmp-rle8-65535x65535.bmp", Bmp(65535, 65535, 8, kRle8, rle), refused});
        b.push_back({"bmp-rle8-30000x30000.bmp", Bmp(30000, 30000, 8, kRle8, rle), rendered});
        b.push_back({"bmp-rle4-2147483647x1.bmp", Bmp(0x7FFFFFFF, 1, 4, kRle4, rle), refused});
        QByteArray deltas;
        for (int i = 0; i < 64; ++i) deltas += QByteArray("\x00\x02\xFF\xFF", 4);  // jumps of 255 x 255
        deltas += QByteArray("\x04\x01\x00\x01", 4);
        b.push_back({"bmp-rle4-deltas-30000x30000.bmp", Bmp(30000, 30000, 4, kRle4, deltas), rendered});
    }
    // ICO: DIB images claiming a huge size, and the 94-byte shapes.
    b.push_back({"ico-dib-wide.ico", Ico(BombIconDib(0x40000000, 1, 32, 64)), refused});
    b.push_back({"ico-dib-tall.ico", Ico(BombIconDib(1, 0x3FFFFFFF, 32, 64)), refused});
    b.push_back({"ico-dib-both.ico", Ico(BombIconDib(0x10000, 0x10000, 8, 64)), refused});
    b.push_back({"ico-dib-94-bytes.ico", Ico(BombIconDib(200000000, 1, 24, 32)), refused});
    b.push_back({"ico-dib-tall-1x1000000.ico", Ico(BombIconDib(1, 1000000, 32, 4)), rendered});
    b.push_back({"ico-png-94-bytes.ico", Ico(ClaimingPng(1000000, 1000000, 8)), refused});
    b.push_back({"ico-png-wide.ico", Ico(ClaimingPng(0x7FFFFFFF, 1, 64)), refused});
    // GIF: a giant logical screen around a tiny frame, and frames claiming a huge size.
    {
        QByteArray g = GifHeader(30000, 30000);
        PutImageDescriptor(g, 0, 0, 1, 1);
        PutOnePixelRaster(g);
        g.append(';');
        b.push_back({"gif-screen-30000x30000.gif", g, rendered});
    }
    {
        QByteArray g = GifHeader(65535, 65535);
        PutImageDescriptor(g, 0, 0, 65535, 65535);
        PutOnePixelRaster(g);
        g.append(';');
        b.push_back({"gif-frame-65535x65535.gif", g, refused});
    }
    {
        // A small real picture with a second frame placed at the far corner of the screen.
        QByteArray g = GifHeader(65535, 65535);
        PutDelay(g, 10);
        PutImageDescriptor(g, 0, 0, 1, 1);
        PutOnePixelRaster(g);
        PutDelay(g, 10);
        PutImageDescriptor(g, 65534, 65534, 1, 1);
        PutOnePixelRaster(g);
        g.append(';');
        b.push_back({"gif-frame-far-outside.gif", g, rendered});
    }
    {
        QByteArray g = GifHeader(1, 1);
        PutImageDescriptor(g, 0, 0, 65535, 65535);
        PutOnePixelRaster(g);
        g.append(';');
        b.push_back({"gif-frame-65535x65535-screen-1x1.gif", g, rendered});
    }
    return b;
}

std::vector<Truncated> RasterTruncations() {
    std::vector<Truncated> t;
    const int w = 64, h = 48;
    {
        const QByteArray bmp = PatternBmp(w, h, true);
        const qsizetype data = 54, row = (w * 3 + 3) / 4 * 4;
        for (int percent : {60, 97}) {
            const qsizetype kept = bmp.size() * percent / 100;
            t.push_back({QStringLiteral("bmp-topdown-%1pct.bmp").arg(percent), bmp, kept, WholeRows(kept, data, row, h)});
        }
    }
    {
        const QByteArray bmp = PatternBmp(w, h, false);
        const qsizetype data = 54, row = (w * 3 + 3) / 4 * 4;
        for (int percent : {60, 97}) {
            const qsizetype kept = bmp.size() * percent / 100;
            t.push_back({QStringLiteral("bmp-bottomup-%1pct.bmp").arg(percent), bmp, kept,
                         WholeRows(kept, data, row, h), true});
        }
    }
    {
        // The colour rows come first, bottom-up, then the mask rows: at 60 % only colour rows
        // arrived (shown opaque), at 97 % every colour row but only the lower rows' mask, so
        // all rows show except that the top four lose their transparent pixels.
        const QByteArray ico = Ico(PatternIconDib(w, h));
        const qsizetype colour = 22 + 40, row = (w * 3 + 3) / 4 * 4;
        const qsizetype at60 = ico.size() * 60 / 100, at97 = ico.size() * 97 / 100;
        t.push_back({QStringLiteral("ico-60pct.ico"), ico, at60, WholeRows(at60, colour, row, h), true});
        t.push_back({QStringLiteral("ico-97pct.ico"), ico, at97, h - 4, true});
    }
    {
        const QByteArray gif = PatternGif(w, h);
        if (!gif.isEmpty()) {
            // The rows compress to about the same length: those wholly inside the kept part of
            // the raster, less two for the decoder's look-ahead, must show.
            const qsizetype raster = 13 + 768 + 10 + 1;
            for (int percent : {60, 97}) {
                const qsizetype kept = gif.size() * percent / 100;
                const double share = double(kept - raster) / double(gif.size() - raster - 1);
                t.push_back({QStringLiteral("gif-%1pct.gif").arg(percent), gif, kept, std::max(0, int(share * h) - 2)});
            }
        }
    }
    return t;
}

}  // namespace hostile
