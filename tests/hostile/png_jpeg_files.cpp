// PNG and JPEG files of the hostile sets.
#include "hostile/hostile_files.h"

#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace hostile {
namespace {

// --- PNG ---

QByteArray Signature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

QByteArray Chunk(const char* type, const QByteArray& data) {
    QByteArray c;
    PutBE32(c, std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    c += body;
    PutBE32(c, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return c;
}

QByteArray Ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, bool interlaced) {
    QByteArray h;
    PutBE32(h, width);
    PutBE32(h, height);
    h.append(char(bitDepth)).append(char(colorType)).append(char(0)).append(char(0)).append(char(interlaced ? 1 : 0));
    return Chunk("IHDR", h);
}

// Bits into bytes the deflate way: least significant bit first.
class BitWriter {
public:
    void Bits(std::uint32_t value, int count) {  // a number, low bit first
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    void Code(std::uint32_t code, int length) {  // a Huffman code, high bit first
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    void ZeroBits(std::uint64_t count) {
        while (count > 0 && m_used != 0) Bit(0), --count;
        m_bytes.append(qsizetype(count / 8), '\0');
        for (std::uint64_t i = 0; i < count % 8; ++i) Bit(0);
    }
    QByteArray Finish() {
        if (m_used) m_bytes.append(char(m_current));
        m_current = 0;
        m_used = 0;
        return m_bytes;
    }

private:
    void Bit(std::uint32_t b) {
        m_current |= std::uint8_t(b << m_used);
        if (++m_used == 8) {
            m_bytes.append(char(m_current));
            m_current = 0;
            m_used = 0;
        }
    }
    QByteArray m_bytes;
    std::uint8_t m_current = 0;
    int m_used = 0;
};

// A zlib stream of `count` zero bytes at deflate's best ratio (about 1032 to 1), written
// directly: one dynamic block whose codes are a literal 0 (2 bits), "258 bytes at distance 1"
// (1 + 1 bits) and the block end (2 bits). Made in milliseconds whatever the size.
QByteArray ZeroZlib(std::uint64_t count) {
    BitWriter w;
    w.Bits(1, 1);        // the last block
    w.Bits(2, 2);        // dynamic codes
    w.Bits(285 - 256, 5);  // HLIT: codes 0..285
    w.Bits(0, 5);        // HDIST: one distance code
    w.Bits(18 - 4, 4);   // HCLEN: code length codes up to order index 17 (the code for length 1)
    // Code length code lengths in the deflate order; used: 18 -> 1 bit, 1 and 2 -> 2 bits.
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int symbol : order) w.Bits(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
    // Canonical codes: 18 -> 0, 1 -> 10, 2 -> 11.
    auto length = [&w](int l) { w.Code(l == 1 ? 2 : 3, 2); };
    auto zeros = [&w](int n) {
        w.Code(0, 1);
        w.Bits(std::uint32_t(n - 11), 7);
    };
    length(2);            // literal 0
    zeros(138);           // literals 1..138
    zeros(117);           // literals 139..255
    length(2);            // end of block
    zeros(28);            // lengths 257..284
    length(1);            // length 258
    length(1);            // distance 1
    // Literal/length codes: 285 -> 0, 0 -> 10, 256 -> 11; the distance code is 0.
    if (count > 0) {
        w.Code(2, 2);
        const std::uint64_t rest = count - 1;
        w.ZeroBits(rest / 258 * 2);
        for (std::uint64_t i = 0; i < rest % 258; ++i) w.Code(2, 2);
    }
    w.Code(3, 2);
    QByteArray z("\x78\xda", 2);
    z += w.Finish();
    // The Adler-32 of zeros: the byte sum stays 1, the running sum grows by one a byte.
    PutBE32(z, std::uint32_t((count % 65521) << 16 | 1));
    return z;
}

// `zlib` split into IDAT chunks of `chunkBytes`.
QByteArray Idats(const QByteArray& zlib, qsizetype chunkBytes = 1 << 20) {
    QByteArray out;
    for (qsizetype at = 0; at < zlib.size(); at += chunkBytes) out += Chunk("IDAT", zlib.mid(at, chunkBytes));
    return out;
}

constexpr int kGray = 0, kRgb = 2, kPalette = 3, kRgba = 6;

int Channels(int colorType) { return colorType == kRgb ? 3 : colorType == kRgba ? 4 : 1; }

// Adam7: first column and row, and the steps, of each pass.
constexpr int kPassX0[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassY0[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassDy[7] = {8, 8, 8, 4, 4, 2, 2};

std::uint64_t PassSpan(std::uint64_t size, int start, int step) {
    return size > std::uint64_t(start) ? (size - std::uint64_t(start) + std::uint64_t(step) - 1) / std::uint64_t(step) : 0;
}

// Bytes of the filtered image data of an 8-bit picture: each row, or each pass's row, with
// its filter byte.
std::uint64_t RawBytes(std::uint64_t width, std::uint64_t height, int channels, bool interlaced) {
    if (!interlaced) return height * (1 + width * std::uint64_t(channels));
    std::uint64_t total = 0;
    for (int p = 0; p < 7; ++p) {
        const std::uint64_t w = PassSpan(width, kPassX0[p], kPassDx[p]);
        const std::uint64_t h = PassSpan(height, kPassY0[p], kPassDy[p]);
        if (w > 0) total += h * (1 + w * std::uint64_t(channels));
    }
    return total;
}

// A picture of zeros at its real size, its data at deflate's best ratio.
QByteArray ZeroPng(std::uint32_t width, std::uint32_t height, int colorType, bool interlaced) {
    QByteArray png = Signature() + Ihdr(width, height, 8, colorType, interlaced);
    if (colorType == kPalette) png += Chunk("PLTE", QByteArray("\x20\x40\x60\xff\xff\xff", 6));
    png += Idats(ZeroZlib(RawBytes(width, height, Channels(colorType), interlaced)));
    return png + Chunk("IEND", {});
}

// A small ordinary picture with a chunk in front of its pixels.
QByteArray SmallPngWith(const QByteArray& extraChunk) {
    const int w = 64, h = 48;
    QByteArray raw;
    for (int y = 0; y < h; ++y) {
        raw.append('\0');
        for (int x = 0; x < w; ++x) raw.append(char(x * 4)).append(char(y * 5)).append(char((x ^ y) * 3));
    }
    QByteArray z(qsizetype(compressBound(uLong(raw.size()))), '\0');
    uLongf n = uLongf(z.size());
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 9);
    z.truncate(qsizetype(n));
    return Signature() + Ihdr(w, h, 8, kRgb, false) + extraChunk + Chunk("IDAT", z) + Chunk("IEND", {});
}

// A photo-like picture (smooth shading with fine texture) that compresses evenly row by row.
QByteArray Texture(int w, int h, int channels, int x, int y) {
    QByteArray px;
    for (int c = 0; c < channels; ++c) {
        const int smooth = (x * (3 + c) + y * (5 - c)) / 4;
        const int fine = ((x * 7 + y * 13 + c * 29) * 2654435761u >> 28) & 15;
        px.append(char((smooth + fine) & 0xff));
    }
    (void)w;
    (void)h;
    return px;
}

// Filtered data (filter 0 on every row) of a w x h texture, Adam7 or not.
QByteArray TextureRaw(int w, int h, int channels, bool interlaced) {
    QByteArray raw;
    const int passes = interlaced ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        const int x0 = interlaced ? kPassX0[p] : 0, y0 = interlaced ? kPassY0[p] : 0;
        const int dx = interlaced ? kPassDx[p] : 1, dy = interlaced ? kPassDy[p] : 1;
        if (PassSpan(std::uint64_t(w), x0, dx) == 0) continue;
        for (int y = y0; y < h; y += dy) {
            raw.append('\0');
            for (int x = x0; x < w; x += dx) raw += Texture(w, h, channels, x, y);
        }
    }
    return raw;
}

struct TexturePng {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    int channels = 0;
    bool interlaced = false;
};

TexturePng MakeTexturePng(int w, int h, int colorType, bool interlaced) {
    TexturePng t{{}, w, h, Channels(colorType), interlaced};
    const QByteArray raw = TextureRaw(w, h, t.channels, interlaced);
    QByteArray z(qsizetype(compressBound(uLong(raw.size()))), '\0');
    uLongf n = uLongf(z.size());
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 6);
    z.truncate(qsizetype(n));
    t.bytes = Signature() + Ihdr(std::uint32_t(w), std::uint32_t(h), 8, colorType, interlaced) + Idats(z, 65536) +
              Chunk("IEND", {});
    return t;
}

// Image data a reader gets from the first `kept` bytes: libpng reads IDAT data in pieces of
// at most 8 KiB, and a piece cut short is not read at all.
QByteArray IdatDataWithin(const QByteArray& png, qsizetype kept) {
    QByteArray data;
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(png.constData() + at);
        const qsizetype length = qsizetype(std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        const bool idat = std::memcmp(p + 4, "IDAT", 4) == 0;
        if (idat) {
            for (qsizetype done = 0; done < length; done += 8192) {
                const qsizetype piece = std::min<qsizetype>(8192, length - done);
                if (at + 8 + done + piece > kept) return data;
                data += png.mid(at + 8 + done, piece);
            }
        }
        at += 12 + length;
    }
    return data;
}

// How many filtered bytes inflate from `zlib` (as far as it goes).
qsizetype InflatedBytes(const QByteArray& zlib) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return 0;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlib.constData()));
    s.avail_in = uInt(zlib.size());
    std::vector<Bytef> out(1 << 16);
    qsizetype total = 0;
    int rc = Z_OK;
    do {
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        rc = inflate(&s, Z_SYNC_FLUSH);
        total += qsizetype(out.size() - s.avail_out);
    } while (rc == Z_OK && s.avail_out == 0);
    inflateEnd(&s);
    return total;
}

// Top rows of the picture whose every pixel arrived in the first `inflated` filtered bytes.
int CompleteTopRows(const TexturePng& t, qsizetype inflated) {
    if (!t.interlaced) return int(inflated / (1 + qsizetype(t.width) * t.channels));
    // Rows of each pass that arrived; an image row is complete when every pass that has
    // pixels on it has delivered its row.
    int passRows[7] = {};
    qsizetype left = inflated;
    for (int p = 0; p < 7; ++p) {
        const qsizetype w = qsizetype(PassSpan(std::uint64_t(t.width), kPassX0[p], kPassDx[p]));
        const int h = int(PassSpan(std::uint64_t(t.height), kPassY0[p], kPassDy[p]));
        if (w == 0) continue;
        const qsizetype rowBytes = 1 + w * t.channels;
        passRows[p] = int(std::min<qsizetype>(h, left / rowBytes));
        left -= qsizetype(passRows[p]) * rowBytes;
        if (passRows[p] < h) break;
    }
    int y = 0;
    for (; y < t.height; ++y) {
        bool complete = true;
        for (int p = 0; p < 7 && complete; ++p) {
            if (PassSpan(std::uint64_t(t.width), kPassX0[p], kPassDx[p]) == 0) continue;
            if (y < kPassY0[p] || (y - kPassY0[p]) % kPassDy[p] != 0) continue;
            complete = (y - kPassY0[p]) / kPassDy[p] < passRows[p];
        }
        if (!complete) break;
    }
    return y;
}

Truncated CutPng(const QString& name, const TexturePng& t, double fraction) {
    Truncated cut;
    cut.name = name;
    cut.complete = t.bytes;
    cut.kept = qsizetype(double(t.bytes.size()) * fraction);
    cut.rowsShown = CompleteTopRows(t, InflatedBytes(IdatDataWithin(t.bytes, cut.kept)));
    return cut;
}

// --- JPEG ---

QByteArray CompressJpeg(int w, int h, int pixelFormat, int subsamp, int flags, bool flat) {
    const int bpp = tjPixelSize[pixelFormat];
    std::vector<unsigned char> px(std::size_t(w) * std::size_t(h) * std::size_t(bpp));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c) {
                // Rows repeat every 8, so each row of blocks costs about the same bytes.
                const int fine = ((x * 7 + (y % 8) * 13 + c * 29) * 2654435761u >> 27) & 31;
                px[(std::size_t(y) * w + x) * bpp + c] = flat ? 128 : std::uint8_t(x * 255 / std::max(1, w - 1) / 2 + fine * 3);
            }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray jpeg;
    if (tj && tjCompress2(tj, px.data(), w, 0, h, pixelFormat, &out, &size, subsamp, 90, flags) == 0)
        jpeg = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    if (tj) tjDestroy(tj);
    return jpeg;
}

struct Segment {
    int marker = 0;
    qsizetype start = 0;  // the 0xFF of the marker
    qsizetype end = 0;    // after the segment and, for a scan, its entropy-coded data
};

// The marker segments of a JPEG from SOI on.
std::vector<Segment> Segments(const QByteArray& j) {
    std::vector<Segment> out;
    const auto* b = reinterpret_cast<const std::uint8_t*>(j.constData());
    const qsizetype n = j.size();
    qsizetype at = 2;
    while (at + 4 <= n && b[at] == 0xFF) {
        Segment s;
        s.marker = b[at + 1];
        s.start = at;
        if (s.marker == 0xD9) {
            s.end = at + 2;
            out.push_back(s);
            break;
        }
        at += 2 + ((qsizetype(b[at + 2]) << 8) | b[at + 3]);
        if (s.marker == 0xDA) {
            while (at + 1 < n && !(b[at] == 0xFF && b[at + 1] != 0 && (b[at + 1] < 0xD0 || b[at + 1] > 0xD7))) ++at;
        }
        s.end = at;
        out.push_back(s);
    }
    return out;
}

// `jpeg` with its frame header claiming `width` x `height`.
QByteArray ClaimSize(QByteArray jpeg, int width, int height) {
    for (const Segment& s : Segments(jpeg)) {
        if (s.marker >= 0xC0 && s.marker <= 0xC2) {
            jpeg[s.start + 5] = char(height >> 8);
            jpeg[s.start + 6] = char(height);
            jpeg[s.start + 7] = char(width >> 8);
            jpeg[s.start + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

// A progressive JPEG whose last scan (with the tables in front of it) is repeated `times`.
QByteArray RepeatLastScan(const QByteArray& jpeg, int times) {
    const std::vector<Segment> segs = Segments(jpeg);
    int last = -1, before = -1;
    for (int i = 0; i < int(segs.size()); ++i)
        if (segs[std::size_t(i)].marker == 0xDA) before = last, last = i;
    if (last < 0 || before < 0) return jpeg;
    const qsizetype from = segs[std::size_t(before)].end;
    const qsizetype to = segs[std::size_t(last)].end;
    const QByteArray scan = jpeg.mid(from, to - from);
    QByteArray out = jpeg.left(to);
    for (int i = 0; i < times; ++i) out += scan;
    return out + jpeg.mid(to);
}

// A frame header claiming `width` x `height` and nothing after it.
QByteArray HeaderOnlyJpeg(int width, int height) {
    const QByteArray full = CompressJpeg(16, 16, TJPF_RGB, TJSAMP_420, 0, false);
    for (const Segment& s : Segments(full))
        if (s.marker == 0xC0) return ClaimSize(full.left(s.end), width, height);
    return full;
}

}  // namespace

std::vector<Bomb> PngJpegBombs() {
    std::vector<Bomb> bombs;
    // 2.5 gigapixels of zeros in a few megabytes: shown fitted, decoded row by row.
    bombs.push_back({QStringLiteral("png-gray-50000.png"), ZeroPng(50000, 50000, kGray, false), Outcome::Rendered});
    bombs.push_back({QStringLiteral("png-rgba-30000.png"), ZeroPng(30000, 30000, kRgba, false), Outcome::Rendered});
    bombs.push_back({QStringLiteral("png-palette-40000.png"), ZeroPng(40000, 40000, kPalette, false), Outcome::Rendered});
    // Interlaced: shown fitted from its first pass, which is every eighth pixel each way.
    bombs.push_back({QStringLiteral("png-interlaced-gray-50000.png"), ZeroPng(50000, 50000, kGray, true), Outcome::Rendered});
    bombs.push_back({QStringLiteral("png-interlaced-rgba-30000.png"), ZeroPng(30000, 30000, kRgba, true), Outcome::Rendered});
    // The same cut short: halfway through its first pass the top half of the fit shows; before
    // a whole row of it nothing can.
    const QByteArray interlaced = ZeroPng(50000, 50000, kGray, true);
    bombs.push_back({QStringLiteral("png-interlaced-cut-in-first-pass.png"), Cut(interlaced, 24000), Outcome::Rendered});
    bombs.push_back({QStringLiteral("png-interlaced-cut-at-start.png"), Cut(interlaced, 200), Outcome::Refused});
    // A huge header and no pixels: nothing to show.
    bombs.push_back({QStringLiteral("png-header-only.png"),
                     Signature() + Ihdr(50000, 50000, 8, kRgba, false) + Chunk("IEND", {}), Outcome::Refused});
    bombs.push_back({QStringLiteral("png-empty-idat.png"),
                     Signature() + Ihdr(50000, 50000, 8, kRgba, false) + Chunk("IDAT", {}) + Chunk("IEND", {}),
                     Outcome::Refused});
    // A small picture whose pixel data inflates to 4 GiB: what follows its last row is not inflated.
    bombs.push_back({QStringLiteral("png-idat-overlong.png"),
                     Signature() + Ihdr(1000, 1000, 8, kGray, false) + Idats(ZeroZlib(std::uint64_t(4) << 30)) +
                         Chunk("IEND", {}),
                     Outcome::Rendered});
    // Two hundred thousand small chunks in front of the pixels: text is skipped, the palettes
    // suggested (sPLT) are kept only up to libpng's cache limit.
    QByteArray flood;
    for (int i = 0; i < 100000; ++i) {
        flood += Chunk("tEXt", QByteArray("Comment\0x", 9));
        flood += Chunk("sPLT", "p" + QByteArray::number(i) + QByteArray("\0\x08\0\0\0\0\0\0", 8));
    }
    bombs.push_back({QStringLiteral("png-chunk-flood.png"), SmallPngWith(flood), Outcome::Rendered});
    // A gigabyte of zeros behind a text chunk and a colour profile: the picture is shown, the
    // chunk is not inflated without bound.
    const QByteArray zeros = ZeroZlib(std::uint64_t(1) << 30);
    bombs.push_back({QStringLiteral("png-ztxt-bomb.png"),
                     SmallPngWith(Chunk("zTXt", QByteArray("Comment\0\0", 9) + zeros)), Outcome::Rendered});
    bombs.push_back({QStringLiteral("png-itxt-bomb.png"),
                     SmallPngWith(Chunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + zeros)), Outcome::Rendered});
    // A profile of zeros: not a usable profile, so the picture is shown without it.
    bombs.push_back({QStringLiteral("png-iccp-bomb.png"), SmallPngWith(Chunk("iCCP", QByteArray("icc\0\0", 5) + zeros)),
                     Outcome::Rendered});

    // JPEG: a few hundred bytes claiming 65535 x 65535; the data ends almost at once.
    const QByteArray small = CompressJpeg(16, 16, TJPF_RGB, TJSAMP_420, 0, false);
    // Beyond libjpeg's largest side (65500): refused by the library itself.
    bombs.push_back({QStringLiteral("jpeg-baseline-claims-65535.jpg"), ClaimSize(small, 65535, 65535), Outcome::Refused});
    bombs.push_back({QStringLiteral("jpeg-baseline-claims-65500.jpg"), ClaimSize(small, 65500, 65500), Outcome::Rendered});
    // Progressive needs every coefficient of the full-size picture in memory: refused.
    const QByteArray progressive = CompressJpeg(16, 16, TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE, false);
    bombs.push_back(
        {QStringLiteral("jpeg-progressive-claims-65535.jpg"), ClaimSize(progressive, 65535, 65535), Outcome::Refused});
    bombs.push_back(
        {QStringLiteral("jpeg-progressive-claims-12000.jpg"), ClaimSize(progressive, 12000, 12000), Outcome::Refused});
    // Thousands of scans over a picture of ordinary size: each scan walks every block.
    const QByteArray flat = CompressJpeg(4096, 4096, TJPF_GRAY, TJSAMP_GRAY, TJFLAG_PROGRESSIVE, true);
    bombs.push_back({QStringLiteral("jpeg-many-scans.jpg"), RepeatLastScan(flat, 20000), Outcome::Refused});
    // A frame header and nothing after it.
    bombs.push_back({QStringLiteral("jpeg-header-only-65535.jpg"), HeaderOnlyJpeg(65535, 65535), Outcome::Refused});
    return bombs;
}

std::vector<Truncated> PngJpegTruncations() {
    std::vector<Truncated> cuts;
    const TexturePng rgb = MakeTexturePng(640, 480, kRgb, false);
    const TexturePng interlaced = MakeTexturePng(640, 480, kRgb, true);
    const TexturePng rgba = MakeTexturePng(333, 250, kRgba, true);
    cuts.push_back(CutPng(QStringLiteral("png-rgb-60.png"), rgb, 0.60));
    cuts.push_back(CutPng(QStringLiteral("png-rgb-97.png"), rgb, 0.97));
    cuts.push_back(CutPng(QStringLiteral("png-interlaced-60.png"), interlaced, 0.60));
    cuts.push_back(CutPng(QStringLiteral("png-interlaced-97.png"), interlaced, 0.97));
    cuts.push_back(CutPng(QStringLiteral("png-interlaced-rgba-97.png"), rgba, 0.97));

    // JPEG: the rows of blocks that arrived whole, less two for the upsampling of the next row.
    const QByteArray jpeg = CompressJpeg(512, 384, TJPF_GRAY, TJSAMP_GRAY, 0, false);
    Truncated j;
    j.name = QStringLiteral("jpeg-gray-50.jpg");
    j.complete = jpeg;
    qsizetype scanStart = 0;
    for (const Segment& s : Segments(jpeg))
        if (s.marker == 0xDA) scanStart = s.start;
    const qsizetype scanBytes = jpeg.size() - 2 - scanStart;
    j.kept = scanStart + scanBytes / 2;
    j.rowsShown = std::max(0, (384 / 8) / 2 - 2) * 8;
    cuts.push_back(j);
    return cuts;
}

}  // namespace hostile
