#pragma once
// Edits of JPEG files at the level of their marker segments, for tests of damaged and hostile files.
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace jpeg_edits {

// Offsets of the marker segments of `jpeg` after SOI: {marker, start, end}, a scan's end
// after its entropy-coded data.
struct Segment {
    int marker;
    qsizetype start;
    qsizetype end;
};

inline std::vector<Segment> Segments(const QByteArray& j) {
    std::vector<Segment> out;
    const auto* b = reinterpret_cast<const std::uint8_t*>(j.constData());
    qsizetype at = 2;
    while (at + 4 <= j.size() && b[at] == 0xFF && b[at + 1] != 0xD9) {
        Segment s{b[at + 1], at, 0};
        at += 2 + ((qsizetype(b[at + 2]) << 8) | b[at + 3]);
        if (s.marker == 0xDA)
            while (at + 1 < j.size() && !(b[at] == 0xFF && b[at + 1] != 0 && (b[at + 1] < 0xD0 || b[at + 1] > 0xD7))) ++at;
        s.end = at;
        out.push_back(s);
    }
    return out;
}

inline QByteArray ClaimSize(QByteArray jpeg, int width, int height) {
    for (const Segment& s : Segments(jpeg))
        if (s.marker == 0xC0 || s.marker == 0xC2) {
            jpeg[s.start + 5] = char(height >> 8);
            jpeg[s.start + 6] = char(height);
            jpeg[s.start + 7] = char(width >> 8);
            jpeg[s.start + 8] = char(width);
        }
    return jpeg;
}

// The last scan, with the tables written just before it, repeated `times` more.
inline QByteArray RepeatLastScan(const QByteArray& jpeg, int times) {
    std::vector<qsizetype> ends;
    for (const Segment& s : Segments(jpeg))
        if (s.marker == 0xDA) ends.push_back(s.end);
    if (ends.size() < 2) return {};
    const qsizetype from = ends[ends.size() - 2], to = ends.back();
    QByteArray out = jpeg.left(to);
    for (int i = 0; i < times; ++i) out += jpeg.mid(from, to - from);
    return out + jpeg.mid(to);
}

}  // namespace jpeg_edits
