#pragma once
// The headers of a single-scan Huffman JPEG and, for one without restart markers, where each
// row of MCUs begins in its entropy-coded data (bit position and DC predictors), found by a
// pass that decodes the Huffman codes only. From those entry points any run of rows of MCUs can
// be written out as the scan data of a JPEG of its own: a made-up first row of MCUs that only
// brings the DC predictors to their values there, then the rows' own bits, realigned.
#include "platform/imaging/file_stream.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace imaging {

struct JpegHuffmanTable {
    bool defined = false;
    std::array<std::uint8_t, 17> counts{};  // counts[l]: codes of l bits
    std::vector<std::uint8_t> symbols;
};

// The frame and scan headers, walked from SOI to the first SOS.
struct JpegScanHeaders {
    int frameMarker = 0;
    std::size_t heightAt = 0;  // the frame header's two height bytes
    int width = 0;
    int height = 0;
    int components = 0;
    int hMax = 1;
    int vMax = 1;
    struct Component {
        int id = 0;
        int h = 1;
        int v = 1;
        int dcTable = 0;
        int acTable = 0;
    };
    Component frame[4];
    int scanComponents = 0;
    int scanOrder[4] = {0, 0, 0, 0};  // frame component of each scan component
    bool sequential = false;  // Ss 0, Se 63, no successive approximation
    std::size_t scanData = 0;  // the first byte after the scan header
    int interval = 0;          // restart interval in MCUs; 0: none
    JpegHuffmanTable dc[4];
    JpegHuffmanTable ac[4];

    // MCU geometry of the scan: one component is coded block by block whatever its sampling.
    int McuWidth() const { return scanComponents == 1 ? 8 : 8 * hMax; }
    int McuHeight() const { return scanComponents == 1 ? 8 : 8 * vMax; }
    int McusPerRow() const { return (width + McuWidth() - 1) / McuWidth(); }
    int McuRows() const { return (height + McuHeight() - 1) / McuHeight(); }
};

// False for anything but an 8-bit Huffman sequential frame (SOF0/SOF1) whose first scan
// carries every component, or headers that do not read.
bool ReadJpegScanHeaders(const FileRange& range, JpegScanHeaders& headers);

class JpegBitWriter;

class JpegEntropyIndex {
public:
    // The Huffman tables ready for a pass over the scan in `bytes` (the whole file, which must
    // outlive the index); nullptr when the file has restart markers, a table is missing or
    // malformed, or it has no code for a DC category 0 or an end of block.
    static std::shared_ptr<JpegEntropyIndex> Create(const std::vector<std::uint8_t>& bytes,
                                                    const JpegScanHeaders& headers);
    ~JpegEntropyIndex();

    // The pass over the Huffman codes, publishing each row's entry point as it goes; it fails
    // when a code is not in its table, the data ends before the last MCU or is not followed by
    // EOI, or Cancel was called. Any thread; calls after the first return at once.
    void Run();
    void Cancel();
    // Waits until the entry points of rows [0, count) are known (count = rows + 1: the end of
    // the data too); false when the pass failed first. Any thread.
    bool WaitForRows(int count) const;

    // Appends the scan data of rows of MCUs [from, to), preceded (unless `from` is 0) by one
    // made-up row that sets the DC predictors to their values at row `from`, padded to a whole
    // byte (no EOI). Waits
    // for the pass to get past row `to`; false when it fails first, or the made-up row cannot
    // be written with the file's DC table. Any thread.
    bool WriteRows(int from, int to, std::vector<std::uint8_t>& out) const;

private:
    struct EntryPoint {
        std::uint64_t bit = 0;      // data bits before the row (stuffed zero bytes not counted)
        std::size_t byte = 0;       // the file offset of the data byte holding that bit
        std::array<int, 4> dc{};  // DC predictor of each scan component
    };
    struct Code {
        std::uint16_t bits = 0;
        std::uint8_t length = 0;  // 0: no such symbol
    };
    struct Tables;
    JpegEntropyIndex(const std::vector<std::uint8_t>& bytes, const JpegScanHeaders& headers);
    bool Pass();
    void Publish(int count);
    bool WriteMadeUpRow(const EntryPoint& at, JpegBitWriter& out) const;

    const std::vector<std::uint8_t>& m_bytes;
    const JpegScanHeaders m_headers;
    std::unique_ptr<Tables> m_tables;
    // For the made-up row: the codes of each scan component's DC categories and its EOB.
    std::array<std::array<Code, 16>, 4> m_dcCodes{};
    std::array<Code, 4> m_eob{};

    // One entry a row of MCUs, then one for the end of the data; entries below m_published
    // are final and read without the lock.
    std::vector<EntryPoint> m_rows;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_published = 0;
    mutable int m_wanted = INT32_MAX;  // the fewest rows a waiter waits for
    bool m_ended = false;
    bool m_failed = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_started{false};
};

}  // namespace imaging
