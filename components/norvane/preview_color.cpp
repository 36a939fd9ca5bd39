/*
 * Walks a JPEG's marker segments up to the first scan, gathering the ICC profile's chunks and
 * looking into the EXIF block for signs of Adobe RGB. PreviewProfile then takes the strongest
 * evidence found and, where only a colour space is known, has lcms2 build a matching profile in
 * memory. Lengths and offsets come from the file, so they are checked against the data before
 * bytes are read through them.
 */
#include "preview_color.h"

#include <lcms2.h>

#include <map>
#include <optional>
#include <string_view>

namespace norvane {

namespace {

// A TIFF structure (the EXIF block) read with bounds checks, in its own byte order.
class TiffReader {
public:
    explicit TiffReader(std::string_view tiff) : m_tiff(tiff) {
        // Eight bytes cover the byte-order mark, the number 42 and the first IFD's offset. The
        // explicit length 4 keeps the NUL inside each signature.
        m_valid = tiff.size() >= 8 && (tiff.substr(0, 4) == std::string_view("II*\0", 4) ||
                                       tiff.substr(0, 4) == std::string_view("MM\0*", 4));
        m_little = m_valid && tiff[0] == 'I';
    }
    bool Valid() const { return m_valid; }
    std::optional<std::uint32_t> Get(std::size_t at, int bytes) const {
        // Written as a subtraction because at + bytes could wrap round; the first test keeps the
        // subtraction itself from going below zero.
        if (at > m_tiff.size() || std::size_t(bytes) > m_tiff.size() - at) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint32_t b = std::uint8_t(m_tiff[at + std::size_t(i)]);
            // Bytes 12 34 (hex) read as 0x3412 in an "II" file and as 0x1234 in an "MM" file.
            v |= m_little ? b << (8 * i) : b << (8 * (bytes - 1 - i));
        }
        return v;
    }
    // Where the value of `tag` in the IFD at `ifd` lies (inline values only: at most four bytes).
    std::optional<std::size_t> InlineValue(std::size_t ifd, std::uint16_t tag) const {
        const auto count = Get(ifd, 2);
        if (!count) return std::nullopt;
        for (std::uint32_t i = 0; i < *count; ++i) {
            // An IFD is a two-byte count followed by 12-byte entries, each with its value field at
            // byte 8. For an IFD at 8, the second entry starts at 22 and its value at 30. A count
            // larger than the data ends the search at the first unreadable tag.
            const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
            const auto t = Get(entry, 2);
            if (!t) return std::nullopt;
            if (*t == tag) return entry + 8;
        }
        return std::nullopt;
    }
    std::optional<std::uint32_t> Short(std::size_t ifd, std::uint16_t tag) const {
        const auto at = InlineValue(ifd, tag);
        // A two-byte value sits at the start of the four-byte field in both byte orders, so
        // reading four bytes would give a wrong number in "MM" files.
        return at ? Get(*at, 2) : std::nullopt;
    }
    std::optional<std::uint32_t> Long(std::size_t ifd, std::uint16_t tag) const {
        const auto at = InlineValue(ifd, tag);
        return at ? Get(*at, 4) : std::nullopt;
    }
    std::string_view Inline(std::size_t at, std::size_t n) const {
        return at <= m_tiff.size() && n <= m_tiff.size() - at ? m_tiff.substr(at, n) : std::string_view();
    }

private:
    std::string_view m_tiff;
    bool m_valid = false;
    bool m_little = true;
};

// Adobe RGB from the EXIF block: colour space 2, or 0xFFFF ("uncalibrated") with the
// interoperability index "R03".
bool ExifSaysAdobeRgb(std::string_view tiff) {
    const TiffReader r(tiff);
    if (!r.Valid()) return false;
    // IFD offsets count from the start of the TIFF header, which is why ReadMarkers cuts off the
    // six "Exif" bytes first.
    const auto first = r.Get(4, 4);
    const auto exif = first ? r.Long(*first, 0x8769) : std::nullopt;
    if (!exif) return false;
    const auto space = r.Short(*exif, 0xA001);
    if (space == 2u) return true;
    // A missing tag is an empty optional, which differs from 0xFFFF and so also ends here.
    if (space != 0xFFFFu) return false;
    const auto interop = r.Long(*exif, 0xA005);
    const auto index = interop ? r.InlineValue(*interop, 0x0001) : std::nullopt;
    return index && r.Inline(*index, 3) == "R03";
}

struct JpegColourMarkers {
    QByteArray icc;         // the chunks of APP2 "ICC_PROFILE", joined in order when all are there
    bool adobeRgb = false;  // from APP1 "Exif"
};

// The marker segments from SOI to the first scan.
JpegColourMarkers ReadMarkers(const std::uint8_t* jpeg, std::size_t length) {
    JpegColourMarkers found;
    if (length < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return found;
    std::map<int, QByteArray> chunks;
    int chunkCount = 0;
    for (std::size_t at = 2; at + 4 <= length;) {
        if (jpeg[at] != 0xFF) break;
        const int marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;
        const std::size_t segment = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // The stored length includes its own two bytes, so 2 means an empty body. The loop
        // condition guarantees at + 4 <= length, so the subtraction cannot wrap.
        if (segment < 2 || segment > length - at - 2) break;
        const std::string_view body(reinterpret_cast<const char*>(jpeg + at + 4), segment - 2);
        using namespace std::string_view_literals;
        if (marker == 0xE2 && body.size() > 14 && body.substr(0, 12) == "ICC_PROFILE\0"sv) {
            const int sequence = std::uint8_t(body[12]), count = std::uint8_t(body[13]);
            // Chunks are numbered from 1. The first one accepted fixes the total, and later ones
            // stating another total are ignored; a repeated number replaces the earlier chunk.
            if (sequence >= 1 && sequence <= count && (chunkCount == 0 || chunkCount == count)) {
                chunkCount = count;
                chunks[sequence] = QByteArray(body.data() + 14, qsizetype(body.size() - 14));
            }
        } else if (marker == 0xE1 && body.size() > 6 && body.substr(0, 6) == "Exif\0\0"sv) {
            found.adobeRgb = found.adobeRgb || ExifSaysAdobeRgb(body.substr(6));
        }
        at += 2 + segment;
    }
    // Keys lie between 1 and the total, so an equal count means none is missing. The map yields
    // them in ascending order: 3, 1, 2 in the file are joined as 1, 2, 3, while 1 and 3 of 3 leave
    // the profile empty.
    if (chunkCount > 0 && int(chunks.size()) == chunkCount)
        for (const auto& [sequence, chunk] : chunks) found.icc += chunk;
    return found;
}

// Takes ownership of the profile and closes it on every path; null gives an empty result. The
// first save, without a buffer, only asks for the size.
QByteArray SavedProfile(cmsHPROFILE profile) {
    QByteArray icc;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        icc.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, icc.data(), &size)) icc.clear();
    }
    if (profile) cmsCloseProfile(profile);
    return icc;
}

QByteArray GammaProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const QByteArray icc = SavedProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    // The one curve serves all three channels, so it is freed once, after SavedProfile has
    // finished with the profile.
    cmsFreeToneCurve(curve);
    return icc;
}

}  // namespace

QByteArray AdobeRgbProfile() {
    return GammaProfile({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563.0 / 256);
}

QByteArray ProPhotoRgbProfile() {
    return GammaProfile({0.3457, 0.3585, 1.0}, {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                        1.8);
}

QByteArray PreviewProfile(const std::uint8_t* jpeg, std::size_t length, PreviewSpace fromRawFile) {
    const JpegColourMarkers markers = ReadMarkers(jpeg, length);
    if (!markers.icc.isEmpty()) return markers.icc;
    // EXIF evidence of Adobe RGB wins even when the raw file says ProPhoto RGB.
    if (markers.adobeRgb || fromRawFile == PreviewSpace::AdobeRgb) return AdobeRgbProfile();
    if (fromRawFile == PreviewSpace::ProPhotoRgb) return ProPhotoRgbProfile();
    // Srgb and Unknown both end here, and ConvertToSrgb leaves the pixels alone when given an
    // empty profile.
    return {};
}

}  // namespace norvane
