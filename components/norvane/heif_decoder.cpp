// HEIC, HEIF and AVIF through libheif (HEVC and AV1 come with Debian's libheif). libheif turns
// the picture by the container's rotation and mirroring while decoding; the colour profile, or
// the colour description that stands in for one, is converted to sRGB here. Pictures coded with
// an HDR transfer (PQ, HLG) are decoded at their full depth and tone mapped.
#include "decoders.h"

#include "color_description.h"
#include "hdr_signal.h"
#include "tone_map.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <optional>

namespace norvane {

namespace {

struct ColorDescription {
    Primaries primaries;
    int transfer;
};

// The colour description of an nclx box; none when the picture has an ICC profile or nothing.
std::optional<ColorDescription> DescriptionOf(heif_image_handle* handle) {
    if (heif_image_handle_get_color_profile_type(handle) != heif_color_profile_type_nclx) return std::nullopt;
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) return std::nullopt;
    const ColorDescription d{{nclx->color_primary_red_x, nclx->color_primary_red_y, nclx->color_primary_green_x,
                              nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
                              nclx->color_primary_white_x, nclx->color_primary_white_y},
                             int(nclx->transfer_characteristics)};
    heif_nclx_color_profile_free(nclx);
    return d;
}

QByteArray ProfileOf(heif_image_handle* handle) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
            if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
                return {};
            return icc;
        }
        case heif_color_profile_type_nclx: {
            const auto d = DescriptionOf(handle);
            return d ? ProfileOfColorDescription(d->primaries, d->transfer) : QByteArray();
        }
        default: return {};
    }
}

// A picture with an HDR transfer: its samples at full depth (16-bit little-endian RGBA above
// eight bits), through the transfer to linear light, the primaries to sRGB's, tone mapped.
MemoryBitmapPtr DecodeHdr(heif_image_handle* handle, const heif_decoding_options* options, const ColorDescription& d) {
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA, options)
            .code != heif_error_Ok)
        return nullptr;
    std::unique_ptr<heif_image, FreedBy<heif_image_release>> image(rawImage);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    const int bytes = deep ? 2 : 1;
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!rows || w <= 0 || h <= 0 || bits < 1 || bits > 16 || stride < w * 4 * bytes) return nullptr;
    const float top = float((1 << bits) - 1);
    const bool premultiplied = heif_image_is_premultiplied_alpha(image.get());
    const Matrix3 m = LinearToSrgbMatrix(d.primaries);
    return ToneMapped(w, h, [&](int x, int y, float* rgba) {
        const std::uint8_t* p = rows + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4 * std::size_t(bytes);
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = float(deep ? p[2 * i] | p[2 * i + 1] << 8 : p[i]) / top;
        if (premultiplied && v[3] > 0)
            for (int i = 0; i < 3; ++i) v[i] /= v[3];
        HdrSignalToLinearSrgb(d.transfer, m, v, rgba);
        rgba[3] = v[3];
    });
}

}  // namespace

MemoryBitmapPtr DecodeHeif(const std::string& path) {
    std::unique_ptr<heif_context, FreedBy<heif_context_free>> context(heif_context_alloc());
    if (!context) return nullptr;
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok) return nullptr;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return nullptr;
    std::unique_ptr<heif_image_handle, FreedBy<heif_image_handle_release>> handle(rawHandle);
    // The size the file claims (after its rotation), refused before libheif allocates planes of
    // it: the decoded planes and the interleaved copy take about eight bytes a pixel.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (!FitsPixelLimit(width, height, 8)) return nullptr;

    std::unique_ptr<heif_decoding_options, FreedBy<heif_decoding_options_free>> options(heif_decoding_options_alloc());
    if (!options) return nullptr;
    options->ignore_transformations = 0;
    if (const auto d = DescriptionOf(handle.get()); d && IsHdrTransfer(d->transfer)) {
        // 16-bit planes, the interleaved copy and the linear light the tone mapping reads twice.
        if (!FitsPixelLimit(width, height, 16)) return nullptr;
        return DecodeHdr(handle.get(), options.get(), *d);
    }
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            .code != heif_error_Ok)
        return nullptr;
    std::unique_ptr<heif_image, FreedBy<heif_image_release>> image(rawImage);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!rows || w <= 0 || h <= 0 || stride < w * 4) return nullptr;
    MemoryBitmapPtr picture = NewPicture(w, h);
    if (!picture) return nullptr;
    for (int y = 0; y < h; ++y)
        std::memcpy(picture->Data() + std::size_t(y) * picture->Stride(), rows + std::size_t(y) * stride,
                    std::size_t(w) * 4);
    const bool premultiplied = heif_image_is_premultiplied_alpha(image.get());
    image.reset();
    SwapRedBlue(*picture);
    if (premultiplied) Unpremultiply(*picture);
    ConvertToSrgb(*picture, ProfileOf(handle.get()));
    return picture;
}

}  // namespace norvane
