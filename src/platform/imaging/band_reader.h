#pragma once
// Hands out a source's rows top to bottom, a band at a time, in the pixel format a writer wants.
// A source that decodes in sequence (RowSequence) is read in one pass; any other is asked for
// one rectangle a band. So a writer holds a band, never the picture.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/scaler_rows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace imaging {

class BandReader {
public:
    // `format` is one of the formats ConvertRow handles. The source must outlive the reader.
    BandReader(BitmapSource& source, PixelFormat format);

    Size GetSize() const { return m_size; }
    // The rows of one band a writer of `bytesPerRow` output bytes per row should ask for:
    // a few MiB, at least 16 rows, never more than the picture.
    int SuggestedRows(std::size_t bytesPerRow) const;
    // Copies the next `rows` rows into `buffer`, rows `stride` bytes apart. False when the
    // pixels cannot be produced or the picture has fewer rows left; the reader is then done.
    bool Read(int rows, std::uint8_t* buffer, std::size_t stride);

private:
    bool ReadSource(int rows, std::uint8_t* buffer, std::size_t stride);

    BitmapSource& m_source;
    PixelFormat m_format;
    Size m_size;
    PixelFormat m_sourceFormat;
    int m_next = 0;
    bool m_failed = false;
    std::unique_ptr<RowReader> m_rows;  // for a source read in sequence
    bool m_triedRows = false;
    std::vector<std::uint8_t> m_band;   // source-format rows awaiting conversion
};

// Reads a picture's bands ahead on a thread of its own, so that decoding the next band and
// writing the last one overlap. Two bands are held, in buffers that start zeroed (bytes past a
// row's pixels stay zero). Used by one writer thread.
class BandPrefetcher {
public:
    // Bands of `bandRows` rows (the last one shorter), rows `stride` bytes apart, from `reader`,
    // which must outlive the prefetcher and is not used by anyone else meanwhile.
    BandPrefetcher(BandReader& reader, int bandRows, std::size_t stride);
    ~BandPrefetcher();
    BandPrefetcher(const BandPrefetcher&) = delete;
    BandPrefetcher& operator=(const BandPrefetcher&) = delete;

    // The next band's first row (its `*rows` rows stay valid until the next call); nullptr at
    // the end of the picture or when its pixels could not be produced.
    std::uint8_t* Next(int* rows);

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

// Turns `pixels` BGRA32 pixels from `in` into `out` (a colour conversion); the buffers differ.
using RowColorFunction = std::function<void(const std::uint8_t* in, std::uint8_t* out, int pixels)>;

// `input` in BGRA32 with `color` applied to every row. Unlike a chain of lazy sources, it still
// hands its rows out in sequence when `input` does, so a writer walking down a JPEG decodes it
// once. `input` itself when `color` is empty.
BitmapSourcePtr WithRowColor(BitmapSourcePtr input, RowColorFunction color);

}  // namespace imaging
