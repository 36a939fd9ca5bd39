// Camera raw through LibRaw. Most cameras embed a JPEG preview of (nearly) the sensor's full
// size: decoding it is a fraction of the time of a development and shows what the camera
// showed. Without one, LibRaw develops the raw data (camera white balance, sRGB).
#include "decoders.h"

#include "platform/imaging/bitmap_source.h"
#include "preview_color.h"

#include <libraw/libraw.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace norvane {

namespace {

// A preview at least this share of the developed size on both sides counts as full size.
constexpr double kFullSizeShare = 0.85;

// LibRaw's flip (dcraw's bits: 1 mirror columns, 2 mirror rows, 4 exchange the axes) as the
// EXIF orientation value that shows the picture upright.
int OrientationOfFlip(int flip) {
    static constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

MemoryBitmapPtr DecodeJpeg(const unsigned char* data, unsigned long length) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    MemoryBitmapPtr picture;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data, length, &width, &height, &subsampling, &colorspace) == 0) {
        picture = NewPicture(width, height);
        if (picture && tjDecompress2(tj, data, length, picture->Data(), width, int(picture->Stride()), height,
                                     TJPF_BGRA, TJFLAG_ACCURATEDCT) != 0 &&
            tjGetErrorCode(tj) == TJERR_FATAL)
            picture.reset();
    }
    tjDestroy(tj);
    return picture;
}

// What the raw file's own tags say of its preview's colours: a DNG's PreviewColorSpace, else
// the colour space of the file's EXIF.
PreviewSpace RawFilePreviewSpace(const LibRaw& raw) {
    switch (raw.imgdata.color.dng_levels.preview_colorspace) {
        case 2: return PreviewSpace::Srgb;
        case 3: return PreviewSpace::AdobeRgb;
        case 4: return PreviewSpace::ProPhotoRgb;
        default: break;
    }
    return raw.imgdata.color.ExifColorSpace == LIBRAW_COLORSPACE_AdobeRGB ? PreviewSpace::AdobeRgb : PreviewSpace::Unknown;
}

// The embedded preview, upright and in sRGB, when it covers (nearly) the whole sensor area.
MemoryBitmapPtr FullSizePreview(LibRaw& raw) {
    if (raw.unpack_thumb() != LIBRAW_SUCCESS) return nullptr;
    const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
    if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG || !thumb.thumb || thumb.tlength == 0) return nullptr;
    const auto* jpeg = reinterpret_cast<const unsigned char*>(thumb.thumb);
    MemoryBitmapPtr preview = DecodeJpeg(jpeg, thumb.tlength);
    if (!preview) return nullptr;
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const imaging::Size p = preview->GetSize();
    auto covers = [&](int w, int h) { return p.width >= kFullSizeShare * w && p.height >= kFullSizeShare * h; };
    int orientation = 0;
    if (covers(sizes.width, sizes.height))
        orientation = OrientationOfFlip(sizes.flip);
    else if ((sizes.flip & 4) && covers(sizes.height, sizes.width))
        orientation = 1;  // sides exchanged against the sensor's: stored upright already
    else
        return nullptr;
    ConvertToSrgb(*preview, PreviewProfile(jpeg, thumb.tlength, RawFilePreviewSpace(raw)));
    return Upright(std::move(preview), orientation);
}

MemoryBitmapPtr Develop(LibRaw& raw) {
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    // The development holds four 16-bit channels per pixel, the raw data one or more.
    if (!FitsPixelLimit(sizes.raw_width, sizes.raw_height, 8) || !FitsPixelLimit(sizes.width, sizes.height, 8))
        return nullptr;
    if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS) return nullptr;
    int error = 0;
    libraw_processed_image_t* developed = raw.dcraw_make_mem_image(&error);
    if (!developed) return nullptr;
    MemoryBitmapPtr picture;
    if (developed->type == LIBRAW_IMAGE_BITMAP && developed->bits == 8 &&
        (developed->colors == 3 || developed->colors == 1) &&
        std::uint64_t(developed->width) * developed->height * developed->colors <= developed->data_size)
        picture = NewPicture(developed->width, developed->height);
    if (picture) {
        const int colors = developed->colors;
        for (int y = 0; y < developed->height; ++y) {
            const std::uint8_t* in = developed->data + std::size_t(y) * developed->width * colors;
            std::uint8_t* out = picture->Data() + std::size_t(y) * picture->Stride();
            for (int x = 0; x < developed->width; ++x, in += colors, out += 4) {
                out[0] = in[colors - 1];
                out[1] = in[colors / 2];
                out[2] = in[0];
                out[3] = 255;
            }
        }
    }
    LibRaw::dcraw_clear_mem(developed);
    // dcraw_make_mem_image has turned the picture by the file's orientation already.
    return picture;
}

// LibRaw prints damage to stderr unless told otherwise; a damaged file is simply not shown.
void Quiet(void*, const char*, const int) {}

}  // namespace

MemoryBitmapPtr DecodeCameraRaw(const std::string& path) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_dataerror_handler(Quiet, nullptr);
    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1;  // sRGB
    params.output_bps = 8;
    // LibRaw's own cap on what it allocates, kept within the viewer's limit.
    params.max_raw_memory_mb = unsigned(std::min<std::uint64_t>(imaging::MaxPixelBytes() >> 20, 2048));
    auto open = [&] {
        return raw->open_file(path.c_str()) == LIBRAW_SUCCESS && raw->imgdata.sizes.width > 0 &&
               raw->imgdata.sizes.height > 0;
    };
    if (!open()) return nullptr;
    if (MemoryBitmapPtr preview = FullSizePreview(*raw)) return preview;
    // A damaged preview leaves LibRaw emptied: the raw data is read from a fresh start.
    raw->recycle();
    if (!open()) return nullptr;
    return Develop(*raw);
}

}  // namespace norvane
