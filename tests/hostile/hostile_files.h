#pragma once
// Hostile pictures made byte by byte: small files that claim far more than they hold (bombs)
// and pictures cut short (truncations). Tests, the fuzz seeds and the benchmarks feed them to
// the decoders exactly as a crafted download or a broken copy would arrive.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ostream>
#include <vector>

namespace hostile {

// What the viewer must do with a bomb: show a fitted picture, or report a load error.
enum class Outcome { Rendered, Refused };

struct Bomb {
    QString name;  // a file name with the extension a user would see
    QByteArray bytes;
    Outcome outcome = Outcome::Refused;
};

struct Truncated {
    QString name;
    QByteArray complete;  // the whole file
    qsizetype kept = 0;   // bytes left after the cut
    int rowsShown = 0;    // top rows that must come out exactly as in the complete picture
    bool fromBottom = false;  // rows stored bottom-up (most BMPs, every icon image): rowsShown counts from the bottom
};

// Test listings show a case by its file name.
void PrintTo(const Bomb& bomb, std::ostream* os);
void PrintTo(const Truncated& truncated, std::ostream* os);

// Every bomb and every truncation, in a fixed order (each name once).
std::vector<Bomb> BombSet();
std::vector<Truncated> TruncationSet();

// Each set is made of one piece per group of formats.
std::vector<Bomb> RasterBombs();     // BMP, ICO, GIF
std::vector<Bomb> PngJpegBombs();
std::vector<Bomb> TiffWebpBombs();
std::vector<Truncated> RasterTruncations();
std::vector<Truncated> PngJpegTruncations();
std::vector<Truncated> TiffWebpTruncations();

// Byte writers for headers.
void PutLE16(QByteArray& b, std::uint32_t v);
void PutLE32(QByteArray& b, std::uint32_t v);
void PutBE16(QByteArray& b, std::uint32_t v);
void PutBE32(QByteArray& b, std::uint32_t v);

// The first `kept` bytes of `bytes`.
QByteArray Cut(const QByteArray& bytes, qsizetype kept);

}  // namespace hostile
