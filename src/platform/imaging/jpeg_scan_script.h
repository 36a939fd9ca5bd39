#pragma once
// The scan script of a JPEG file read from its markers alone, without decoding: whether the
// scans stay within the limits a decode enforces as it goes. Lets a decode that stops after the
// first scans refuse the same files the whole decode refuses.
#include "platform/imaging/file_stream.h"

#include <cstdint>

namespace imaging {

// Each scan of a progressive file walks every block of the components it covers, so
// thousands of tiny scans cost minutes. Encoders write about ten scans that visit each
// coefficient about three times; a file may have at most kMaxJpegScans scans and visit each
// coefficient at most kMaxJpegCoefficientVisits times on average.
constexpr int kMaxJpegScans = 100;
constexpr std::uint64_t kMaxJpegCoefficientVisits = 10;

// One component of the frame header: its id and sampling factors.
struct JpegFrameComponent {
    int id = 0;
    int h = 1;
    int v = 1;
};

// Walks the file's markers from the start, skipping the entropy-coded data: false when it has
// more than kMaxJpegScans scans, visits coefficients more often than the limit allows, or a scan
// names a component the frame does not have. A file cut short is judged by the scans it has.
// `components` holds `count` (1..4) entries. Any thread; reads the file with its own buffer.
bool JpegScansWithinLimits(const FileRange& range, int width, int height, const JpegFrameComponent* components,
                           int count);

}  // namespace imaging
