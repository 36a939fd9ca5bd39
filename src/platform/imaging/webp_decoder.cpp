#include "platform/imaging/webp_decoder.h"

#include "platform/imaging/memory_bitmap.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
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
    std::vector<int> durations;  // milliseconds, one per ANMF chunk of an animation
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
            // Offsets and size (four 24-bit fields), then the 24-bit duration.
            std::uint8_t head[15];
            if (info.animated && size >= sizeof head && range.ReadAt(pos + 8, sizeof head, head))
                info.durations.push_back(head[12] | (head[13] << 8) | (head[14] << 16));
        }
        pos += 8 + size + (size & 1);
    }
    info.frames = info.animated ? frames : 1;
    return info.frames > 0;
}

// Where the pixels go: `width` x `height` (the picture's own size, or the size libwebp scales
// it to), rows `stride` bytes apart.
struct WebpTarget {
    std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    bool scaled = false;
    WEBP_CSP_MODE mode = MODE_BGRA;
    // Only this rectangle of the picture is decoded (unscaled; its size is width x height).
    bool cropped = false;
    int cropX = 0;
    int cropY = 0;
    // Scaled with alpha, colour is filtered premultiplied (still pictures; animation frames
    // keep libwebp's straight filtering).
    bool premultipliedScaling = true;
};

// Back to straight colour, rounded; clear pixels get no colour.
void Unpremultiply(const WebpTarget& t, int rows) {
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* p = t.pixels + std::size_t(y) * t.stride;
        for (int x = 0; x < t.width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = a ? std::uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
        }
    }
}

constexpr std::size_t kFeedChunk = 256 * 1024;
// libwebp decodes a lossless picture into a buffer of its own of 4 bytes a pixel at full size,
// whatever size it scales to; larger lossless pictures are refused.
constexpr std::uint64_t kMaxLosslessPixels = std::uint64_t(1) << 27;

// Decodes one bitstream (a still file, or an animation frame's chunks) as its bytes come, so a
// stream cut short still gives the rows that decoded before the cut. `next` hands out the
// following bytes (0: no more, -1: a read error). Returns the rows decoded, top-down; -1 when
// the stream is unusable or shrank.
template <typename Next>
int DecodeIncrementally(Next&& next, const WebpTarget& target) {
    if (target.stride > std::size_t(INT32_MAX)) return -1;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return -1;
    config.options.use_threads = 1;
    if (target.scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width;
        config.options.scaled_height = target.height;
    }
    if (target.cropped) {
        config.options.use_cropping = 1;
        config.options.crop_left = target.cropX;
        config.options.crop_top = target.cropY;
        config.options.crop_width = target.width;
        config.options.crop_height = target.height;
    }
    // Scaled with alpha, libwebp filters premultiplied colour only when asked for premultiplied
    // output; straight colour would let the hidden colour of clear pixels bleed into the edges.
    const bool premultiplied = target.scaled && target.mode == MODE_BGRA && target.premultipliedScaling;
    config.output.colorspace = premultiplied ? MODE_bgrA : target.mode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = target.pixels;
    config.output.u.RGBA.stride = int(target.stride);
    config.output.u.RGBA.size = target.size;
    WebPIDecoder* idec = WebPIDecode(nullptr, 0, &config);
    if (!idec) return -1;
    std::vector<std::uint8_t> chunk;
    VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
    bool readError = false;
    bool first = true;
    for (;;) {
        const std::uint8_t* bytes = nullptr;
        const std::int64_t n = next(chunk, bytes);
        if (n < 0) readError = true;
        if (n <= 0) break;
        WebPBitstreamFeatures features;
        if (first && WebPGetFeatures(bytes, std::size_t(n), &features) == VP8_STATUS_OK && features.format == 2 &&
            std::uint64_t(features.width) * std::uint64_t(features.height) > kMaxLosslessPixels) {
            status = VP8_STATUS_OUT_OF_MEMORY;
            break;
        }
        first = false;
        status = WebPIAppend(idec, bytes, std::size_t(n));
        if (status != VP8_STATUS_SUSPENDED) break;
    }
    int rows = 0, width = 0, height = 0, stride = 0;
    if (status == VP8_STATUS_OK) {
        rows = target.height;
    } else if (!readError && WebPIDecGetRGB(idec, &rows, &width, &height, &stride) == nullptr) {
        rows = 0;
    }
    WebPIDelete(idec);
    if (readError) return -1;
    rows = std::clamp(rows, 0, target.height);
    if (premultiplied) Unpremultiply(target, rows);
    return rows;
}

// The bytes of a file range, a chunk at a time.
auto FileFeed(const FileRange& range) {
    return [range, pos = std::uint64_t(0)](std::vector<std::uint8_t>& chunk, const std::uint8_t*& bytes) mutable -> std::int64_t {
        if (pos >= range.length) return 0;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kFeedChunk, range.length - pos));
        try {
            chunk.resize(n);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (!range.ReadAt(pos, n, chunk.data())) return -1;  // shrank since it was opened
        pos += n;
        bytes = chunk.data();
        return std::int64_t(n);
    };
}

// Bytes already in memory, in one piece.
auto MemoryFeed(const std::uint8_t* data, std::size_t size) {
    return [data, size, done = false](std::vector<std::uint8_t>&, const std::uint8_t*& bytes) mutable -> std::int64_t {
        if (done) return 0;
        done = true;
        bytes = data;
        return std::int64_t(size);
    };
}

void ClearRows(const WebpTarget& t, int from, int bytesPerPixel) {
    for (int y = std::max(from, 0); y < t.height; ++y)
        std::memset(t.pixels + std::size_t(y) * t.stride, 0, std::size_t(t.width) * std::size_t(bytesPerPixel));
}

// libwebp's animation composer over the file's bytes (which must outlive it), composing straight
// BGRA on the calling thread; nullptr when it cannot start or its canvas is not the one `info`
// describes (the file changed since it was opened).
WebPAnimDecoder* OpenAnimDecoder(const std::vector<std::uint8_t>& data, const WebpInfo& info) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    options.color_mode = MODE_BGRA;  // straight alpha
    options.use_threads = 0;         // threads slow the composer down
    const WebPData webpData{data.data(), data.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webpData, &options);
    if (!decoder) return nullptr;
    WebPAnimInfo anim;
    if (!WebPAnimDecoderGetInfo(decoder, &anim) || int(anim.canvas_width) != info.width ||
        int(anim.canvas_height) != info.height) {
        WebPAnimDecoderDelete(decoder);
        return nullptr;
    }
    return decoder;
}

class WebpFrame final : public BitmapFrame {
public:
    // `size` is the picture's (canvas) size, or a smaller one libwebp scales it to.
    WebpFrame(FileRange range, std::shared_ptr<const WebpInfo> info, int index, Size size)
        : m_range(std::move(range)), m_info(std::move(info)), m_index(index), m_size(size) {}
    Size GetSize() const override { return m_size; }
    PixelFormat GetPixelFormat() const override {
        return m_info->alpha || m_info->animated ? PixelFormat::BGRA32 : PixelFormat::BGR24;
    }
    QByteArray GetColorProfile() const override { return m_info->iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        const PixelFormat format = GetPixelFormat();
        Rect r;
        if (!CheckCopyRequest(GetSize(), format, rect, stride, bufferSize, buffer, r)) return false;
        if (!PixelsFit(m_size.width, m_size.height, BitsPerPixel(format))) return false;
        const bool whole = r.x == 0 && r.y == 0 && r.width == m_size.width && r.height == m_size.height;
        const int bpp = BitsPerPixel(format);
        if (whole) return DecodeInto(buffer, bufferSize, stride);
        if (!m_info->animated && !Scaled() && CopyCropped(r, stride, bufferSize, buffer)) return true;
        DecodedRows rows;
        if (!rows.Allocate(m_size.width, m_size.height, format)) return false;
        if (!DecodeInto(rows.pixels.data(), rows.pixels.size(), rows.stride)) return false;
        return CopyRectFromRows(rows.pixels.data(), rows.stride, GetSize(), bpp, &r, stride, bufferSize, buffer);
    }

    BitmapSourcePtr CreateReduced(int minWidth, int minHeight) override {
        // libwebp scales while it decodes, holding only the rows of the smaller picture: the
        // asked size itself. Later frames of an animation are composed at full size only.
        if (m_info->animated && m_index != 0) return nullptr;
        const Size reduced{std::clamp(minWidth, 1, m_size.width), std::clamp(minHeight, 1, m_size.height)};
        if (reduced == m_size) return nullptr;
        return std::make_shared<WebpFrame>(m_range, m_info, m_index, reduced);
    }

private:
    bool Scaled() const { return !(m_size == Size{m_info->width, m_info->height}); }

    // A rectangle of a still picture at its own size, decoded through libwebp's cropping, which
    // never converts or holds the rows outside it. The crop reaches 2 pixels (one chroma sample)
    // beyond the rectangle on every side and starts on even coordinates, so chroma upsampling at
    // the crop's edges never touches the pixels handed out: they are those of the whole decode.
    // False when the stream does not deliver every row of the crop (a damaged or cut file):
    // the caller then decodes the whole picture as before.
    bool CopyCropped(const Rect& r, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
        constexpr int kMargin = 2;
        const int x0 = std::max(0, r.x - kMargin) & ~1, y0 = std::max(0, r.y - kMargin) & ~1;
        const int x1 = std::min(m_size.width, r.x + r.width + kMargin);
        const int y1 = std::min(m_size.height, r.y + r.height + kMargin);
        const PixelFormat format = GetPixelFormat();
        const bool bgra = format == PixelFormat::BGRA32;
        DecodedRows rows;
        if (!rows.Allocate(x1 - x0, y1 - y0, format)) return false;
        WebpTarget target{rows.pixels.data(), rows.stride, rows.pixels.size(), x1 - x0, y1 - y0, false,
                          bgra ? MODE_BGRA : MODE_BGR, true, x0, y0};
        if (DecodeIncrementally(FileFeed(m_range), target) != target.height) return false;
        const Rect inner{r.x - x0, r.y - y0, r.width, r.height};
        return CopyRectFromRows(rows.pixels.data(), rows.stride, Size{target.width, target.height}, BitsPerPixel(format),
                                &inner, stride, bufferSize, buffer);
    }

    bool DecodeInto(std::uint8_t* out, std::size_t size, std::size_t stride) {
        const bool bgra = GetPixelFormat() == PixelFormat::BGRA32;
        WebpTarget target{out, stride, size, m_size.width, m_size.height, Scaled(), bgra ? MODE_BGRA : MODE_BGR};
        if (m_info->animated) {
            if (m_index == 0) return DecodeFirstFrame(target);
            std::vector<std::uint8_t> data;
            if (!m_range.ReadAll(data)) return false;
            return CopyAnimated(data, out, size, stride);
        }
        // Rows the stream did not deliver are left blank; a stream that gave none is no picture.
        const int rows = DecodeIncrementally(FileFeed(m_range), target);
        if (rows <= 0) return false;
        ClearRows(target, rows, bgra ? 4 : 3);
        return true;
    }

    // An animation's first frame on its transparent canvas: the frame's own rectangle, nothing
    // blended under it. Composed here, at the canvas size or scaled, so that a huge canvas costs
    // no more than the rows asked for.
    bool DecodeFirstFrame(const WebpTarget& target) {
        std::vector<std::uint8_t> data;
        if (!m_range.ReadAll(data)) return false;
        const WebPData webpData{data.data(), data.size()};
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        WebPDemuxer* demux = WebPDemuxPartial(&webpData, &state);
        if (!demux) return false;
        WebPIterator iter;
        bool ok = WebPDemuxGetFrame(demux, 1, &iter) != 0;
        if (ok) {
            const int canvasW = m_info->width, canvasH = m_info->height;
            // The frame's rectangle on the (possibly scaled) canvas; edges scale alike so
            // neighbouring frames would meet.
            auto scaleX = [&](std::int64_t v) { return int((v * target.width + canvasW / 2) / canvasW); };
            auto scaleY = [&](std::int64_t v) { return int((v * target.height + canvasH / 2) / canvasH); };
            const int x0 = scaleX(iter.x_offset), x1 = scaleX(std::int64_t(iter.x_offset) + iter.width);
            const int y0 = scaleY(iter.y_offset), y1 = scaleY(std::int64_t(iter.y_offset) + iter.height);
            ClearRows(target, 0, 4);
            ok = iter.x_offset + iter.width <= canvasW && iter.y_offset + iter.height <= canvasH;
            if (ok && x1 > x0 && y1 > y0) {
                WebpTarget part = target;
                part.pixels = target.pixels + std::size_t(y0) * target.stride + std::size_t(x0) * 4;
                part.size = target.size - (std::size_t(y0) * target.stride + std::size_t(x0) * 4);
                part.width = x1 - x0;
                part.height = y1 - y0;
                part.scaled = target.scaled;
                part.premultipliedScaling = false;
                ok = DecodeIncrementally(MemoryFeed(iter.fragment.bytes, iter.fragment.size), part) > 0;
            }
            WebPDemuxReleaseIterator(&iter);
        }
        WebPDemuxDelete(demux);
        return ok;
    }

    bool CopyAnimated(const std::vector<std::uint8_t>& data, std::uint8_t* buffer, std::size_t bufferSize,
                      std::size_t stride) {
        WebPAnimDecoder* decoder = OpenAnimDecoder(data, *m_info);
        if (!decoder) return false;
        bool ok = true;
        std::uint8_t* canvas = nullptr;
        for (int i = 0; ok && i <= m_index; ++i) {
            int timestamp = 0;
            ok = WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
        }
        if (ok && canvas)
            ok = CopyRectFromRows(canvas, std::size_t(m_info->width) * 4, GetSize(), 32, nullptr, stride, bufferSize,
                                  buffer);
        WebPAnimDecoderDelete(decoder);
        return ok && canvas;
    }

    FileRange m_range;
    std::shared_ptr<const WebpInfo> m_info;
    int m_index;
    Size m_size;
};

class WebpDecoder final : public BitmapDecoder {
public:
    WebpDecoder(FileRange range, std::shared_ptr<const WebpInfo> info)
        : m_range(std::move(range)), m_info(std::move(info)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Webp; }
    int GetFrameCount() const override { return m_info->frames; }
    BitmapFramePtr GetFrame(int index) override {
        if (index < 0 || index >= m_info->frames) return nullptr;
        return std::make_shared<WebpFrame>(m_range, m_info, index, Size{m_info->width, m_info->height});
    }

private:
    FileRange m_range;
    std::shared_ptr<const WebpInfo> m_info;
};

class WebpAnimation final : public AnimatedFrameSource {
public:
    WebpAnimation(FileRange range, std::shared_ptr<const WebpInfo> info)
        : m_range(std::move(range)), m_info(std::move(info)) {}
    Size GetCanvasSize() const override { return {m_info->width, m_info->height}; }
    int GetFrameCount() const override { return m_info->frames; }
    std::vector<int> GetStoredDelays() const override { return m_info->durations; }

    bool DecodeComposedFrames(const std::function<bool(int, const ComposedFrame&)>& sink) override {
        // libwebp keeps two canvases of 4 bytes a pixel while it composes.
        if (!PixelsFit(m_info->width, m_info->height, 32)) return false;
        std::vector<std::uint8_t> data;
        if (!m_range.ReadAll(data)) return false;
        WebPAnimDecoder* decoder = OpenAnimDecoder(data, *m_info);
        if (!decoder) return false;
        bool ok = true;
        const ComposedFrame frame{nullptr, std::size_t(m_info->width) * 4, GetCanvasSize()};
        for (int index = 0; ok && WebPAnimDecoderHasMoreFrames(decoder); ++index) {
            std::uint8_t* canvas = nullptr;
            int timestamp = 0;
            ok = WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) && canvas;
            if (!ok) break;
            ComposedFrame composed = frame;
            composed.pixels = canvas;
            if (!sink(index, composed)) break;
        }
        WebPAnimDecoderDelete(decoder);
        return ok;
    }

private:
    FileRange m_range;
    std::shared_ptr<const WebpInfo> m_info;
};

}  // namespace

AnimatedFrameSourcePtr OpenWebpAnimation(const FileRange& range) {
    auto info = std::make_shared<WebpInfo>();
    if (!ReadWebpInfo(range, *info) || !info->animated || info->frames < 2) return nullptr;
    return std::make_shared<WebpAnimation>(range, std::move(info));
}

BitmapDecoderPtr OpenWebpDecoder(const FileRange& range) {
    auto info = std::make_shared<WebpInfo>();
    if (!ReadWebpInfo(range, *info)) return nullptr;
    return std::make_shared<WebpDecoder>(range, std::move(info));
}

}  // namespace imaging
