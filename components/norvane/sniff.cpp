#include "sniff.h"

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

}  // namespace

Format SniffFormat(std::string_view head) {
    using namespace std::string_view_literals;
    if (StartsWith(head, "\xFF\x0A"sv) || StartsWith(head, "\0\0\0\x0CJXL \r\n\x87\n"sv)) return Format::JpegXl;
    if (StartsWith(head, "\0\0\0\x0CjP  \r\n\x87\n"sv) || StartsWith(head, "\xFF\x4F\xFF\x51"sv))
        return Format::Jpeg2000;
    if (IsHeifFileType(head)) return Format::Heif;
    return Format::Unknown;
}

}  // namespace norvane
