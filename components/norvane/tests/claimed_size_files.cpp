#include "claimed_size_files.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace norvane_test {

namespace {

// JPEG XL's bit order: the lowest bit of each byte first.
class BitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) m_bits.push_back((value >> i) & 1);
    }
    // JPEG XL's U32 with the size header's distributions: 9, 13, 18 or 30 bits.
    void PutSize(std::uint32_t value) {
        static constexpr int kBits[4] = {9, 13, 18, 30};
        for (std::uint32_t selector = 0; selector < 4; ++selector)
            if (value < (std::uint32_t(1) << kBits[selector])) {
                Put(selector, 2);
                Put(value, kBits[selector]);
                return;
            }
    }
    QByteArray Bytes() const {
        QByteArray b((qsizetype(m_bits.size()) + 7) / 8, '\0');
        for (std::size_t i = 0; i < m_bits.size(); ++i) b[qsizetype(i / 8)] = char(b[qsizetype(i / 8)] | m_bits[i] << (i % 8));
        return b;
    }

private:
    std::vector<int> m_bits;
};

void Put16(QByteArray& b, std::uint32_t v) { b.append(char(v >> 8)).append(char(v & 0xFF)); }
void Put32(QByteArray& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
// A marker segment: the marker, its length (counting itself), the body.
void Segment(QByteArray& b, std::uint16_t marker, const QByteArray& body) {
    Put16(b, marker);
    Put16(b, std::uint32_t(body.size() + 2));
    b.append(body);
}

}  // namespace

QByteArray JpegXlHeaderClaiming(int width, int height) {
    BitWriter bits;
    bits.Put(0, 1);  // not a "small" size
    bits.PutSize(std::uint32_t(height - 1));
    bits.Put(0, 3);  // no aspect ratio: the width follows
    bits.PutSize(std::uint32_t(width - 1));
    bits.Put(1, 1);  // all metadata at its defaults
    return QByteArray("\xFF\x0A", 2) + bits.Bytes() + QByteArray(64, '\0');
}

QByteArray EmptyJpeg2000Codestream(int width, int height, int components, int levels) {
    QByteArray b("\xFF\x4F", 2);  // SOC
    QByteArray siz;
    Put16(siz, 0);  // capabilities
    for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height), 0u, 0u, std::uint32_t(width),
                            std::uint32_t(height), 0u, 0u})
        Put32(siz, v);  // grid, its offset, one tile of the whole grid, its offset
    Put16(siz, std::uint32_t(components));
    for (int c = 0; c < components; ++c) siz.append("\x07\x01\x01", 3);  // 8 bits unsigned, no subsampling
    Segment(b, 0xFF51, siz);
    // COD: no precincts given, layer-resolution order, one layer, no colour transform; the
    // levels, 64 x 64 code-blocks, no coding options, the reversible wavelet.
    QByteArray cod("\x00\x00\x00\x01\x00", 5);
    cod.append(char(levels)).append("\x04\x04\x00\x01", 4);
    Segment(b, 0xFF52, cod);
    // QCD: no quantisation, two guard bits, one exponent per sub-band.
    Segment(b, 0xFF5C, QByteArray(1, '\x40') + QByteArray(3 * levels + 1, char(10 << 3)));
    // One tile-part whose packets (one per resolution and component) are all empty: a zero byte each.
    const QByteArray packets((levels + 1) * components, '\0');
    QByteArray sot;
    Put16(sot, 0);
    Put32(sot, std::uint32_t(12 + 2 + packets.size()));
    sot.append('\0').append('\x01');
    Segment(b, 0xFF90, sot);
    b.append("\xFF\x93", 2).append(packets);  // SOD and the data
    b.append("\xFF\xD9", 2);                  // EOC
    return b;
}

QByteArray WithExrDataWindow(const QByteArray& exr, int width, int height) {
    // The attribute's name, type and size (4 bytes), then four little-endian ints: x and y of
    // the first corner, then of the last.
    const QByteArray attribute("dataWindow\0box2i\0", 17);
    const qsizetype at = exr.indexOf(attribute);
    if (at < 0 || at + attribute.size() + 20 > exr.size()) return {};
    QByteArray b = exr;
    const qsizetype corners = at + attribute.size() + 4;
    for (const auto& [offset, value] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{8, width - 1}, std::pair{12, height - 1}})
        for (int i = 0; i < 4; ++i) b[corners + offset + i] = char((std::uint32_t(value) >> (8 * i)) & 0xFF);
    return b;
}

QByteArray WithPsdSize(const QByteArray& psd, int width, int height) {
    // Signature, version, six reserved bytes, channels (2), then height and width (4 each).
    if (psd.size() < 26 || !psd.startsWith("8BPS")) return {};
    QByteArray b = psd;
    for (int i = 0; i < 4; ++i) {
        b[14 + i] = char((std::uint32_t(height) >> (24 - 8 * i)) & 0xFF);
        b[18 + i] = char((std::uint32_t(width) >> (24 - 8 * i)) & 0xFF);
    }
    return b;
}

}  // namespace norvane_test
