// The colour space of a raw file's JPEG preview read from its marker segments: the profile its
// APP2 chunks carry (joined in order, only when all are there), Adobe RGB from EXIF, and EXIF
// blocks whose offsets and counts lie, which must be read within their bounds and say nothing.
#include <gtest/gtest.h>

#include "preview_color.h"

#include <QByteArray>

namespace {

using norvane::PreviewProfile;
using norvane::PreviewSpace;

QByteArray Segment(int marker, const QByteArray& body) {
    const int length = int(body.size()) + 2;
    return QByteArray(1, '\xFF') + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// SOI, the segments, a scan start and a few bytes of data.
QByteArray Jpeg(const QByteArray& segments) {
    return QByteArray("\xFF\xD8", 2) + segments + Segment(0xDA, QByteArray(10, '\0')) + QByteArray(16, '\x55');
}

QByteArray IccChunk(int sequence, int count, const QByteArray& part) {
    return Segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(sequence) + char(count) + part);
}

QByteArray Profile(const QByteArray& jpeg, PreviewSpace raw = PreviewSpace::Unknown) {
    return PreviewProfile(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size()), raw);
}

// Little-endian EXIF: IFD0 -> EXIF IFD (ColorSpace) -> interoperability IFD (index), with every
// offset given, so that the cases can make them lie.
QByteArray Exif(std::uint32_t exifOffset, std::uint16_t entries, std::uint16_t colorSpace, std::uint32_t interopOffset,
                const char* index) {
    QByteArray t("II*\0\x08\0\0\0", 8);
    auto p16 = [&](std::uint16_t v) { t.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto p32 = [&](std::uint32_t v) { p16(std::uint16_t(v & 0xFFFF)), p16(std::uint16_t(v >> 16)); };
    p16(1), p16(0x8769), p16(4), p32(1), p32(exifOffset), p32(0);
    p16(entries), p16(0xA001), p16(3), p32(1), p16(colorSpace), p16(0), p16(0xA005), p16(4), p32(1), p32(interopOffset);
    p32(0);
    p16(1), p16(0x0001), p16(2), p32(4);
    t.append(index, 4);
    p32(0);
    return Segment(0xE1, QByteArray("Exif\0\0", 6) + t);
}

TEST(NorvanePreviewColor, EmbeddedProfileChunksAreJoinedOnlyWhenComplete) {
    EXPECT_EQ(Profile(Jpeg(IccChunk(2, 2, "second") + IccChunk(1, 2, "first"))), QByteArray("firstsecond"));
    EXPECT_TRUE(Profile(Jpeg(IccChunk(1, 2, "first"))).isEmpty());
    EXPECT_TRUE(Profile(Jpeg(IccChunk(3, 2, "third") + IccChunk(1, 2, "first"))).isEmpty());
    // The profile in the file wins over what the raw file's tags say.
    EXPECT_EQ(Profile(Jpeg(IccChunk(1, 1, "own")), PreviewSpace::ProPhotoRgb), QByteArray("own"));
}

TEST(NorvanePreviewColor, ExifTellsAdobeRgbAndLiesSayNothing) {
    const QByteArray adobe = norvane::AdobeRgbProfile();
    ASSERT_FALSE(adobe.isEmpty());
    const struct {
        const char* what;
        QByteArray segments;
        bool adobeRgb;
    } cases[] = {
        {"colour space 2", Exif(26, 2, 2, 56, "R98\0"), true},
        {"uncalibrated, R03", Exif(26, 2, 0xFFFF, 56, "R03\0"), true},
        {"uncalibrated, R98", Exif(26, 2, 0xFFFF, 56, "R98\0"), false},
        {"sRGB", Exif(26, 2, 1, 56, "R03\0"), false},
        {"EXIF IFD past the end", Exif(0xFFFFFFF0u, 2, 2, 56, "R03\0"), false},
        {"interoperability IFD past the end", Exif(26, 2, 0xFFFF, 0x7FFFFFFF, "R03\0"), false},
        {"entry count past the end", Exif(26, 0xFFFF, 0xFFFF, 56, "R03\0"), true},
        {"IFD pointing at itself", Exif(26, 2, 0xFFFF, 26, "R03\0"), false},
        {"no EXIF", Segment(0xE0, "JFIF"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Profile(Jpeg(c.segments)), c.adobeRgb ? adobe : QByteArray());
    }
    // Segments that run past the end or stop short are read no further.
    QByteArray cut = Jpeg(Exif(26, 2, 2, 56, "R03\0"));
    EXPECT_TRUE(Profile(cut.left(20)).isEmpty());
    cut[5] = char(0xFF);  // a length beyond the file
    EXPECT_TRUE(Profile(cut).isEmpty());
}

TEST(NorvanePreviewColor, TheRawFilesOwnTagsApplyWithoutMarkings) {
    const QByteArray plain = Jpeg(Segment(0xE0, "JFIF"));
    EXPECT_EQ(Profile(plain, PreviewSpace::AdobeRgb), norvane::AdobeRgbProfile());
    EXPECT_EQ(Profile(plain, PreviewSpace::ProPhotoRgb), norvane::ProPhotoRgbProfile());
    EXPECT_TRUE(Profile(plain, PreviewSpace::Srgb).isEmpty());
    EXPECT_TRUE(Profile(QByteArray("not a JPEG at all"), PreviewSpace::Unknown).isEmpty());
}

}  // namespace
