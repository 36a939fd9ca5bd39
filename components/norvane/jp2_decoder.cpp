// JPEG 2000 through OpenJPEG: JP2 files and bare codestreams (j2k, j2c). Grey, grey and alpha,
// RGB and RGBA; YCC (sYCC) is turned into RGB; components of lower resolution are spread over
// the full grid; any precision is scaled to eight bits. A picture larger than its data can hold,
// or than the pixel limit, is decoded at a lower resolution level of its wavelet.
#include "decoders.h"

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <thread>

namespace norvane {

namespace {

void Quiet(const char*, void*) {}

// One component's sample at picture pixel (x, y), scaled to 0-255.
struct ComponentReader {
    const opj_image_comp_t* comp;
    int shift;  // to eight bits
    int offset; // makes signed samples non-negative
    int Sample(int x, int y) const {
        const int cx = std::min<int>(int(x / comp->dx), int(comp->w) - 1);
        const int cy = std::min<int>(int(y / comp->dy), int(comp->h) - 1);
        const std::int64_t v = std::int64_t(comp->data[std::size_t(cy) * comp->w + cx]) + offset;
        // Fewer than eight bits are stretched over the whole range (1 bit: 0 and 255).
        const std::int64_t scaled = shift >= 0 ? v >> shift : v * 255 / ((std::int64_t(1) << comp->prec) - 1);
        return int(std::clamp<std::int64_t>(scaled, 0, 255));
    }
};

std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

// A side of the picture at resolution level `reduction` (halved that many times, rounded up).
std::int64_t Reduced(std::int64_t at, int reduction) { return (at + (std::int64_t(1) << reduction) - 1) >> reduction; }

struct Grid {
    std::int64_t x0, y0, x1, y1;
    std::int64_t Width(int reduction) const { return Reduced(x1, reduction) - Reduced(x0, reduction); }
    std::int64_t Height(int reduction) const { return Reduced(y1, reduction) - Reduced(y0, reduction); }
};

// Any picture this small is decoded whole, whatever its data.
constexpr std::int64_t kAlwaysWhole = std::int64_t(4) << 20;
// The most pixels one coded byte stands for in a real picture is a few hundred (0.01 bits a
// pixel: a photo coded a hundred times below its usual rate, a nearly white scanned page). A
// codestream claiming far more, such as a hundred bytes for 20 000 x 20 000, holds no detail at
// full size, but OpenJPEG would still allocate and transform every sample of it.
constexpr std::int64_t kMostPixelsPerByte = 4096;

// The fewest halvings that bring the picture within the pixel limit (OpenJPEG's 32-bit samples
// and our copy) and within what `dataBytes` can describe; -1 when none up to `levels` does.
int ReductionFor(const Grid& grid, int channels, std::uint64_t dataBytes, int levels) {
    const std::int64_t plausible = std::int64_t(std::min<std::uint64_t>(dataBytes, std::uint64_t(1) << 40)) * kMostPixelsPerByte;
    for (int r = 0; r <= levels; ++r) {
        const std::int64_t w = grid.Width(r), h = grid.Height(r);
        if (w <= 0 || h <= 0) return -1;
        if (FitsPixelLimit(w, h, 4 * channels + 4) && (w * h <= kAlwaysWhole || w * h <= plausible)) return r;
    }
    return -1;
}

// The number of wavelet decompositions every component has (OpenJPEG can drop up to that many
// resolution levels).
int DecompositionLevels(opj_codec_t* codec, int components) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info) return 0;
    int levels = INT32_MAX;
    if (info->m_default_tile_info.tccp_info && int(info->nbcomps) >= components)
        for (int c = 0; c < components; ++c)
            levels = std::min(levels, int(info->m_default_tile_info.tccp_info[c].numresolutions) - 1);
    opj_destroy_cstr_info(&info);
    return levels == INT32_MAX ? 0 : std::max(levels, 0);
}

}  // namespace

MemoryBitmapPtr DecodeJpeg2000(const std::string& path, std::string_view head) {
    const bool codestream = head.size() >= 2 && std::uint8_t(head[0]) == 0xFF && std::uint8_t(head[1]) == 0x4F;
    std::unique_ptr<opj_codec_t, FreedBy<opj_destroy_codec>> codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    std::unique_ptr<opj_stream_t, FreedBy<opj_stream_destroy>> stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    if (!codec || !stream) return nullptr;
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return nullptr;
    opj_codec_set_threads(codec.get(), int(std::max(1u, std::thread::hardware_concurrency())));

    opj_image_t* rawImage = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &rawImage) || !rawImage) return nullptr;
    std::unique_ptr<opj_image_t, FreedBy<opj_image_destroy>> image(rawImage);
    const Grid grid{image->x0, image->y0, image->x1, image->y1};
    const int channels = int(std::min<OPJ_UINT32>(image->numcomps, 4));
    if (channels == 0) return nullptr;
    // Chosen on the claimed size, before OpenJPEG allocates anything of it.
    std::error_code error;
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (error) return nullptr;
    const int reduction = ReductionFor(grid, channels, fileBytes, DecompositionLevels(codec.get(), int(image->numcomps)));
    if (reduction < 0) return nullptr;
    if (reduction > 0 && !opj_set_decoded_resolution_factor(codec.get(), OPJ_UINT32(reduction))) return nullptr;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return nullptr;
    const std::int64_t width = grid.Width(reduction), height = grid.Height(reduction);

    ComponentReader readers[4];
    for (int c = 0; c < channels; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 || comp.prec == 0 ||
            comp.prec > 31)
            return nullptr;
        readers[c] = {&comp, int(comp.prec) - 8, comp.sgnd ? 1 << (comp.prec - 1) : 0};
    }
    MemoryBitmapPtr picture = NewPicture(width, height);
    if (!picture) return nullptr;
    const bool grey = channels < 3;
    const bool hasAlpha = channels == 2 || channels == 4;
    const bool ycc = !grey && (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC);
    for (int y = 0; y < int(height); ++y) {
        std::uint8_t* out = picture->Data() + std::size_t(y) * picture->Stride();
        for (int x = 0; x < int(width); ++x, out += 4) {
            int r, g, b;
            if (grey) {
                r = g = b = readers[0].Sample(x, y);
            } else {
                r = readers[0].Sample(x, y);
                g = readers[1].Sample(x, y);
                b = readers[2].Sample(x, y);
                if (ycc) {
                    const double Y = r, cb = g - 128.0, cr = b - 128.0;
                    r = Clamp8(Y + 1.402 * cr);
                    g = Clamp8(Y - 0.344136 * cb - 0.714136 * cr);
                    b = Clamp8(Y + 1.772 * cb);
                }
            }
            out[0] = std::uint8_t(b);
            out[1] = std::uint8_t(g);
            out[2] = std::uint8_t(r);
            out[3] = hasAlpha ? std::uint8_t(readers[channels - 1].Sample(x, y)) : 255;
        }
    }
    if (image->icc_profile_buf && image->icc_profile_len > 0 && !grey)
        ConvertToSrgb(*picture, QByteArray(reinterpret_cast<const char*>(image->icc_profile_buf),
                                           qsizetype(image->icc_profile_len)));
    return picture;
}

}  // namespace norvane
