// BMP: 24-bit rows for opaque pictures, 32-bit rows with an alpha mask (version 5 header) for
// pictures with alpha. Rows are stored bottom-up, as every reader expects; each band is written
// at its place from the end of the file, so the picture is never held whole.
#include "platform/imaging/band_reader.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/output_file.h"

#include <cstring>
#include <limits>

namespace imaging {
namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kV5HeaderBytes = 124;
constexpr std::uint32_t kPixelsPerMetre = 3780;  // 96 dpi

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

bool HasAlpha(PixelFormat f) { return f == PixelFormat::BGRA32 || f == PixelFormat::PBGRA32; }

class BmpEncoder final : public BitmapEncoder {
public:
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Bmp; }

    bool Encode(BitmapSource& source, const QString& path, const EncodeOptions&) override {
        const Size size = source.GetSize();
        if (size.width <= 0 || size.height <= 0) return false;
        const bool alpha = HasAlpha(source.GetPixelFormat());
        const PixelFormat format = alpha ? PixelFormat::BGRA32 : PixelFormat::BGR24;
        const std::uint64_t stride = AlignedStride(size.width, alpha ? 32 : 24);
        const std::uint32_t headerBytes = kFileHeaderBytes + (alpha ? kV5HeaderBytes : kInfoHeaderBytes);
        const std::uint64_t imageBytes = stride * std::uint64_t(size.height);
        if (headerBytes + imageBytes > std::numeric_limits<std::uint32_t>::max()) return false;

        OutputFile file;
        if (!file.Open(path)) return false;
        std::uint8_t header[kFileHeaderBytes + kV5HeaderBytes] = {};
        header[0] = 'B';
        header[1] = 'M';
        Put32(header + 2, std::uint32_t(headerBytes + imageBytes));
        Put32(header + 10, headerBytes);
        std::uint8_t* info = header + kFileHeaderBytes;
        Put32(info, alpha ? kV5HeaderBytes : kInfoHeaderBytes);
        Put32(info + 4, std::uint32_t(size.width));
        Put32(info + 8, std::uint32_t(size.height));  // positive: bottom-up
        Put16(info + 12, 1);
        Put16(info + 14, alpha ? 32 : 24);
        Put32(info + 16, alpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
        Put32(info + 20, std::uint32_t(imageBytes));
        Put32(info + 24, kPixelsPerMetre);
        Put32(info + 28, kPixelsPerMetre);
        if (alpha) {
            Put32(info + 40, 0x00FF0000u);  // red, green, blue and alpha masks
            Put32(info + 44, 0x0000FF00u);
            Put32(info + 48, 0x000000FFu);
            Put32(info + 52, 0xFF000000u);
            Put32(info + 56, 0x73524742u);  // 'sRGB': the pixels are sRGB
            Put32(info + 108, 4);           // LCS_GM_IMAGES
        }
        if (!file.WriteAt(0, header, headerBytes)) return false;

        BandReader reader(source, format);
        // The bands' buffers start zeroed and the rows never reach the padding, which stays zero.
        BandPrefetcher bands(reader, reader.SuggestedRows(std::size_t(stride)), std::size_t(stride));
        for (int y = 0; y < size.height;) {
            int rows = 0;
            const std::uint8_t* band = bands.Next(&rows);
            if (!band) return false;
            for (int i = 0; i < rows; ++i) {
                const std::uint64_t fileRow = std::uint64_t(size.height - 1 - (y + i));
                if (!file.WriteAt(headerBytes + fileRow * stride, band + std::size_t(i) * stride,
                                  std::size_t(stride)))
                    return false;
            }
            y += rows;
        }
        return file.Finish();
    }
};

}  // namespace

BitmapEncoderPtr CreateBmpEncoder() { return std::make_unique<BmpEncoder>(); }

}  // namespace imaging
