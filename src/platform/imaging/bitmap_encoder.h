#pragma once
// The imaging layer's writers: one encoder per file format, each pulling the pixels of a
// BitmapSource band by band, so writing never needs a full-size copy of its own.
#include "platform/imaging/bitmap_source.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace imaging {

// What an encoder writes beside the pixels. Empty blocks are not written.
struct EncodeOptions {
    int quality = 90;        // JPEG quality 0-100 (clamped); the other formats ignore it
    QByteArray iccProfile;   // the colour profile: JPEG APP2 chunks, PNG iCCP, TIFF tag 34675
    // Metadata blocks as stored in files, written by the formats that have a place of their own
    // for them (JPEG and PNG). TIFF keeps EXIF inside its own directories and BMP and GIF have
    // no place at all: their encoders ignore these.
    QByteArray exif;  // EXIF as a TIFF structure (byte-order mark first): JPEG APP1, PNG eXIf
    QByteArray xmp;   // XMP packet: JPEG APP1, PNG iTXt "XML:com.adobe.xmp"
    QByteArray iptc;  // Photoshop resource block holding IPTC: JPEG APP13, PNG "Raw profile type iptc"
};

// The largest EXIF block a JPEG carries: one APP1 segment less its "Exif\0\0" header. A larger
// one is left out of the file.
constexpr int kMaxJpegExifBytes = 65527;

class BitmapEncoder {
public:
    virtual ~BitmapEncoder() = default;
    virtual ContainerFormat GetContainerFormat() const = 0;
    // Writes `source` as the file's one picture. `path` must not exist or be an empty file;
    // a non-empty file is refused, never overwritten. Gray, colour and alpha sources are
    // written in the closest form the format has (JPEG drops alpha; GIF keeps a single
    // transparent colour). False on any failure, a full disk included; what was written stays
    // for the caller to remove. Any thread; each call uses its own state.
    virtual bool Encode(BitmapSource& source, const QString& path, const EncodeOptions& options) = 0;
};

using BitmapEncoderPtr = std::unique_ptr<BitmapEncoder>;

// The encoder of a container format: Bmp, Jpeg, Gif, Tiff and Png have one; any other gives
// nullptr.
BitmapEncoderPtr CreateEncoder(ContainerFormat format);

BitmapEncoderPtr CreateBmpEncoder();
BitmapEncoderPtr CreateJpegEncoder();
BitmapEncoderPtr CreateGifEncoder();
BitmapEncoderPtr CreateTiffEncoder();
BitmapEncoderPtr CreatePngEncoder();

}  // namespace imaging
