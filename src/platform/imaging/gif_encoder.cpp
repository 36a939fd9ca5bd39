// GIF through giflib, the palette chosen by libimagequant (with dithering), so a photo keeps
// its look in 256 colours. Alpha becomes GIF's one transparent colour: pixels less than half
// opaque are transparent, the others opaque. The quantiser needs the whole picture: it is held
// once, in RGBA, and the palette indices once more at a byte a pixel.
#include "platform/imaging/band_reader.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/output_file.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace imaging {
namespace {

constexpr int kMaxGifSide = 65535;

int WriteGif(GifFileType* gif, const GifByteType* data, int length) {
    auto* file = static_cast<OutputFile*>(gif->UserData);
    return file->Write(data, std::size_t(length)) ? length : 0;
}

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// The whole picture as straight RGBA, with alpha made all or nothing. False, and `rgba` left
// empty, when the pixels cannot be produced or held.
bool ReadRgba(BitmapSource& source, std::vector<std::uint8_t>& rgba, bool* anyTransparent) {
    const Size size = source.GetSize();
    const std::size_t stride = std::size_t(size.width) * 4;
    try {
        rgba.resize(stride * std::size_t(size.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    BandReader reader(source, PixelFormat::BGRA32);
    const int bandRows = reader.SuggestedRows(stride);
    bool transparent = false;
    for (int y = 0; y < size.height;) {
        const int rows = std::min(bandRows, size.height - y);
        std::uint8_t* band = rgba.data() + std::size_t(y) * stride;
        if (!reader.Read(rows, band, stride)) return false;
        for (std::size_t i = 0; i < std::size_t(rows) * std::size_t(size.width); ++i) {
            std::uint8_t* p = band + i * 4;
            std::swap(p[0], p[2]);
            if (p[3] < 128) {
                p[0] = p[1] = p[2] = p[3] = 0;  // one transparent colour, whatever it covered
                transparent = true;
            } else {
                p[3] = 255;
            }
        }
        y += rows;
    }
    *anyTransparent = transparent;
    return true;
}

class GifEncoder final : public BitmapEncoder {
public:
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Gif; }

    bool Encode(BitmapSource& source, const QString& path, const EncodeOptions&) override {
        const Size size = source.GetSize();
        if (size.width <= 0 || size.height <= 0 || size.width > kMaxGifSide || size.height > kMaxGifSide) return false;
        std::vector<std::uint8_t> rgba;
        bool transparent = false;
        if (!ReadRgba(source, rgba, &transparent)) return false;

        std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
        if (!attr) return false;
        liq_set_max_colors(attr.get(), 256);
        std::unique_ptr<liq_image, LiqDeleter> image(
            liq_image_create_rgba(attr.get(), rgba.data(), size.width, size.height, 0));
        if (!image) return false;
        liq_result* quantized = nullptr;
        if (liq_image_quantize(image.get(), attr.get(), &quantized) != LIQ_OK || !quantized) return false;
        std::unique_ptr<liq_result, LiqDeleter> result(quantized);
        liq_set_dithering_level(result.get(), 1.0f);

        std::vector<std::uint8_t> indices;
        try {
            indices.resize(std::size_t(size.width) * std::size_t(size.height));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK) return false;
        image.reset();
        std::vector<std::uint8_t>().swap(rgba);  // the indices are all that is written from here on

        const liq_palette* palette = liq_get_palette(result.get());
        if (!palette || palette->count == 0 || palette->count > 256) return false;
        // Every entry the quantiser left (nearly) transparent stands for the one transparent colour.
        int transparentIndex = -1;
        std::uint8_t remap[256];
        for (unsigned i = 0; i < palette->count; ++i) {
            remap[i] = std::uint8_t(i);
            if (transparent && palette->entries[i].a < 128) {
                if (transparentIndex < 0) transparentIndex = int(i);
                remap[i] = std::uint8_t(transparentIndex);
            }
        }
        if (transparentIndex >= 0)
            for (std::uint8_t& index : indices) index = remap[index];

        int mapSize = 2;
        while (mapSize < int(palette->count)) mapSize *= 2;
        ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
        if (!map) return false;
        for (unsigned i = 0; i < palette->count; ++i)
            map->Colors[i] = GifColorType{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};

        OutputFile file;
        if (!file.Open(path)) {
            GifFreeMapObject(map);
            return false;
        }
        int error = 0;
        std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&file, WriteGif, &error));
        if (!gif) {
            GifFreeMapObject(map);
            return false;
        }
        EGifSetGifVersion(gif.get(), true);
        bool ok = EGifPutScreenDesc(gif.get(), size.width, size.height, 8, 0, map) == GIF_OK;
        GifFreeMapObject(map);  // giflib keeps a copy of its own
        if (ok && transparentIndex >= 0) {
            const GifByteType control[4] = {0x01, 0, 0, GifByteType(transparentIndex)};  // transparent colour, no delay
            ok = EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
        }
        ok = ok && EGifPutImageDesc(gif.get(), 0, 0, size.width, size.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < size.height; ++y)
            ok = EGifPutLine(gif.get(), indices.data() + std::size_t(y) * std::size_t(size.width), size.width) == GIF_OK;
        GifFileType* raw = gif.release();
        ok = EGifCloseFile(raw, &error) == GIF_OK && ok;  // writes the trailer
        return ok && file.Finish();
    }
};

}  // namespace

BitmapEncoderPtr CreateGifEncoder() { return std::make_unique<GifEncoder>(); }

}  // namespace imaging
