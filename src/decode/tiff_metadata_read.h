#pragma once
// A TIFF's metadata without its picture data: a copy of the file in which only the header, the
// directories (IFD chain, EXIF, GPS, interoperability and sub-IFDs) and their tag values are
// read, every other byte left zero. Offsets stay those of the file, so exiv2 (maker notes
// included) reads it as it reads the file, while a 70 MB uncompressed page costs only the few
// pages its directories touch. Read with ordinary reads; any thread.
#include <QByteArray>
#include <QFile>

#include <memory>

namespace decode {

// Bytes handed to exiv2: its own array, or a view of memory that `keep` holds.
struct MetadataBytes {
    QByteArray bytes;
    std::shared_ptr<void> keep;
};

// The sparse copy; null `keep` when the file is not a classic TIFF (BigTIFF included) or cannot
// be read. At most `maxBytes` of the file are read.
MetadataBytes ReadTiffDirectories(QFile& file, qint64 maxBytes);

}  // namespace decode
