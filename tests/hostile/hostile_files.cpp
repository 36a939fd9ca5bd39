/*
 * Joins the per-format pieces into the two full sets, raster first, then PNG and JPEG, then TIFF
 * and WebP, and supplies the byte writers and the cut for building and shortening such files.
 */
#include "hostile/hostile_files.h"

namespace hostile {

std::vector<Bomb> BombSet() {
    std::vector<Bomb> all = RasterBombs();
    // The returned vector lives until the loop ends, so its elements can be moved out instead of
    // copying their bytes.
    for (Bomb& b : PngJpegBombs()) all.push_back(std::move(b));
    for (Bomb& b : TiffWebpBombs()) all.push_back(std::move(b));
    return all;
}

std::vector<Truncated> TruncationSet() {
    std::vector<Truncated> all = RasterTruncations();
    for (Truncated& t : PngJpegTruncations()) all.push_back(std::move(t));
    for (Truncated& t : TiffWebpTruncations()) all.push_back(std::move(t));
    return all;
}

// Bits above the low 16 are dropped: 0x1234 is appended as 34 12.
void PutLE16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void PutLE32(QByteArray& b, std::uint32_t v) {
    PutLE16(b, v & 0xffff);
    PutLE16(b, v >> 16);
}

void PutBE16(QByteArray& b, std::uint32_t v) {
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

void PutBE32(QByteArray& b, std::uint32_t v) {
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xffff);
}

void PrintTo(const Bomb& bomb, std::ostream* os) { *os << bomb.name.toStdString(); }

void PrintTo(const Truncated& truncated, std::ostream* os) {
    *os << truncated.name.toStdString() << " cut to " << truncated.kept << " of " << truncated.complete.size() << " bytes";
}

// A `kept` beyond the size gives the whole array.
QByteArray Cut(const QByteArray& bytes, qsizetype kept) { return bytes.left(kept); }

}  // namespace hostile
