#include "decode/picture_encode.h"

#include "decode/metadata_copy.h"
#include "decode/picture_type.h"
#include "platform/imaging/band_reader.h"
#include "platform/imaging/color_transform.h"
#include "platform/imaging/flip_rotator.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using imaging::BitmapSourcePtr;
using imaging::ContainerFormat;

namespace decode {
namespace {

ContainerFormat ContainerOfType(int type) {
    switch (type) {
    case kBmp: return ContainerFormat::Bmp;
    case kJpeg: return ContainerFormat::Jpeg;
    case kGif: return ContainerFormat::Gif;
    case kTiff: return ContainerFormat::Tiff;
    case kPng: return ContainerFormat::Png;
    default: return ContainerFormat::Unknown;
    }
}

// An empty file the caller made read-only is made writable for us; it stays so.
void MakeWritable(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) QFile::setPermissions(path, info.permissions() | QFile::WriteOwner);
}

// The picture upright in sRGB: what a format without a colour profile shows as the picture.
BitmapSourcePtr UprightSrgb(const CWICImageLoader& picture) {
    // Turning first holds the stored pixels once; the colours are then converted band by band.
    const BitmapSourcePtr turned = imaging::TurnedView(picture.source(), picture.GetTransform());
    if (!turned) return nullptr;
    return imaging::WithRowColor(turned, imaging::ColorRowTransform(picture.color_context(), imaging::kProfileToSrgb));
}

void TakeBlocks(const CopiedMetadata& metadata, imaging::EncodeOptions& options) {
    options.exif = metadata.ExifBlock();
    options.xmp = metadata.XmpPacket();
    options.iptc = metadata.IptcResource();
}

}  // namespace

imaging::BitmapEncoderPtr CreateEncoderForPath(const QString& path) {
    return imaging::CreateEncoder(ContainerOfType(GetPictureType(path)));
}

bool Encode(const CWICImageLoader& picture, const QString& path, int quality) {
    imaging::BitmapEncoderPtr encoder = CreateEncoderForPath(path);
    const BitmapSourcePtr& source = picture.source();
    if (!encoder || !source) return false;
    MakeWritable(path);
    const ContainerFormat target = encoder->GetContainerFormat();
    const int transform = picture.GetTransform();

    // Only pictures our decoders opened have a file to copy metadata from; the fall-backs had none.
    CopiedMetadata metadata;
    if (picture.decoder() && target != ContainerFormat::Bmp && target != ContainerFormat::Gif)
        metadata.Read(picture.path(), picture.decoder()->GetContainerFormat());

    imaging::EncodeOptions options;
    options.quality = std::clamp(quality, 0, 100);
    BitmapSourcePtr pixels;
    switch (target) {
    case ContainerFormat::Jpeg: {
        options.iccProfile = picture.color_context();
        // The stored pixels unturned, the turn carried by the orientation tag. A picture whose
        // orientation we do not take from its file (0) is shown as stored: a tag copied along
        // must say so.
        const int orientation = picture.metadata().orientation;
        metadata.SetOrientation(orientation == 0 ? 1 : orientation, orientation != 0);
        TakeBlocks(metadata, options);
        const bool tagCarriesTurn = transform == 0 || (!options.exif.isEmpty() && options.exif.size() <= imaging::kMaxJpegExifBytes);
        if (tagCarriesTurn) {
            pixels = source;
        } else {
            // No room for the tag: the pixels are turned, and a tag left behind must not turn them again.
            pixels = imaging::TurnedView(source, transform);
            metadata.SetOrientation(1, false);
            TakeBlocks(metadata, options);
        }
        break;
    }
    case ContainerFormat::Png:
    case ContainerFormat::Tiff:
        // The decoded colour values turned as shown, with the profile that describes them. The
        // old orientation tag travels along; the pixels being as shown, it must say so.
        options.iccProfile = picture.color_context();
        pixels = imaging::TurnedView(source, transform);
        metadata.SetOrientation(1, false);
        if (target == ContainerFormat::Png) TakeBlocks(metadata, options);
        break;
    default:
        pixels = UprightSrgb(picture);
        break;
    }
    if (!pixels || !encoder->Encode(*pixels, path, options)) return false;
    // TIFF keeps EXIF in its own directories: the metadata library adds it to the finished file.
    if (target == ContainerFormat::Tiff) return metadata.WriteInto(path);
    return true;
}

}  // namespace decode
