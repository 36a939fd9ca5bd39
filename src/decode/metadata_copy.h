#pragma once
// The metadata blocks of a picture file (EXIF with GPS, XMP, IPTC), read once so that a new file
// of the same picture can carry them unchanged. Each object is used by one thread at a time.
#include "platform/imaging/bitmap_source.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace decode {

class CopiedMetadata {
public:
    CopiedMetadata();
    ~CopiedMetadata();
    CopiedMetadata(const CopiedMetadata&) = delete;
    CopiedMetadata& operator=(const CopiedMetadata&) = delete;

    // Reads the blocks of the picture file `path`, whose decoder found `container`. BMP, ICO
    // and GIF files carry none we read. A damaged block is left out; never throws.
    void Read(const QString& path, imaging::ContainerFormat container);
    bool IsEmpty() const;

    // Sets the orientation value (1-8) in EXIF's first directory and in XMP's tiff:Orientation
    // where the picture has XMP. Without `addWhenMissing` only a tag already present changes.
    void SetOrientation(int value, bool addWhenMissing);

    // The blocks as files store them, for an encoder; empty where there is none or it cannot
    // be encoded. EXIF is a TIFF structure (byte-order mark first); IPTC comes as a Photoshop
    // resource block.
    QByteArray ExifBlock() const;
    QByteArray XmpPacket() const;
    QByteArray IptcResource() const;

    // Adds every block to the finished file at `path` through exiv2, keeping what the file
    // describes of its own pixels (for a TIFF, whose EXIF lives in its own directories). True
    // when there was nothing to add or it was added.
    bool WriteInto(const QString& path) const;

private:
    struct Blocks;
    std::unique_ptr<Blocks> m_blocks;
};

}  // namespace decode
