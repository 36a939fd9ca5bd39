#pragma once
// The metadata record of a decoded picture: the EXIF values the viewer shows or uses,
// already turned into text, plus the orientation value, the horizontal resolution and the
// number of pages.
#include "decode/tiff_metadata_read.h"
#include "platform/imaging/bitmap_source.h"

#include <QString>

class CExifInfo {
public:
    // Fills the record from the picture file. `container` is what the decoder found; BMP and
    // ICO pictures carry no metadata we read, so their record stays new (resolution 0 too).
    // Fields that are absent, damaged or of an unexpected type keep their previous value.
    // Never throws; a damaged EXIF block only leaves fields empty.
    void Read(const QString& path, imaging::ContainerFormat container);
    // The same from bytes already in memory (the whole file, or for a JPEG at least its
    // segments up to the start of the scan).
    void ReadFromMemory(const QByteArray& bytes, imaging::ContainerFormat container);

    // Updates the 16-bit orientation value of IFD0 in a JPEG file in place. False (file
    // untouched) when the file is not a JPEG with an Exif APP1 block whose IFD0 already holds
    // an orientation entry of type SHORT, when `orientation` is not 1-8, or on any I/O failure;
    // the caller then writes the whole picture anew. A read-only file is made writable first.
    static bool WriteOrientationInPlace(const QString& path, int orientation);

    QString shoot_time;         // DateTimeOriginal, as stored
    int orientation = 0;        // IFD0 Orientation of a JPEG, 0 when absent and for other containers
    QString location;           // "latitude,longitude", six decimals each
    int dpi_x = 0;              // horizontal resolution in dots per inch, rounded
    int pages = 1;              // pages of a multi-page TIFF (the first is shown); 1 for anything else
    QString make;
    QString model;
    QString lens;
    QString f_number;           // one decimal
    QString max_aperture;       // one decimal
    QString exposure_time;      // numerator/denominator
    QString iso;
    QString focal_length;       // one decimal
    QString metering_mode;
    QString flash;
    QString white_balance;
    QString exposure_program;
};

namespace decode {
// Mutes exiv2's messages and readies its XMP parser; once a process, any thread.
void InitExiv2Once();
// The bytes of a picture file exiv2 needs for its metadata: a JPEG's or PNG's chunks before the
// picture data, a TIFF's directories and tag values in place (ReadTiffDirectories), any other
// file whole up to 256 MiB. Read with ordinary reads (never a memory map, so a file cut short
// meanwhile cannot kill us); empty when the file cannot be read.
MetadataBytes ReadMetadataBytes(const QString& path, imaging::ContainerFormat container);
}  // namespace decode
