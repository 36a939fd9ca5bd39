/*
 * Picks the encoder for a container format; a format without a case here gives nullptr, so the
 * caller must test the result before using it.
 */
#include "platform/imaging/bitmap_encoder.h"

namespace imaging {

BitmapEncoderPtr CreateEncoder(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Bmp: return CreateBmpEncoder();
    case ContainerFormat::Jpeg: return CreateJpegEncoder();
    case ContainerFormat::Gif: return CreateGifEncoder();
    case ContainerFormat::Tiff: return CreateTiffEncoder();
    case ContainerFormat::Png: return CreatePngEncoder();
    default: return nullptr;
    }
}

}  // namespace imaging
