/*
 * Carries a picture's EXIF, XMP and IPTC from its file to a new one through exiv2 objects held in
 * memory. Read fills the blocks and SetOrientation may then adjust them; they leave either as
 * encoded byte arrays for an encoder or through WriteInto, which adds them to a finished file.
 * Before a successful Read the blocks are empty, so the getters return empty arrays and WriteInto
 * succeeds without touching the file. Exceptions raised while exiv2 parses, encodes or writes end
 * here as empty results, false or unchanged tags.
 */
#include "decode/metadata_copy.h"

#include "decode/exif_info.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace decode {
namespace {

using imaging::ContainerFormat;

// Tags of the first directory that describe how the old file stored its pixels (or hold a
// block that is carried on its own): they are not the new file's, which writes its own.
constexpr std::uint16_t kStorageTags[] = {
    254, 255, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 280, 281, 284, 290, 291, 292, 293, 317,
    320, 322, 323, 324, 325, 330, 338, 339, 340, 341, 347, 512, 513, 514, 515, 517, 518, 519, 520, 521,
    530, 700, 33723, 34377, 34675,
};

bool IsStorageDatum(const Exiv2::Exifdatum& d) {
    const std::string group = d.groupName();
    // The pages and thumbnails of a TIFF's own directory tree.
    if (group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0) return true;
    // Tag numbers have a meaning only within their directory, so the list applies to the first one
    // alone. Orientation (274) is not in the list: it survives Read and SetOrientation can find
    // it.
    if (group != "Image") return false;
    return std::find(std::begin(kStorageTags), std::end(kStorageTags), d.tag()) != std::end(kStorageTags);
}

}  // namespace

struct CopiedMetadata::Blocks {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    // Used by ExifBlock; stays little-endian when the file read names no byte order.
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian;
};

CopiedMetadata::CopiedMetadata() : m_blocks(std::make_unique<Blocks>()) {}
CopiedMetadata::~CopiedMetadata() = default;

void CopiedMetadata::Read(const QString& path, ContainerFormat container) {
    if (container != ContainerFormat::Jpeg && container != ContainerFormat::Png && container != ContainerFormat::Tiff &&
        container != ContainerFormat::Webp)
        return;
    InitExiv2Once();
    const MetadataBytes metadata = ReadMetadataBytes(path, container);
    const QByteArray& bytes = metadata.bytes;
    if (bytes.isEmpty()) return;
    // Filled apart from m_blocks and swapped in at the end, so each early return leaves the
    // earlier blocks whole.
    Blocks read;
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        if (!image.get()) return;
        image->readMetadata();
        read.exif = image->exifData();
        read.xmp = image->xmpData();
        read.iptc = image->iptcData();
        if (image->byteOrder() != Exiv2::invalidByteOrder) read.byteOrder = image->byteOrder();
        for (auto it = read.exif.begin(); it != read.exif.end();) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // steps forward only past a tag it keeps.
            if (IsStorageDatum(*it)) it = read.exif.erase(it);
            else ++it;
        }
    } catch (...) {
        return;  // a damaged file: nothing is copied rather than a part of it
    }
    std::swap(*m_blocks, read);
}

bool CopiedMetadata::IsEmpty() const {
    return m_blocks->exif.empty() && m_blocks->xmp.empty() && m_blocks->iptc.empty();
}

void CopiedMetadata::SetOrientation(int value, bool addWhenMissing) {
    // Values outside the range, such as 0 or 9, change nothing.
    if (value < 1 || value > 8) return;
    try {
        const Exiv2::ExifKey exifKey("Exif.Image.Orientation");
        // With addWhenMissing, value 6 on empty EXIF creates the tag, and ExifBlock then has
        // something to return. XMP never gains the tag this way.
        if (addWhenMissing || m_blocks->exif.findKey(exifKey) != m_blocks->exif.end())
            m_blocks->exif[exifKey.key()] = std::uint16_t(value);
        const Exiv2::XmpKey xmpKey("Xmp.tiff.Orientation");
        if (m_blocks->xmp.findKey(xmpKey) != m_blocks->xmp.end()) m_blocks->xmp[xmpKey.key()] = std::to_string(value);
    } catch (...) {
        // exiv2 refused the value: the tags stay as they were
    }
}

QByteArray CopiedMetadata::ExifBlock() const {
    if (m_blocks->exif.empty()) return {};
    try {
        Exiv2::Blob blob;
        // The null, zero-length original makes exiv2 build the whole structure anew instead of
        // patching an existing one.
        Exiv2::ExifParser::encode(blob, nullptr, 0, m_blocks->byteOrder, m_blocks->exif);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (...) {
        return {};
    }
}

QByteArray CopiedMetadata::XmpPacket() const {
    if (m_blocks->xmp.empty()) return {};
    try {
        std::string packet;
        // This encoder reports some failures by its return value and others by throwing, so both
        // are handled.
        if (Exiv2::XmpParser::encode(packet, m_blocks->xmp, Exiv2::XmpParser::useCompactFormat) != 0) return {};
        return QByteArray::fromStdString(packet);
    } catch (...) {
        return {};
    }
}

QByteArray CopiedMetadata::IptcResource() const {
    if (m_blocks->iptc.empty()) return {};
    try {
        const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, m_blocks->iptc);
        // QByteArray copies the bytes here, before the buffer that owns them is destroyed.
        return QByteArray(reinterpret_cast<const char*>(irb.pData_), qsizetype(irb.size_));
    } catch (...) {
        return {};
    }
}

bool CopiedMetadata::WriteInto(const QString& path) const {
    if (IsEmpty()) return true;
    InitExiv2Once();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get()) return false;
        // Needed before exifData: without it the file's own tags would be missing from the merged
        // set and lost on writing.
        image->readMetadata();
        // The file's own tags (its size, strips, profile) stay; the picture's tags join them.
        Exiv2::ExifData exif = image->exifData();
        // A key present on both sides takes the picture's value. Read has already dropped the
        // first directory's storage tags, so the old file's width, for example, cannot replace the
        // new one's.
        for (const Exiv2::Exifdatum& d : m_blocks->exif) exif[d.key()] = d.value();
        image->setExifData(exif);
        // Unlike EXIF, XMP and IPTC are replaced whole, not merged.
        image->setXmpData(m_blocks->xmp);
        image->setIptcData(m_blocks->iptc);
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace decode
