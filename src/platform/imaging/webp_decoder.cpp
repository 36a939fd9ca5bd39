#include "platform/imaging/webp_decoder.h"

#include "platform/imaging/memory_bitmap.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <new>

namespace imaging {
namespace {

struct WebpInfo {
    int width = 0;   // canvas size
    int height = 0;
    bool alpha = false;
    bool animated = false;
    int frames = 1;
    QByteArray iccProfile;
};

// Walks the RIFF chunks (headers only, plus VP8X and ICCP bodies) and asks libwebp for the
// features from the first bytes.
bool ReadWebpInfo(const FileRange& range, WebpInfo& info) {
    std::uint8_t riff[12];
    if (!range.ReadAt(0, 12, riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WEBP", 4) != 0)
        return false;
    const std::uint64_t end = std::min<std::uint64_t>(range.length, std::uint64_t(ReadLE32(riff + 4)) + 8);
    // The features sit in the first bytes, unless large chunks (a big ICC profile, EXIF) come
    // before the bitstream: then read further, never more than the file.
    WebPBitstreamFeatures features;
    std::vector<std::uint8_t> head;
    for (std::uint64_t want = 4096;; want *= 4) {
        const std::uint64_t n = std::min<std::uint64_t>(range.length, want);
        try {
            head.resize(std::size_t(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!range.ReadAt(0, head.size(), head.data())) return false;
        const VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
        if (status == VP8_STATUS_OK) break;
        if (status != VP8_STATUS_NOT_ENOUGH_DATA || n == range.length || n > MaxPixelBytes()) return false;
    }
    info.width = features.width;
    info.height = features.height;
    info.alpha = features.has_alpha != 0;
    info.animated = features.has_animation != 0;
    if (info.width <= 0 || info.height <= 0) return false;
    int frames = 0;
    std::uint64_t pos = 12;
    while (pos + 8 <= end) {
        std::uint8_t chunk[8];
        if (!range.ReadAt(pos, 8, chunk)) break;
        const std::uint64_t size = ReadLE32(chunk + 4);
        if (std::memcmp(chunk, "ICCP", 4) == 0 && size > 0 && size <= end - pos - 8 && size < (1u << 26)) {
            QByteArray icc(int(size), Qt::Uninitialized);
            if (range.ReadAt(pos + 8, std::size_t(size), icc.data())) info.iccProfile = icc;
        } else if (std::memcmp(chunk, "ANMF", 4) == 0) {
            ++frames;
        }
        pos += 8 + size + (size & 1);
    }
    info.frames = info.animated ? frames : 1;
    return info.frames > 0;
}

class WebpFrame final : public BitmapFrame {
public:
    WebpFrame(FileRange range, std::shared_ptr<const WebpInfo> info, int index)
        : m_range(std::move(range)), m_info(std::move(info)), m_index(index) {}
    Size GetSize() const override { return {m_info->width, m_info->height}; }
    PixelFormat GetPixelFormat() const override {
        return m_info->alpha || m_info->animated ? PixelFormat::BGRA32 : PixelFormat::BGR24;
    }
    QByteArray GetColorProfile() const override { return m_info->iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const PixelFormat format = GetPixelFormat();
        Rect r;
        if (!CheckCopyRequest(GetSize(), format, rect, stride, bufferSize, buffer, r)) return false;
        if (!PixelsFit(m_info->width, m_info->height, BitsPerPixel(format))) return false;
        std::vector<std::uint8_t> data;
        if (!m_range.ReadAll(data)) return false;
        if (m_info->animated) return CopyAnimated(data, r, stride, bufferSize, buffer);
        const bool whole = r.x == 0 && r.y == 0 && r.width == m_info->width && r.height == m_info->height;
        const int bpp = BitsPerPixel(format);
        if (whole) return DecodeInto(data, buffer, bufferSize, stride);
        DecodedRows rows;
        if (!rows.Allocate(m_info->width, m_info->height, format)) return false;
        if (!DecodeInto(data, rows.pixels.data(), rows.pixels.size(), rows.stride)) return false;
        return CopyRectFromRows(rows.pixels.data(), rows.stride, GetSize(), bpp, &r, stride, bufferSize, buffer);
    }

private:
    bool DecodeInto(const std::vector<std::uint8_t>& data, std::uint8_t* out, std::size_t size, std::size_t stride) {
        if (stride > std::size_t(INT32_MAX)) return false;
        int w = 0, h = 0;
        if (!WebPGetInfo(data.data(), data.size(), &w, &h) || w != m_info->width || h != m_info->height) return false;
        const std::uint8_t* result =
            GetPixelFormat() == PixelFormat::BGRA32
                ? WebPDecodeBGRAInto(data.data(), data.size(), out, size, int(stride))
                : WebPDecodeBGRInto(data.data(), data.size(), out, size, int(stride));
        return result != nullptr;
    }

    bool CopyAnimated(const std::vector<std::uint8_t>& data, const Rect& r, std::size_t stride,
                      std::size_t bufferSize, std::uint8_t* buffer) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return false;
        options.color_mode = MODE_BGRA;  // straight alpha
        options.use_threads = 0;
        const WebPData webpData{data.data(), data.size()};
        WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webpData, &options);
        if (!decoder) return false;
        WebPAnimInfo anim;
        bool ok = WebPAnimDecoderGetInfo(decoder, &anim) && int(anim.canvas_width) == m_info->width &&
                  int(anim.canvas_height) == m_info->height;
        std::uint8_t* canvas = nullptr;
        for (int i = 0; ok && i <= m_index; ++i) {
            int timestamp = 0;
            ok = WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
        }
        if (ok && canvas)
            ok = CopyRectFromRows(canvas, std::size_t(m_info->width) * 4, GetSize(), 32, &r, stride, bufferSize, buffer);
        WebPAnimDecoderDelete(decoder);
        return ok && canvas;
    }

    FileRange m_range;
    std::shared_ptr<const WebpInfo> m_info;
    int m_index;
};

class WebpDecoder final : public BitmapDecoder {
public:
    WebpDecoder(FileRange range, std::shared_ptr<const WebpInfo> info)
        : m_range(std::move(range)), m_info(std::move(info)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Webp; }
    int GetFrameCount() const override { return m_info->frames; }
    BitmapFramePtr GetFrame(int index) override {
        if (index < 0 || index >= m_info->frames) return nullptr;
        return std::make_shared<WebpFrame>(m_range, m_info, index);
    }

private:
    FileRange m_range;
    std::shared_ptr<const WebpInfo> m_info;
};

}  // namespace

BitmapDecoderPtr OpenWebpDecoder(const FileRange& range) {
    auto info = std::make_shared<WebpInfo>();
    if (!ReadWebpInfo(range, *info)) return nullptr;
    return std::make_shared<WebpDecoder>(range, std::move(info));
}

}  // namespace imaging
