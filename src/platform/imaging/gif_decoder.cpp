#include "platform/imaging/gif_decoder.h"

#include "platform/imaging/gif_first_frame_rows.h"
#include "platform/imaging/gif_pass.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace imaging {
namespace {

// Filled by ScanGif and not changed once a decoder owns it. Frame rectangles are in screen
// coordinates, so drawing has to subtract the canvas origin.
struct GifLayout {
    Size screen;
    Rect canvas;  // the part of the screen the frames are composed on
    std::vector<GifFrameInfo> frames;
};

// The most pixels a composed canvas may have (8192 x 8192), whatever the screen claims.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t(1) << 26;

// Widened before multiplying, because 65535 x 65535 does not fit in a 32-bit int.
std::int64_t Area(const Rect& r) { return std::int64_t(r.width) * r.height; }

Rect Intersect(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch have x1 == x0 or y1 == y0 and count as not overlapping.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Union(const Rect& a, const Rect& b) {
    // Without this, an empty start at (0, 0) would stretch the result to the screen's corner.
    if (Area(a) == 0) return b;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The canvas is the whole screen when that is within the pixel limit. A larger screen is cut
// to what the frames cover, taken in order for as long as their bounds stay within the limit:
// a tiny frame in a giant screen, or a frame placed far from the others, cannot force a giant
// canvas (such a frame is clipped away). False when even the first frame passes the limit.
bool ChooseCanvas(GifLayout& layout) {
    const Rect screen{0, 0, layout.screen.width, layout.screen.height};
    if (Area(screen) <= kMaxCanvasPixels) {
        layout.canvas = screen;
        return true;
    }
    Rect covered;
    for (const GifFrameInfo& frame : layout.frames) {
        const Rect part = Intersect(frame.rect, screen);
        if (Area(part) == 0) continue;
        const Rect grown = Union(covered, part);
        // Take a first frame of 100 x 100 at the corner and a second at (60000, 60000): the union
        // would be over 3.6 billion pixels, so the second is passed over and the canvas stays 100
        // x 100. If nothing is covered yet, this frame is too large by itself.
        if (Area(grown) > kMaxCanvasPixels) {
            if (Area(covered) == 0) return false;
            continue;
        }
        covered = grown;
    }
    if (Area(covered) == 0) return false;
    layout.canvas = covered;
    return true;
}

// Sub-blocks are a length byte followed by that many data bytes, and a zero length ends the chain.
// Each turn consumes at least one byte or fails, so the loop ends on any input.
bool SkipSubBlocks(StreamReader& reader) {
    for (;;) {
        std::uint8_t n = 0;
        if (!reader.Read(&n, 1)) return false;
        if (n == 0) return true;
        if (!reader.Skip(n)) return false;
    }
}

// Walks the blocks to find every frame's rectangle, delay and disposal. A file cut short keeps
// the frames whose descriptors were read.
bool ScanGif(const FileRange& range, GifLayout& layout) {
    StreamReader reader(range);
    std::uint8_t head[13];
    if (!reader.Read(head, 13)) return false;
    if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0) return false;
    layout.screen = {ReadLE16(head + 6), ReadLE16(head + 8)};
    // The colour table holds 3 bytes for each of 2^(n+1) colours; n = 7 gives 3 << 8 = 768 bytes.
    // The result can be ignored because a failed skip leaves the reader at the end, where the next
    // read stops the loop.
    if (head[10] & 0x80) reader.Skip(3u << ((head[10] & 7) + 1));
    // Control data applies to the next image only, so it waits here and is reset once a frame has
    // taken it.
    GifFrameInfo pending;
    for (;;) {
        std::uint8_t type = 0;
        if (!reader.Read(&type, 1) || type == 0x3B) break;
        if (type == 0x21) {
            std::uint8_t label = 0;
            if (!reader.Read(&label, 1)) break;
            if (label == 0xF9) {
                std::uint8_t gce[5];
                if (!reader.Read(gce, 5)) break;
                if (gce[0] >= 4) {
                    // A flag byte of 0x09 gives disposal 2 and marks the transparent index as
                    // present. Without that mark the index is -1, which no pixel value equals.
                    pending.disposal = (gce[1] >> 2) & 7;
                    pending.delayCentiseconds = ReadLE16(gce + 2);
                    pending.transparentIndex = (gce[1] & 1) ? gce[4] : -1;
                }
                if (!reader.Skip(gce[0] >= 4 ? gce[0] - 4 : 0)) break;  // rest of an oversized block
                if (gce[0] != 4) {
                    if (!SkipSubBlocks(reader)) break;
                } else {
                    std::uint8_t terminator = 0;
                    if (!reader.Read(&terminator, 1)) break;
                    // A nonzero byte here is the length of a further sub-block and has already
                    // been consumed, so that block is skipped by hand before the rest of the
                    // chain.
                    if (terminator != 0 && (!reader.Skip(terminator) || !SkipSubBlocks(reader))) break;
                }
            } else if (!SkipSubBlocks(reader)) {
                break;
            }
        } else if (type == 0x2C) {
            std::uint8_t desc[9];
            if (!reader.Read(desc, 9)) break;
            GifFrameInfo frame = pending;
            frame.rect = {ReadLE16(desc), ReadLE16(desc + 2), ReadLE16(desc + 4), ReadLE16(desc + 6)};
            frame.interlaced = (desc[8] & 0x40) != 0;
            if (frame.rect.width == 0 || frame.rect.height == 0) break;
            // Stored before the raster is walked, so a frame whose pixel data is cut off still
            // counts.
            layout.frames.push_back(frame);
            pending = GifFrameInfo{};
            if (desc[8] & 0x80) reader.Skip(3u << ((desc[8] & 7) + 1));
            // One byte with the LZW code size stands before the raster's sub-blocks.
            std::uint8_t minCode = 0;
            if (!reader.Read(&minCode, 1) || !SkipSubBlocks(reader)) break;
        } else {
            break;  // garbage after the frames: keep what we have
        }
    }
    if (layout.frames.empty()) return false;
    // An unset screen is taken from the first frame, offset included: 100 x 50 at (10, 0) gives a
    // screen of 110 x 50.
    if (layout.screen.width == 0 || layout.screen.height == 0) {
        const Rect& r = layout.frames[0].rect;
        layout.screen = {r.x + r.width, r.y + r.height};
    }
    return ChooseCanvas(layout);
}

class GifDecoderImpl;

// Stores no pixels and composes from frame 0 on each CopyPixels call, so later frames cost more.
// The shared pointer keeps the decoder alive as long as any frame is in use.
class GifFrame final : public BitmapFrame {
public:
    GifFrame(std::shared_ptr<GifDecoderImpl> decoder, int index) : m_decoder(std::move(decoder)), m_index(index) {}
    Size GetSize() const override;
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGRA32; }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override;

private:
    std::shared_ptr<GifDecoderImpl> m_decoder;
    int m_index;
};

// The first frame: nothing lies on the canvas before it, so its rows come straight from the
// raster, in order, without a canvas of the whole picture.
class GifFirstFrame final : public BitmapFrame, public RowSequence {
public:
    GifFirstFrame(FileRange range, const GifFrameInfo& info, const Rect& canvas)
        : m_range(std::move(range)), m_info(info), m_canvas(canvas) {}
    Size GetSize() const override { return {m_canvas.width, m_canvas.height}; }
    PixelFormat GetPixelFormat() const override { return PixelFormat::BGRA32; }
    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        Rect r;
        if (!CheckCopyRequest(GetSize(), PixelFormat::BGRA32, rect, stride, bufferSize, buffer, r)) return false;
        std::unique_ptr<RowReader> reader = OpenRows(r.x, r.width, r.y);
        return reader && reader->ReadRows(r.height, stride, buffer);
    }
    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override {
        // The same limit as a composed canvas, so a picture is refused or shown whatever way it is read.
        if (!PixelsFit(m_canvas.width, m_canvas.height, 32)) return nullptr;
        return OpenGifFirstFrameRows(m_range, m_info, m_canvas, x, width, firstRow);
    }

private:
    FileRange m_range;
    GifFrameInfo m_info;
    Rect m_canvas;
};

class GifDecoderImpl final : public GifDecoder, public std::enable_shared_from_this<GifDecoderImpl> {
public:
    GifDecoderImpl(FileRange range, GifLayout layout) : m_range(std::move(range)), m_layout(std::move(layout)) {}
    int GetFrameCount() const override { return int(m_layout.frames.size()); }
    BitmapFramePtr GetFrame(int index) override {
        if (index < 0 || index >= GetFrameCount()) return nullptr;
        if (index == 0) return std::make_shared<GifFirstFrame>(m_range, m_layout.frames[0], m_layout.canvas);
        return std::make_shared<GifFrame>(shared_from_this(), index);
    }
    Size GetScreenSize() const override { return {m_layout.canvas.width, m_layout.canvas.height}; }
    const GifFrameInfo* GetFrameInfo(int index) const override {
        if (index < 0 || index >= GetFrameCount()) return nullptr;
        return &m_layout.frames[std::size_t(index)];
    }
    bool DecodeComposedFrames(const std::function<bool(int, const MemoryBitmapPtr&)>& sink) override {
        return Compose(GetFrameCount() - 1, sink);
    }
    // Composes frames 0..last, calling `sink` after each; false when the file cannot be read.
    bool Compose(int last, const std::function<bool(int, const MemoryBitmapPtr&)>& sink) const;

private:
    FileRange m_range;
    GifLayout m_layout;
};

Size GifFrame::GetSize() const { return m_decoder->GetScreenSize(); }

bool GifFrame::CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    Rect r;
    if (!CheckCopyRequest(GetSize(), PixelFormat::BGRA32, rect, stride, bufferSize, buffer, r)) return false;
    bool copied = false;
    const bool ok = m_decoder->Compose(m_index, [&](int index, const MemoryBitmapPtr& canvas) {
        // Returning true lets composition go on to the wanted frame, and false then stops it.
        // Compose reports such a stop as success, so the outcome of the copy travels in `copied`.
        if (index < m_index) return true;
        copied = canvas->CopyPixels(&r, stride, bufferSize, buffer);
        return false;
    });
    return ok && copied;
}

// Draws one frame's raster onto the canvas, whose top-left pixel is screen point `origin`. A
// raster cut short leaves the rest of the canvas as it was.
void DrawRaster(const GifPass& pass, const GifFrameInfo& info, const Rect& origin, MemoryBitmap& canvas,
                std::vector<GifByteType>& line) {
    GifFileType* gif = pass.Gif();
    const ColorMapObject* map = pass.ColorMap();
    const GifImageDesc& d = gif->Image;
    const int width = d.Width, height = d.Height;
    line.resize(std::size_t(width));
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    const Size screen = canvas.GetSize();
    for (int pass = 0; pass < passes; ++pass) {
        for (int row = d.Interlace ? kStart[pass] : 0; row < height; row += d.Interlace ? kStep[pass] : 1) {
            if (DGifGetLine(gif, line.data(), width) != GIF_OK) return;
            const int y = d.Top + row - origin.y;
            if (y < 0 || y >= screen.height || !map) continue;
            std::uint8_t* out = canvas.Row(y);
            for (int col = std::max(0, origin.x - d.Left); col < width; ++col) {
                const int x = d.Left + col - origin.x;
                if (x >= screen.width) break;
                const int index = line[std::size_t(col)];
                if (index == info.transparentIndex || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                std::uint8_t* p = out + std::size_t(x) * 4;
                p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red, p[3] = 255;
            }
        }
    }
}

// Clears screen rectangle `r` on the canvas placed at `origin`.
void ClearRect(MemoryBitmap& canvas, const Rect& origin, const Rect& r) {
    // Clipping keeps the writes inside the canvas, and a rectangle wholly outside gives a height
    // of 0 and no loop. Zero bytes mean fully transparent in BGRA32.
    const Rect part = Intersect(r, origin);
    for (int y = part.y; y < part.y + part.height; ++y)
        std::memset(canvas.Row(y - origin.y) + std::size_t(part.x - origin.x) * 4, 0, std::size_t(part.width) * 4);
}

bool GifDecoderImpl::Compose(int last, const std::function<bool(int, const MemoryBitmapPtr&)>& sink) const {
    const Rect& origin = m_layout.canvas;
    if (!PixelsFit(origin.width, origin.height, 32)) return false;
    auto canvas = MemoryBitmap::Create(origin.width, origin.height, PixelFormat::BGRA32);
    if (!canvas) return false;
    GifPass pass(m_range);
    if (!pass.Open()) return false;
    std::vector<GifByteType> line;
    std::vector<std::uint8_t> saved;  // the canvas before a "restore previous" frame
    int index = 0;
    while (index <= last) {
        const GifPass::Step step = pass.NextImage();
        if (step == GifPass::Step::Broken) return false;
        if (step == GifPass::Step::End) break;
        const GifFrameInfo& info = m_layout.frames[std::size_t(index)];
        if (info.disposal == 3) {
            try {
                saved.assign(canvas->Data(), canvas->Data() + canvas->Stride() * std::size_t(canvas->GetSize().height));
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        DrawRaster(pass, info, origin, *canvas, line);
        if (pass.Failed()) return false;  // the file shrank since it was opened
        if (!sink(index, canvas)) return true;
        // The next frame starts from this frame's disposal.
        if (info.disposal == 2) ClearRect(*canvas, origin, info.rect);
        else if (info.disposal == 3 && !saved.empty()) std::memcpy(canvas->Data(), saved.data(), saved.size());
        ++index;
        if (index >= GetFrameCount()) break;
    }
    if (pass.Failed()) return false;
    // A stream that ends before the frame asked for still shows the frames it has.
    while (index <= last && index < GetFrameCount()) {
        if (!sink(index, canvas)) return true;
        ++index;
    }
    return true;
}

// Adapts the decoder to the animation interface. Each ComposedFrame points straight into the
// shared canvas, so its pixels hold only for the duration of the sink call.
class GifAnimation final : public AnimatedFrameSource {
public:
    explicit GifAnimation(std::shared_ptr<GifDecoder> decoder) : m_decoder(std::move(decoder)) {}
    Size GetCanvasSize() const override { return m_decoder->GetScreenSize(); }
    int GetFrameCount() const override { return m_decoder->GetFrameCount(); }
    std::vector<int> GetStoredDelays() const override {
        std::vector<int> delays;
        for (int i = 0; i < GetFrameCount(); ++i) {
            const GifFrameInfo* info = m_decoder->GetFrameInfo(i);
            if (!info) break;
            // Hundredths of a second become milliseconds: a stored 5 gives 50.
            delays.push_back(info->delayCentiseconds * 10);  // at most 65535 cs: no overflow
        }
        return delays;
    }
    bool DecodeComposedFrames(const std::function<bool(int, const ComposedFrame&)>& sink) override {
        return m_decoder->DecodeComposedFrames([&](int index, const MemoryBitmapPtr& canvas) {
            return sink(index, ComposedFrame{canvas->Data(), canvas->Stride(), canvas->GetSize()});
        });
    }

private:
    std::shared_ptr<GifDecoder> m_decoder;
};

}  // namespace

std::shared_ptr<GifDecoder> OpenGifDecoder(const FileRange& range) {
    GifLayout layout;
    // Only the block structure has been checked at this point; damaged pixel data shows up later,
    // when frames are composed.
    if (!ScanGif(range, layout)) return nullptr;
    return std::make_shared<GifDecoderImpl>(range, std::move(layout));
}

AnimatedFrameSourcePtr OpenGifAnimation(const FileRange& range) {
    std::shared_ptr<GifDecoder> decoder = OpenGifDecoder(range);
    // A GIF with a single frame gives null here although OpenGifDecoder accepts it.
    if (!decoder || decoder->GetFrameCount() < 2) return nullptr;
    return std::make_shared<GifAnimation>(std::move(decoder));
}

}  // namespace imaging
