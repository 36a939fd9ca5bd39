#pragma once
// One libjpeg decoding pass over a JPEG file or bytes in memory at one n/8 scale, rows handed
// out in order, shared by the decoder's row readers. Every libjpeg error is caught and turns
// into a failed call; warnings (a truncated or slightly damaged scan) still give rows.
// One pass per thread at a time.
#include "platform/imaging/bitmap_source.h"
#include "platform/imaging/file_stream.h"
#include "platform/imaging/jpeg_scan_script.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace imaging {

// Scales are n/8 (n = 1..8): the DCT-domain sizes libjpeg decodes directly.
constexpr int kJpegScaleDenom = 8;

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;  // an Adobe APP14 segment: CMYK values are stored inverted
    bool progressive = false;
    std::uint64_t coefficientBytes = 0;  // the whole-picture coefficient buffer a multi-scan decode needs
    JpegFrameComponent frameComponents[4];
    QByteArray iccProfile;
};

// The picture's size at scale num/8, as libjpeg and TurboJPEG compute it.
Size JpegScaledSize(int width, int height, int num);

// Converts CMYK as libjpeg delivers it to BGR. Adobe files store the inks inverted
// (255 = no ink), which is what almost every CMYK JPEG is.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int count, bool inverted);

// Columns [x, x + width) of a row as a pass puts it out (`components` samples a pixel) into
// `out` in the frame's pixel format: copied, or made BGR from CMYK.
void CopyRowColumns(const std::uint8_t* row, int components, int x, int width, bool adobe, std::uint8_t* out);

class JpegScanImpl;

class JpegScan {
public:
    JpegScan();
    ~JpegScan();
    JpegScan(const JpegScan&) = delete;
    JpegScan& operator=(const JpegScan&) = delete;

    // Reads the headers of `range` and starts the output at num/8; false when the file does
    // not match `header` any more or cannot be decoded. `buffered`: libjpeg's buffered-image
    // mode, where the picture of the scans read so far can be output (FirstScans) before the
    // rest of the file is read.
    bool Start(const FileRange& range, const JpegHeader& header, int num, bool buffered = false);
    // The same over `size` bytes at `bytes`, which must stay valid while the pass runs.
    bool Start(const std::uint8_t* bytes, std::size_t size, const JpegHeader& header, int num);

    // In buffered-image mode: reads scans until every component has its DC coefficients (the
    // first scan of the usual scripts), or the data ends, and starts the output of the picture
    // they give. Later reads hand out its rows.
    bool FirstScans();

    int Width() const;
    int Components() const;
    int RowsLeft() const;
    // Whether an output row is made from rows of blocks above or below its own (a component
    // upsampled vertically at this scale), so a pass over part of the picture would not give
    // the whole picture's rows at its edges.
    bool UpsamplesVertically() const;

    // Decodes the next `count` rows into `rows`.
    bool Read(std::uint8_t* const* rows, int count);
    bool Skip(int count);

private:
    std::unique_ptr<JpegScanImpl> m;
};

}  // namespace imaging
