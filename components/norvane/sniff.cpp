#include "sniff.h"

#include <algorithm>
#include <cstdint>

namespace norvane {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::uint32_t BigEndian32(std::string_view s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

// An "ftyp" box whose major or a compatible brand names a still picture or a sequence of them.
bool IsHeifFileType(std::string_view head) {
    if (head.size() < 16 || head.substr(4, 4) != "ftyp") return false;
    const std::uint32_t boxSize = BigEndian32(head, 0);
    if (boxSize < 16) return false;
    static constexpr std::string_view kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                   "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    auto known = [](std::string_view brand) {
        for (std::string_view b : kBrands)
            if (brand == b) return true;
        return false;
    };
    if (known(head.substr(8, 4))) return true;
    const std::size_t end = std::min<std::size_t>(boxSize, head.size());
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        if (known(head.substr(at, 4))) return true;
    return false;
}

// The long tail's signatures, with ImageMagick's name of each coder.
struct Signature {
    std::string_view magic;
    const char* coder;
};
constexpr Signature kMagickSignatures[] = {
    {std::string_view("8BPS\0\x01", 6), "PSD"},
    {std::string_view("8BPS\0\x02", 6), "PSB"},
    {"\x01\xDA", "SGI"},
    {"\x59\xA6\x6A\x95", "SUN"},
    {"DDS ", "DDS"},
    {"#?RADIANCE", "HDR"},
    {"#?RGBE", "HDR"},
    {"/* XPM */", "XPM"},
    {"#define ", "XBM"},
    {"PF\n", "PFM"},
    {"Pf\n", "PFM"},
    {"P7\n", "PAM"},
    {"gimp xcf ", "XCF"},
};

bool IsPcx(std::string_view h) {
    // Maker 10, version 0-5, run-length or no coding, 1, 2, 4 or 8 bits a plane.
    return h.size() >= 128 && h[0] == 0x0A && std::uint8_t(h[1]) <= 5 && std::uint8_t(h[2]) <= 1 &&
           (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}

}  // namespace

Sniffed SniffFormat(std::string_view head) {
    using namespace std::string_view_literals;
    if (StartsWith(head, "\xFF\x0A"sv) || StartsWith(head, "\0\0\0\x0CJXL \r\n\x87\n"sv)) return {Format::JpegXl};
    if (StartsWith(head, "\0\0\0\x0CjP  \r\n\x87\n"sv) || StartsWith(head, "\xFF\x4F\xFF\x51"sv))
        return {Format::Jpeg2000};
    if (IsHeifFileType(head)) return {Format::Heif};
    if (StartsWith(head, "\x76\x2F\x31\x01"sv)) return {Format::OpenExr};
    for (const Signature& s : kMagickSignatures)
        if (StartsWith(head, s.magic)) return {Format::Magick, s.coder};
    if (IsPcx(head)) return {Format::Magick, "PCX"};
    return {};
}

bool LooksLikeTga(std::string_view h) {
    if (h.size() < 18) return false;
    const std::uint8_t colorMapType = std::uint8_t(h[1]), type = std::uint8_t(h[2]), depth = std::uint8_t(h[16]);
    const int width = std::uint8_t(h[12]) | std::uint8_t(h[13]) << 8, height = std::uint8_t(h[14]) | std::uint8_t(h[15]) << 8;
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    const bool mapped = type == 1 || type == 9;
    return colorMapType <= 1 && (colorMapType == 1) == mapped && knownType && knownDepth && width > 0 && height > 0 &&
           (std::uint8_t(h[17]) & 0xC0) == 0;
}

}  // namespace norvane
