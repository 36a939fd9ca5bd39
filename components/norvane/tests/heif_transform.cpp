#include "heif_transform.h"

#include <cstdint>
#include <optional>

namespace norvane_test {

namespace {

std::uint64_t Get(const QByteArray& b, qsizetype at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | std::uint8_t(b[at + i]);
    return v;
}
void Set(QByteArray& b, qsizetype at, int bytes, std::uint64_t v) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + i] = char(v & 0xFF);
}

struct Box {
    qsizetype at;    // where its size field starts
    qsizetype size;  // whole box
};

// The child box of `type` among the boxes in [from, to).
std::optional<Box> Find(const QByteArray& b, qsizetype from, qsizetype to, const char* type) {
    for (qsizetype at = from; at + 8 <= to;) {
        const qsizetype size = qsizetype(Get(b, at, 4));
        if (size < 8 || at + size > to) return std::nullopt;
        if (b.mid(at + 4, 4) == type) return Box{at, size};
        at += size;
    }
    return std::nullopt;
}

void Grow(QByteArray& b, const Box& box, qsizetype by) { Set(b, box.at, 4, std::uint64_t(box.size + by)); }

// Moves every file offset of "iloc" (construction method 0) by `delta`.
bool ShiftLocations(QByteArray& b, const Box& iloc, qsizetype delta) {
    qsizetype p = iloc.at + 8;
    const int version = std::uint8_t(b[p]);
    p += 4;
    const int offsetSize = std::uint8_t(b[p]) >> 4, lengthSize = std::uint8_t(b[p]) & 15;
    const int baseSize = std::uint8_t(b[p + 1]) >> 4;
    const int indexSize = version >= 1 ? std::uint8_t(b[p + 1]) & 15 : 0;
    p += 2;
    const int idSize = version < 2 ? 2 : 4;
    const std::uint64_t items = Get(b, p, idSize);
    p += idSize;
    for (std::uint64_t i = 0; i < items; ++i) {
        p += idSize;
        int method = 0;
        if (version >= 1) {
            method = int(Get(b, p, 2) & 15);
            p += 2;
        }
        p += 2;  // data reference index
        const qsizetype base = p;
        p += baseSize;
        const std::uint64_t extents = Get(b, p, 2);
        p += 2;
        if (method == 0 && baseSize > 0) Set(b, base, baseSize, Get(b, base, baseSize) + std::uint64_t(delta));
        for (std::uint64_t e = 0; e < extents; ++e) {
            p += indexSize;
            if (method == 0 && baseSize == 0 && offsetSize > 0)
                Set(b, p, offsetSize, Get(b, p, offsetSize) + std::uint64_t(delta));
            p += offsetSize + lengthSize;
        }
        if (p > iloc.at + iloc.size) return false;
    }
    return true;
}

}  // namespace

QByteArray HeifRotationBox(int quarterTurns) { return QByteArray("\0\0\0\x09irot", 8) + char(quarterTurns & 3); }
QByteArray HeifMirrorBox(int axis) { return QByteArray("\0\0\0\x09imir", 8) + char(axis & 1); }

QByteArray WithHeifProperty(const QByteArray& heif, const QByteArray& property) {
    QByteArray b = heif;
    const auto meta = Find(b, 0, b.size(), "meta");
    if (!meta) return {};
    const qsizetype inner = meta->at + 12, end = meta->at + meta->size;
    const auto pitm = Find(b, inner, end, "pitm");
    const auto iloc = Find(b, inner, end, "iloc");
    const auto iprp = Find(b, inner, end, "iprp");
    if (!pitm || !iloc || !iprp) return {};
    const auto ipco = Find(b, iprp->at + 8, iprp->at + iprp->size, "ipco");
    const auto ipma = Find(b, iprp->at + 8, iprp->at + iprp->size, "ipma");
    if (!ipco || !ipma || ipma->at < ipco->at) return {};
    const std::uint64_t primary = std::uint8_t(b[pitm->at + 8]) == 0 ? Get(b, pitm->at + 12, 2) : Get(b, pitm->at + 12, 4);

    // The new property's index: one past the boxes already in ipco.
    int index = 1;
    for (qsizetype at = ipco->at + 8; at < ipco->at + ipco->size; at += qsizetype(Get(b, at, 4))) ++index;
    const int version = std::uint8_t(b[ipma->at + 8]);
    const bool wide = Get(b, ipma->at + 9, 3) & 1;
    if (index >= (wide ? 0x8000 : 0x80)) return {};
    qsizetype p = ipma->at + 12;
    const std::uint64_t entries = Get(b, p, 4);
    p += 4;
    qsizetype countAt = -1, insertAt = -1;
    for (std::uint64_t e = 0; e < entries; ++e) {
        const int idSize = version < 1 ? 2 : 4;
        const std::uint64_t item = Get(b, p, idSize);
        p += idSize;
        const int count = std::uint8_t(b[p]);
        if (item == primary) countAt = p;
        p += 1 + count * (wide ? 2 : 1);
        if (item == primary) insertAt = p;
    }
    if (countAt < 0 || std::uint8_t(b[countAt]) == 255) return {};
    const QByteArray association = wide ? QByteArray(1, char(0x80 | (index >> 8))) + char(index & 0xFF)
                                        : QByteArray(1, char(0x80 | index));
    const qsizetype added = property.size() + association.size();

    // Offsets first, while the layout is still the old one; the data all lies after "meta".
    if (!ShiftLocations(b, *iloc, added)) return {};
    b[countAt] = char(std::uint8_t(b[countAt]) + 1);
    b.insert(insertAt, association);
    Grow(b, *ipma, association.size());
    b.insert(ipco->at + ipco->size, property);
    Grow(b, *ipco, property.size());
    Grow(b, *iprp, added);
    Grow(b, *meta, added);
    return b;
}

QByteArray WithColorDescription(const QByteArray& heif, int primaries, int transfer) {
    // "colr", "nclx", then primaries, transfer and matrix (16 bits each) and the range flag; a
    // file without one (heif-enc's HEIC) gets the box, matrix BT.601 and full range.
    const qsizetype at = heif.indexOf("colrnclx");
    if (at < 0) {
        QByteArray box("\0\0\0\x13" "colrnclx\0\0\0\0\0\x06\x80", 19);
        Set(box, 12, 2, std::uint64_t(primaries));
        Set(box, 14, 2, std::uint64_t(transfer));
        return WithHeifProperty(heif, box);
    }
    if (at + 14 > heif.size()) return {};
    QByteArray b = heif;
    Set(b, at + 8, 2, std::uint64_t(primaries));
    Set(b, at + 10, 2, std::uint64_t(transfer));
    return b;
}

QByteArray WithTileGrid(const QByteArray& heif, int rows, int columns, int listed) {
    QByteArray b = heif;
    const auto meta = Find(b, 0, b.size(), "meta");
    if (!meta || rows < 1 || columns < 1 || rows > 256 || columns > 256) return {};
    const qsizetype inner = meta->at + 12, end = meta->at + meta->size;
    const auto pitm = Find(b, inner, end, "pitm");
    const auto idat = Find(b, inner, end, "idat");
    const auto iloc = Find(b, inner, end, "iloc");
    const auto iref = Find(b, inner, end, "iref");
    const auto iprp = Find(b, inner, end, "iprp");
    if (!pitm || !idat || !iloc || !iref || !iprp || idat->size != 16 || std::uint8_t(b[pitm->at + 8]) != 0) return {};
    const auto dimg = Find(b, iref->at + 12, iref->at + iref->size, "dimg");
    const auto ipco = Find(b, iprp->at + 8, iprp->at + iprp->size, "ipco");
    const auto ipma = Find(b, iprp->at + 8, iprp->at + iprp->size, "ipma");
    if (!dimg || !ipco || !ipma || dimg->size != 14 || Get(b, dimg->at + 10, 2) != 1) return {};
    const std::uint64_t grid = Get(b, pitm->at + 12, 2);

    // The "ispe" property of an item, found through its associations (version 0, narrow indices).
    if (std::uint8_t(b[ipma->at + 8]) != 0 || (Get(b, ipma->at + 9, 3) & 1)) return {};
    auto sizeOf = [&](std::uint64_t wanted) -> qsizetype {
        qsizetype p = ipma->at + 16;
        for (std::uint64_t e = 0, entries = Get(b, ipma->at + 12, 4); e < entries; ++e) {
            const std::uint64_t item = Get(b, p, 2);
            const int count = std::uint8_t(b[p + 2]);
            for (int i = 0; i < count && item == wanted; ++i) {
                qsizetype at = ipco->at + 8;
                for (int index = std::uint8_t(b[p + 3 + i]) & 0x7F; index > 1 && at < ipco->at + ipco->size; --index)
                    at += qsizetype(Get(b, at, 4));
                if (b.mid(at + 4, 4) == "ispe") return at;
            }
            p += 3 + count;
        }
        return -1;
    };
    const qsizetype gridSize = sizeOf(grid), tileSize = sizeOf(Get(b, dimg->at + 12, 2));
    if (gridSize < 0 || tileSize < 0) return {};

    // The grid record (version, flags, rows - 1, columns - 1, 16-bit width and height): the tile
    // is coded larger than the picture, which the grid crops.
    const qsizetype record = idat->at + 8;
    if (b[record] != 0 || b[record + 1] != 0 || b[record + 2] != 0 || b[record + 3] != 0) return {};
    const std::uint64_t width = Get(b, tileSize + 12, 4) * std::uint64_t(columns - 1) + Get(b, record + 4, 2);
    const std::uint64_t height = Get(b, tileSize + 16, 4) * std::uint64_t(rows - 1) + Get(b, record + 6, 2);
    if (width > 0xFFFF || height > 0xFFFF) return {};
    b[record + 2] = char(rows - 1);
    b[record + 3] = char(columns - 1);
    Set(b, record + 4, 2, width);
    Set(b, record + 6, 2, height);
    Set(b, gridSize + 12, 4, width);
    Set(b, gridSize + 16, 4, height);

    // Each listed cell names the one tile; the data after "meta" moves by what the list grows.
    const qsizetype tiles = listed < 0 ? qsizetype(rows) * columns : listed;
    if (tiles < 1 || tiles > 0xFFFF) return {};
    const qsizetype added = 2 * (tiles - 1);
    if (!ShiftLocations(b, *iloc, added)) return {};
    Set(b, dimg->at + 10, 2, std::uint64_t(tiles));
    const QByteArray tile = b.mid(dimg->at + 12, 2);
    b.insert(dimg->at + dimg->size, tile.repeated(added / 2));
    Grow(b, *dimg, added);
    Grow(b, *iref, added);
    Grow(b, *meta, added);
    return b;
}

}  // namespace norvane_test
