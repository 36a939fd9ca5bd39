#include "platform/imaging/gif_first_frame_rows.h"

#include "platform/imaging/gif_pass.h"
#include "platform/imaging/gif_raster_lines.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace imaging {
namespace {

class GifFirstFrameRows final : public RowReader {
public:
    GifFirstFrameRows(const FileRange& range, const Rect& canvas, int x, int width)
        : m_range(range),
          m_pass(range),
          m_canvasHeight(canvas.height),
          m_canvasX(canvas.x),
          m_canvasY(canvas.y),
          m_x(x),
          m_width(width) {}

    bool Open(int transparentIndex, int firstRow) {
        if (!m_pass.Open()) return false;
        const GifPass::Step step = m_pass.NextImage();
        if (step == GifPass::Step::Broken || m_pass.Failed()) return false;
        if (step == GifPass::Step::Image) {
            const GifImageDesc& d = m_pass.Gif()->Image;
            m_top = d.Top - m_canvasY;
            m_rows = d.Height;
            m_rasterWidth = d.Width;
            const int left = d.Left - m_canvasX;  // canvas column of raster column 0
            m_colFirst = std::clamp(m_x - left, 0, m_rasterWidth);
            m_colEnd = std::clamp(m_x + m_width - left, m_colFirst, m_rasterWidth);
            m_outFirst = left + m_colFirst - m_x;
            MakeLookup(m_pass.ColorMap(), transparentIndex);
            try {
                m_line.resize(std::size_t(m_rasterWidth));
            } catch (const std::bad_alloc&) {
                return false;
            }
            m_lines = std::make_unique<GifRasterLines>(m_range, m_pass);
            m_image = true;
            if (d.Interlace && !DecodeInterlaced(firstRow)) return false;
        }
        return SkipRows(firstRow);
    }

    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        if (count < 0 || m_next + count > m_canvasHeight) return false;
        for (int k = 0; k < count; ++k)
            if (!NextRow(buffer + std::size_t(k) * stride)) return false;
        return true;
    }

    bool SkipRows(int count) override {
        if (count < 0 || m_next + count > m_canvasHeight) return false;
        for (int k = 0; k < count; ++k)
            if (!NextRow(nullptr)) return false;
        return true;
    }

private:
    // Colours by index as BGRA bytes; a transparent index and those past the palette stay zero,
    // and so does every index when there is no palette at all.
    void MakeLookup(const ColorMapObject* map, int transparentIndex) {
        std::memset(m_lookup, 0, sizeof m_lookup);
        if (!map) return;
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
            if (i == transparentIndex) continue;
            const GifColorType& c = map->Colors[i];
            m_lookup[i][0] = c.Blue, m_lookup[i][1] = c.Green, m_lookup[i][2] = c.Red, m_lookup[i][3] = 255;
        }
    }

    // Decodes the four passes, keeping the asked columns of the canvas rows from `firstRow` on.
    bool DecodeInterlaced(int firstRow) {
        m_interlaced = true;
        m_storeFirst = std::max(firstRow, m_top);
        const int storeEnd = std::min(m_canvasHeight, m_top + m_rows);
        const int stored = std::max(0, storeEnd - m_storeFirst);
        const std::size_t cols = std::size_t(m_colEnd - m_colFirst);
        try {
            m_indices.resize(std::size_t(stored) * cols);
            m_decodedRow.assign(std::size_t(stored), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Rows of the whole raster width land in place; narrower ones go through the line.
        const bool inPlace = m_colFirst == 0 && m_colEnd == m_rasterWidth;
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = kStart[pass]; row < m_rows; row += kStep[pass]) {
                const int slot = m_top + row - m_storeFirst;
                const bool kept = slot >= 0 && slot < stored;
                GifByteType* target = kept && inPlace ? m_indices.data() + std::size_t(slot) * cols : m_line.data();
                if (!m_lines->Next(target)) return !m_lines->Failed();
                if (!kept) continue;
                if (!inPlace)
                    std::memcpy(m_indices.data() + std::size_t(slot) * cols, m_line.data() + m_colFirst, cols);
                m_decodedRow[std::size_t(slot)] = 1;
            }
        }
        return !m_lines->Failed();
    }

    // Decodes raster rows up to `row` (rows come in order); whether `row` is in the line.
    bool LineAt(int row) {
        while (!m_stopped && m_linesDecoded <= row) {
            if (!m_lines->Next(m_line.data()))
                m_stopped = true;
            else
                ++m_linesDecoded;
        }
        return m_linesDecoded == row + 1;
    }

    // The indices of the next canvas row's asked columns, nullptr where no raster row decoded.
    const GifByteType* IndicesOfNextRow() {
        const int row = m_next - m_top;
        if (!m_image || row < 0 || row >= m_rows) return nullptr;
        if (m_interlaced) {
            const int slot = m_next - m_storeFirst;
            if (slot < 0 || std::size_t(slot) >= m_decodedRow.size() || !m_decodedRow[std::size_t(slot)])
                return nullptr;
            return m_indices.data() + std::size_t(slot) * std::size_t(m_colEnd - m_colFirst);
        }
        return LineAt(row) ? m_line.data() + m_colFirst : nullptr;
    }

    // Produces the next row into `out` (nullptr: passes over it); false when the file shrank.
    bool NextRow(std::uint8_t* out) {
        const GifByteType* indices = IndicesOfNextRow();
        ++m_next;
        if (m_lines && m_lines->Failed()) return false;
        if (!out) return true;
        const int cols = indices ? m_colEnd - m_colFirst : 0;
        const int first = indices ? m_outFirst : m_width;
        std::memset(out, 0, std::size_t(first) * 4);
        std::uint8_t* p = out + std::size_t(first) * 4;
        for (int i = 0; i < cols; ++i, p += 4) std::memcpy(p, m_lookup[indices[i]], 4);
        std::memset(p, 0, std::size_t(m_width - first - cols) * 4);
        return true;
    }

    FileRange m_range;
    GifPass m_pass;
    std::unique_ptr<GifRasterLines> m_lines;  // the first image's raster rows
    const int m_canvasHeight, m_canvasX, m_canvasY;
    const int m_x, m_width;  // the canvas columns asked for
    bool m_image = false;    // false: the file has no image, every row is transparent
    int m_top = 0;           // canvas row of raster row 0
    int m_rows = 0, m_rasterWidth = 0;
    int m_colFirst = 0, m_colEnd = 0;  // the raster columns inside the asked ones
    int m_outFirst = 0;                // where raster column m_colFirst lands in an output row
    std::uint8_t m_lookup[256][4];
    std::vector<GifByteType> m_line;
    int m_next = 0;  // the next canvas row handed out
    // Not interlaced: the raster rows decoded so far, and whether the raster ended early.
    int m_linesDecoded = 0;
    bool m_stopped = false;
    // Interlaced: the kept rows' indices from canvas row m_storeFirst on, and which decoded.
    bool m_interlaced = false;
    int m_storeFirst = 0;
    std::vector<GifByteType> m_indices;
    std::vector<std::uint8_t> m_decodedRow;
};

}  // namespace

std::unique_ptr<RowReader> OpenGifFirstFrameRows(const FileRange& range, const GifFrameInfo& frame, const Rect& canvas,
                                                 int x, int width, int firstRow) {
    if (x < 0 || width <= 0 || firstRow < 0 || std::int64_t(x) + width > canvas.width || firstRow >= canvas.height)
        return nullptr;
    auto reader = std::make_unique<GifFirstFrameRows>(range, canvas, x, width);
    if (!reader->Open(frame.transparentIndex, firstRow)) return nullptr;
    return reader;
}

}  // namespace imaging
