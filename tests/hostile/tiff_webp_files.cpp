// TIFF and WebP files of the hostile sets.
#include "hostile/hostile_files.h"

#include <QTemporaryFile>

#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace hostile {
namespace {

// --- TIFF ---

// A TIFF laid out as a download arrives: header, directory, the arrays it points to, then the
// strips or tiles in order. Every unit's bytes come already encoded.
struct TiffSpec {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 3;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rowsPerStrip = 0;  // strips when set
    std::uint32_t tileSide = 0;      // tiles when set
    std::vector<QByteArray> units;   // stored once each, in order
    // Which stored unit each strip or tile points at (all units in order when empty): many
    // entries may share one unit, and an entry past the end points past the end of the file.
    std::vector<std::uint32_t> unitOf;
    std::function<std::uint32_t(std::size_t entry, std::uint32_t count)> countOf;  // a lying byte count
};

struct LaidOut {
    QByteArray bytes;
    std::vector<std::uint64_t> unitEnd;  // where each stored unit ends in the file
};

LaidOut LayOutTiff(const TiffSpec& s) {
    const bool tiled = s.tileSide > 0;
    const std::size_t entries =
        tiled ? std::size_t((s.width + s.tileSide - 1) / s.tileSide) * ((s.height + s.tileSide - 1) / s.tileSide)
              : std::size_t((s.height + s.rowsPerStrip - 1) / s.rowsPerStrip);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    std::vector<Entry> tags;
    // Arrays of more than one value follow the directory; their offsets are set below.
    const int tagCount = (tiled ? 11 : 10) + (s.samples == 4 ? 1 : 0);
    const std::uint32_t ifdEnd = 8 + 2 + std::uint32_t(tagCount) * 12 + 4;
    const std::uint32_t bpsAt = ifdEnd;
    const std::uint32_t offsetsAt = bpsAt + 2 * s.samples + (s.samples & 1) * 2;
    const std::uint32_t countsAt = offsetsAt + 4 * std::uint32_t(entries);
    const std::uint32_t dataAt = countsAt + 4 * std::uint32_t(entries);
    const std::uint32_t offsetsValue = entries == 1 ? 0 : offsetsAt, countsValue = entries == 1 ? 0 : countsAt;
    tags.push_back({TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, s.width});
    tags.push_back({TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, s.height});
    tags.push_back({TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, s.samples, s.samples <= 2 ? 8u | (s.samples == 2 ? 8u << 16 : 0u) : bpsAt});
    tags.push_back({TIFFTAG_COMPRESSION, TIFF_SHORT, 1, s.compression});
    tags.push_back({TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, std::uint32_t(s.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK)});
    if (!tiled) tags.push_back({TIFFTAG_STRIPOFFSETS, TIFF_LONG, std::uint32_t(entries), offsetsValue});
    tags.push_back({TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, s.samples});
    if (!tiled) tags.push_back({TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, s.rowsPerStrip});
    if (!tiled) tags.push_back({TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, std::uint32_t(entries), countsValue});
    tags.push_back({TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, PLANARCONFIG_CONTIG});
    if (tiled) {
        tags.push_back({TIFFTAG_TILEWIDTH, TIFF_LONG, 1, s.tileSide});
        tags.push_back({TIFFTAG_TILELENGTH, TIFF_LONG, 1, s.tileSide});
        tags.push_back({TIFFTAG_TILEOFFSETS, TIFF_LONG, std::uint32_t(entries), offsetsValue});
        tags.push_back({TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, std::uint32_t(entries), countsValue});
    }
    if (s.samples == 4) tags.push_back({TIFFTAG_EXTRASAMPLES, TIFF_SHORT, 1, EXTRASAMPLE_UNASSALPHA});
    std::sort(tags.begin(), tags.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    LaidOut out;
    std::vector<std::uint64_t> unitAt;
    std::uint64_t at = dataAt;
    for (const QByteArray& u : s.units) {
        unitAt.push_back(at);
        at += std::uint64_t(u.size());
        out.unitEnd.push_back(at);
    }
    std::vector<std::uint32_t> offsets(entries), counts(entries);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::uint32_t u = s.unitOf.empty() ? std::uint32_t(e) : s.unitOf[e];
        const bool stored = u < s.units.size();
        offsets[e] = stored ? std::uint32_t(unitAt[u]) : std::uint32_t(at + 4096 + e * 16);
        counts[e] = stored ? std::uint32_t(s.units[u].size()) : 4096;
        if (s.countOf) counts[e] = s.countOf(e, counts[e]);
    }
    // A single strip or tile keeps its offset and count in the directory entry itself.
    if (entries == 1)
        for (Entry& t : tags) {
            if (t.tag == TIFFTAG_STRIPOFFSETS || t.tag == TIFFTAG_TILEOFFSETS) t.value = offsets[0];
            if (t.tag == TIFFTAG_STRIPBYTECOUNTS || t.tag == TIFFTAG_TILEBYTECOUNTS) t.value = counts[0];
        }

    QByteArray& b = out.bytes;
    b = QByteArray("II*\0", 4);
    PutLE32(b, 8);
    PutLE16(b, std::uint32_t(tags.size()));
    for (const Entry& t : tags) {
        PutLE16(b, t.tag);
        PutLE16(b, t.type);
        PutLE32(b, t.count);
        if (t.type == TIFF_SHORT && t.count == 1) {
            PutLE16(b, t.value);
            PutLE16(b, 0);
        } else {
            PutLE32(b, t.value);
        }
    }
    PutLE32(b, 0);
    for (int i = 0; i < s.samples; ++i) PutLE16(b, 8);
    if (s.samples & 1) PutLE16(b, 0);
    if (s.samples <= 2) b.truncate(bpsAt);  // inline, nothing out of line
    while (b.size() < qsizetype(offsetsAt)) b.append('\0');
    for (std::uint32_t v : offsets) PutLE32(b, v);
    for (std::uint32_t v : counts) PutLE32(b, v);
    for (const QByteArray& u : s.units) b += u;
    return out;
}

// Encodes each buffer (one strip or tile of `width` x `rows` pixels) with libtiff's codec,
// through a temporary file read back as raw strips.
std::vector<QByteArray> EncodeUnits(int width, int rows, int samples, int compression,
                                    const std::vector<QByteArray>& raw) {
    QTemporaryFile file;
    if (!file.open()) return {};
    TIFF* tif = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows * int(raw.size()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    bool ok = true;
    for (std::size_t i = 0; i < raw.size() && ok; ++i)
        ok = TIFFWriteEncodedStrip(tif, std::uint32_t(i), const_cast<char*>(raw[i].constData()), raw[i].size()) >= 0;
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    if (!ok) return {};
    tif = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "r");
    if (!tif) return {};
    std::vector<QByteArray> encoded;
    for (std::uint32_t i = 0; i < raw.size(); ++i) {
        QByteArray e(qsizetype(TIFFGetStrileByteCount(tif, i)), Qt::Uninitialized);
        if (TIFFReadRawStrip(tif, i, e.data(), e.size()) != e.size()) break;
        encoded.push_back(e);
    }
    TIFFClose(tif);
    return encoded.size() == raw.size() ? encoded : std::vector<QByteArray>{};
}

// A zlib stream of `total` zero bytes, built from one compressed megabyte repeated (each
// flushed to a byte boundary with a fresh dictionary): deflating gigabytes would take seconds.
QByteArray ZlibZeros(std::uint64_t total) {
    constexpr std::size_t kChunk = 1 << 20;
    const QByteArray zeros(qsizetype(kChunk), '\0');
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return {};
    auto run = [&](std::size_t n, int flush) {
        QByteArray out(qsizetype(n / 100 + 1024), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(n);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.truncate(out.size() - qsizetype(z.avail_out));
        return out;
    };
    const std::uint64_t chunks = total / kChunk;
    QByteArray stream;
    if (chunks >= 2) {
        stream = run(kChunk, Z_FULL_FLUSH);  // header and the first megabyte
        const QByteArray repeated = run(kChunk, Z_FULL_FLUSH);
        for (std::uint64_t i = 2; i < chunks; ++i) stream += repeated;
        stream += run(std::size_t(total - chunks * kChunk), Z_FINISH);
    } else {
        stream = run(std::size_t(total), Z_FINISH);
    }
    deflateEnd(&z);
    // The checksum of all those zeros: the running sum of ones.
    stream.chop(4);
    PutBE32(stream, std::uint32_t(((total % 65521) << 16) | 1));
    return stream;
}

// Rows with detail in every column, so that no row repeats another and the last is not blank.
QByteArray PatternRows(int width, int firstRow, int rows, int samples) {
    QByteArray b(qsizetype(width) * rows * samples, Qt::Uninitialized);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c) {
                const int yy = firstRow + y;
                b[(qsizetype(y) * width + x) * samples + c] = char(c == 3 ? 255 : (x * 3 + yy * 5 + c * 70 + (x ^ yy) % 31) & 0xFF);
            }
    return b;
}

struct TiffTruncation {
    QByteArray bytes;
    std::vector<std::uint64_t> unitEnd;
    int unitRows = 0;
    int unitsAcross = 1;
};

// A real picture of `width` x `height` in strips or tiles, for cutting short.
TiffTruncation PatternTiff(int width, int height, int compression, int rowsPerStrip, int tileSide) {
    const int unitW = tileSide ? tileSide : width, unitH = tileSide ? tileSide : rowsPerStrip;
    const int across = (width + unitW - 1) / unitW, down = (height + unitH - 1) / unitH;
    std::vector<QByteArray> raw;
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column) {
            const QByteArray band = PatternRows(width, row * unitH, unitH, 3);
            QByteArray unit;
            for (int y = 0; y < unitH; ++y)
                unit += band.mid((qsizetype(y) * width + column * unitW) * 3, qsizetype(unitW) * 3)
                            .leftJustified(qsizetype(unitW) * 3, '\0');
            raw.push_back(unit);
        }
    TiffSpec s;
    s.width = std::uint32_t(width);
    s.height = std::uint32_t(height);
    s.compression = std::uint16_t(compression);
    s.rowsPerStrip = tileSide ? 0 : std::uint32_t(rowsPerStrip);
    s.tileSide = std::uint32_t(tileSide);
    s.units = compression == COMPRESSION_NONE ? raw : EncodeUnits(unitW, unitH, 3, compression, raw);
    const LaidOut l = LayOutTiff(s);
    return {l.bytes, l.unitEnd, unitH, across};
}

// The top rows made of units that lie wholly within the first `kept` bytes.
int TiffRowsKept(const TiffTruncation& t, qsizetype kept, int height) {
    int rows = 0;
    for (std::size_t u = 0; u + t.unitsAcross <= t.unitEnd.size(); u += std::size_t(t.unitsAcross)) {
        if (t.unitEnd[u + std::size_t(t.unitsAcross) - 1] > std::uint64_t(kept)) break;
        rows += t.unitRows;
    }
    return std::min(rows, height);
}

// A picture of zeros as strips of `rows` rows, every strip its own copy of one encoded strip.
QByteArray ZeroStrips(std::uint32_t width, std::uint32_t height, std::uint32_t rows, int compression) {
    const QByteArray raw(qsizetype(width) * rows * 3, '\0');
    const std::vector<QByteArray> one = EncodeUnits(int(width), int(rows), 3, compression, {raw});
    if (one.empty()) return {};
    TiffSpec s;
    s.width = width;
    s.height = height;
    s.compression = std::uint16_t(compression);
    s.rowsPerStrip = rows;
    s.units.assign((height + rows - 1) / rows, one[0]);
    return LayOutTiff(s).bytes;
}

std::vector<Bomb> TiffBombs() {
    std::vector<Bomb> bombs;
    {
        // 30 000 x 30 000 (a 3.6 GB raster), strips of 16 rows, none of them in the file.
        TiffSpec s;
        s.width = s.height = 30000;
        s.rowsPerStrip = 16;
        bombs.push_back({QStringLiteral("tiff-huge-strips-no-data.tif"), LayOutTiff(s).bytes, Outcome::Refused});
    }
    {
        // The same with one strip of 4 rows that is there: it shows, the rest is blank.
        TiffSpec s;
        s.width = s.height = 30000;
        s.rowsPerStrip = 4;
        s.compression = COMPRESSION_ADOBE_DEFLATE;
        s.units = EncodeUnits(30000, 4, 3, COMPRESSION_ADOBE_DEFLATE, {PatternRows(30000, 0, 4, 3)});
        bombs.push_back({QStringLiteral("tiff-huge-strips-one-strip.tif"), LayOutTiff(s).bytes, Outcome::Rendered});
    }
    {
        // 30 000 x 30 000 in tiles of 256, none in the file.
        TiffSpec s;
        s.width = s.height = 30000;
        s.tileSide = 256;
        bombs.push_back({QStringLiteral("tiff-huge-tiles-no-data.tif"), LayOutTiff(s).bytes, Outcome::Refused});
    }
    {
        // 30 000 x 30 000 in tiles of 512 that all point at one tile of zeros: a real picture
        // from a few hundred kilobytes of directory.
        TiffSpec s;
        s.width = s.height = 30000;
        s.tileSide = 512;
        s.compression = COMPRESSION_ADOBE_DEFLATE;
        s.units = EncodeUnits(512, 512, 3, COMPRESSION_ADOBE_DEFLATE, {QByteArray(512 * 512 * 3, '\0')});
        s.unitOf.assign(59 * 59, 0);
        bombs.push_back({QStringLiteral("tiff-huge-tiles-shared.tif"), LayOutTiff(s).bytes, Outcome::Rendered});
    }
    {
        // A tile claimed at 65 536 x 65 536 pixels (12 GB decoded) on a small picture.
        TiffSpec s;
        s.width = s.height = 200;
        s.tileSide = 65536;
        s.compression = COMPRESSION_ADOBE_DEFLATE;
        s.units = {ZlibZeros(1 << 20)};
        bombs.push_back({QStringLiteral("tiff-huge-tile-size.tif"), LayOutTiff(s).bytes, Outcome::Refused});
    }
    // Strips of zeros at a real size: every strip is in the file and inflates a thousandfold.
    bombs.push_back({QStringLiteral("tiff-deflate-zeros.tif"), ZeroStrips(10000, 10000, 32, COMPRESSION_ADOBE_DEFLATE),
                     Outcome::Rendered});
    bombs.push_back({QStringLiteral("tiff-lzw-zeros.tif"), ZeroStrips(10000, 10000, 32, COMPRESSION_LZW),
                     Outcome::Rendered});
    {
        // One strip of 10 000 x 10 000 zeros (300 MB) from a few hundred kilobytes.
        TiffSpec s;
        s.width = s.height = 10000;
        s.rowsPerStrip = 10000;
        s.compression = COMPRESSION_ADOBE_DEFLATE;
        s.units = {ZlibZeros(std::uint64_t(10000) * 10000 * 3)};
        bombs.push_back({QStringLiteral("tiff-deflate-one-strip.tif"), LayOutTiff(s).bytes, Outcome::Rendered});
    }
    {
        // StripByteCounts far beyond the file for every strip but the first (LZW, so libtiff
        // cannot work the counts out itself): the first strip shows, the rest is blank.
        TiffSpec s;
        s.width = 1000;
        s.height = 750;
        s.compression = COMPRESSION_LZW;
        s.rowsPerStrip = 50;
        std::vector<QByteArray> raw;
        for (int y = 0; y < 750; y += 50) raw.push_back(PatternRows(1000, y, 50, 3));
        s.units = EncodeUnits(1000, 50, 3, COMPRESSION_LZW, raw);
        s.countOf = [](std::size_t entry, std::uint32_t count) { return entry == 0 ? count : 0xFFFFFFF0u; };
        bombs.push_back({QStringLiteral("tiff-lying-byte-counts.tif"), LayOutTiff(s).bytes, Outcome::Rendered});
    }
    return bombs;
}

std::vector<Truncated> TiffTruncations() {
    std::vector<Truncated> cuts;
    struct Kind {
        const char* name;
        int compression;
        int rowsPerStrip;
        int tileSide;
    };
    const Kind kinds[] = {{"tiff-strips", COMPRESSION_NONE, 8, 0},
                          {"tiff-lzw-strips", COMPRESSION_LZW, 8, 0},
                          {"tiff-deflate-tiles", COMPRESSION_ADOBE_DEFLATE, 0, 32}};
    const int width = 300, height = 200;
    for (const Kind& k : kinds) {
        const TiffTruncation t = PatternTiff(width, height, k.compression, k.rowsPerStrip, k.tileSide);
        for (int percent : {60, 97}) {
            const qsizetype kept = t.bytes.size() * percent / 100;
            cuts.push_back({QStringLiteral("%1-%2.tif").arg(QLatin1String(k.name)).arg(percent), t.bytes, kept,
                            TiffRowsKept(t, kept, height)});
        }
    }
    return cuts;
}

// --- WebP ---

QByteArray Chunk(const char* tag, const QByteArray& body) {
    QByteArray c(tag, 4);
    PutLE32(c, std::uint32_t(body.size()));
    c += body;
    if (body.size() % 2) c.append('\0');
    return c;
}

QByteArray Riff(const QByteArray& chunks) {
    QByteArray r("RIFF");
    PutLE32(r, std::uint32_t(chunks.size() + 4));
    return r + "WEBP" + chunks;
}

void PutLE24(QByteArray& b, std::uint32_t v) {
    PutLE16(b, v & 0xffff);
    b.append(char((v >> 16) & 0xff));
}

QByteArray Encoded(std::size_t size, std::uint8_t* out) {
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return file;
}

QByteArray LossyRgb(const QByteArray& rgb, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(reinterpret_cast<const std::uint8_t*>(rgb.constData()), w, h, w * 3, 85, &out);
    return Encoded(size, out);
}

QByteArray LosslessRgba(const QByteArray& rgba, int w, int h) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(reinterpret_cast<const std::uint8_t*>(rgba.constData()), w, h, w * 4, &out);
    return Encoded(size, out);
}

// The file with its (simple-format) bitstream's size fields rewritten: the VP8 frame header's
// 14-bit sides, or the VP8L header's packed sides.
QByteArray ClaimSize(QByteArray file, int w, int h) {
    if (file.mid(12, 4) == "VP8 ") {
        const qsizetype at = 20 + 6;  // after the frame tag and the start code
        file[at] = char(w & 0xff);
        file[at + 1] = char((w >> 8) & 0x3f);
        file[at + 2] = char(h & 0xff);
        file[at + 3] = char((h >> 8) & 0x3f);
    } else if (file.mid(12, 4) == "VP8L") {
        const qsizetype at = 20 + 1;  // after the signature byte
        std::uint32_t bits = 0;
        std::memcpy(&bits, file.constData() + at, 4);
        bits = (bits & ~0x0FFFFFFFu) | std::uint32_t(w - 1) | (std::uint32_t(h - 1) << 14);
        for (int i = 0; i < 4; ++i) file[at + i] = char((bits >> (8 * i)) & 0xff);
    }
    return file;
}

// Bits written least significant first, as VP8L reads them.
struct BitWriter {
    QByteArray bytes;
    int used = 0;  // bits in the last byte
    void Put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (used == 0) bytes.append('\0');
            if ((value >> i) & 1) bytes[bytes.size() - 1] = char(std::uint8_t(bytes.back()) | (1 << used));
            used = (used + 1) % 8;
        }
    }
};

// A VP8L bitstream of one colour: no transforms, no colour cache, and five prefix codes of one
// symbol each, so the pixels themselves take no bits at all.
QByteArray SolidLossless(int w, int h) {
    BitWriter b;
    b.Put(0x2f, 8);  // signature
    b.Put(std::uint32_t(w - 1), 14);
    b.Put(std::uint32_t(h - 1), 14);
    b.Put(0, 1);  // no alpha
    b.Put(0, 3);  // version
    b.Put(0, 1);  // no transform
    b.Put(0, 1);  // no colour cache
    b.Put(0, 1);  // one prefix code group
    // Green, red, blue, alpha, distance: a simple code of one symbol.
    for (std::uint32_t symbol : {0u, 200u, 40u, 255u, 0u}) {
        b.Put(1, 1);  // simple code
        b.Put(0, 1);  // one symbol
        const bool wide = symbol > 1;
        b.Put(wide ? 1 : 0, 1);
        b.Put(symbol, wide ? 8 : 1);
    }
    return b.bytes;
}

// An animation on a `canvasW` x `canvasH` canvas whose frames are small lossless pictures.
QByteArray Animation(int canvasW, int canvasH, const std::vector<std::pair<int, int>>& offsets) {
    QByteArray vp8x;
    vp8x.append(char(0x02 | 0x10)).append(QByteArray(3, '\0'));  // animation, alpha
    PutLE24(vp8x, std::uint32_t(canvasW - 1));
    PutLE24(vp8x, std::uint32_t(canvasH - 1));
    QByteArray anim;
    PutLE32(anim, 0);
    PutLE16(anim, 0);
    QByteArray frames;
    int n = 0;
    for (const auto& [x, y] : offsets) {
        const int side = 64;
        QByteArray rgba = PatternRows(side, n * 7, side, 4);
        const QByteArray image = LosslessRgba(rgba, side, side).mid(12);  // its VP8L chunk
        QByteArray f;
        PutLE24(f, std::uint32_t(x / 2));
        PutLE24(f, std::uint32_t(y / 2));
        PutLE24(f, side - 1);
        PutLE24(f, side - 1);
        PutLE24(f, 100);
        f.append(char(0x00));
        frames += Chunk("ANMF", f + image);
        ++n;
    }
    return Riff(Chunk("VP8X", vp8x) + Chunk("ANIM", anim) + frames);
}

std::vector<Bomb> WebpBombs() {
    std::vector<Bomb> bombs;
    const QByteArray small = PatternRows(64, 0, 48, 3);
    // 16 383 x 16 383 (a gigabyte at full size) claimed by a bitstream made for 64 x 48.
    bombs.push_back({QStringLiteral("webp-lossy-claims-16383.webp"), ClaimSize(LossyRgb(small, 64, 48), 16383, 16383),
                     Outcome::Refused});
    bombs.push_back({QStringLiteral("webp-lossless-claims-16383.webp"),
                     ClaimSize(LosslessRgba(PatternRows(64, 0, 48, 4), 64, 48), 16383, 16383), Outcome::Refused});
    // One colour costs no bits a pixel: a complete 16 383 x 16 383 lossless picture in a
    // dozen bytes, which libwebp decodes into a gigabyte of its own.
    bombs.push_back({QStringLiteral("webp-lossless-solid-16383.webp"), Riff(Chunk("VP8L", SolidLossless(16383, 16383))),
                     Outcome::Refused});
    // An animation on a 16 383 x 16 383 canvas with small frames: its first frame shows.
    bombs.push_back({QStringLiteral("webp-animation-huge-canvas.webp"),
                     Animation(16383, 16383, {{8000, 8000}, {100, 100}, {16000, 16000}}), Outcome::Rendered});
    return bombs;
}

// Rows libwebp decodes from the first `kept` bytes, as its incremental decoder reports them.
int WebpRowsDecoded(const QByteArray& file, qsizetype kept) {
    WebPIDecoder* idec = WebPINewRGB(MODE_BGRA, nullptr, 0, 0);
    if (!idec) return 0;
    WebPIAppend(idec, reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(kept));
    int lastY = 0, w = 0, h = 0, stride = 0;
    if (!WebPIDecGetRGB(idec, &lastY, &w, &h, &stride)) lastY = 0;
    WebPIDelete(idec);
    return lastY;
}

std::vector<Truncated> WebpTruncations() {
    std::vector<Truncated> cuts;
    const int w = 320, h = 240;
    const QByteArray lossy = LossyRgb(PatternRows(w, 0, h, 3), w, h);
    const QByteArray lossless = LosslessRgba(PatternRows(w, 0, h, 4), w, h);
    for (const auto& [name, file] : {std::pair{"webp-lossy", lossy}, std::pair{"webp-lossless", lossless}})
        for (int percent : {60, 97}) {
            const qsizetype kept = file.size() * percent / 100;
            cuts.push_back({QStringLiteral("%1-%2.webp").arg(QLatin1String(name)).arg(percent), file, kept,
                            WebpRowsDecoded(file, kept)});
        }
    return cuts;
}

}  // namespace

std::vector<Bomb> TiffWebpBombs() {
    std::vector<Bomb> all = TiffBombs();
    for (Bomb& b : WebpBombs()) all.push_back(std::move(b));
    return all;
}

std::vector<Truncated> TiffWebpTruncations() {
    std::vector<Truncated> all = TiffTruncations();
    for (Truncated& t : WebpTruncations()) all.push_back(std::move(t));
    return all;
}

}  // namespace hostile
