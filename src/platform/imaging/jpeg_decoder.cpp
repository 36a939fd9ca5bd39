#include "platform/imaging/jpeg_decoder.h"

#include "platform/imaging/jpeg_piece_rows.h"
#include "platform/imaging/jpeg_scan.h"
#include "platform/imaging/jpeg_scan_script.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace imaging {
namespace {

bool IsProgressive(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// Bytes of the coefficient buffer libjpeg allocates for the picture, from the sampling
// factors of the frame header's component list (3 bytes a component).
std::uint64_t CoefficientBytes(const JpegHeader& h, const std::uint8_t* components) {
    int hMax = 1, vMax = 1;
    for (int i = 0; i < h.components; ++i) {
        hMax = std::max(hMax, components[3 * i + 1] >> 4);
        vMax = std::max(vMax, components[3 * i + 1] & 15);
    }
    std::uint64_t total = 0;
    for (int i = 0; i < h.components; ++i) {
        const std::uint64_t hs = std::max(1, components[3 * i + 1] >> 4), vs = std::max(1, components[3 * i + 1] & 15);
        // Blocks of the component, padded to whole MCUs as libjpeg does.
        const std::uint64_t mcuW = (std::uint64_t(h.width) + 8 * hMax - 1) / (8 * hMax);
        const std::uint64_t mcuH = (std::uint64_t(h.height) + 8 * vMax - 1) / (8 * vMax);
        total += mcuW * hs * mcuH * vs * 64 * sizeof(std::int16_t);  // libjpeg's coefficients are 16 bits
    }
    return total;
}

bool IsStartOfFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments from SOI to the first SOF, collecting the ICC profile chunks.
bool ReadJpegHeader(const FileRange& range, JpegHeader& header) {
    StreamReader reader(range);
    std::uint8_t soi[2];
    if (!reader.Read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    std::map<int, QByteArray> iccChunks;
    int iccCount = 0;
    for (;;) {
        std::uint8_t byte = 0;
        if (!reader.Read(&byte, 1)) return false;
        if (byte != 0xFF) return false;
        int marker = 0xFF;
        while (marker == 0xFF) {  // fill bytes
            if (!reader.Read(&byte, 1)) return false;
            marker = byte;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) return false;  // no frame
        std::uint8_t lengthBytes[2];
        if (!reader.Read(lengthBytes, 2)) return false;
        const int length = ReadBE16(lengthBytes);
        if (length < 2) return false;
        const int payload = length - 2;
        if (IsStartOfFrame(marker)) {
            std::uint8_t sof[6 + 3 * 4];
            if (payload < 6 || !reader.Read(sof, 6)) return false;
            header.height = ReadBE16(sof + 1);
            header.width = ReadBE16(sof + 3);
            header.components = sof[5];
            if (header.width == 0 || header.height == 0) return false;  // DNL-defined heights are not supported
            if (header.components != 1 && header.components != 3 && header.components != 4) return false;
            if (payload < 6 + 3 * header.components || !reader.Read(sof + 6, std::size_t(3 * header.components)))
                return false;
            header.progressive = IsProgressive(marker);
            for (int i = 0; i < header.components; ++i)
                header.frameComponents[i] = {sof[6 + 3 * i], sof[7 + 3 * i] >> 4, sof[7 + 3 * i] & 15};
            header.coefficientBytes = CoefficientBytes(header, sof + 6);
            break;
        }
        if (marker == 0xE2 || marker == 0xEE) {
            QByteArray data(payload, Qt::Uninitialized);
            if (!reader.Read(data.data(), std::size_t(payload))) return false;
            if (marker == 0xE2 && payload > 14 && data.startsWith(QByteArray("ICC_PROFILE\0", 12))) {
                const int seq = std::uint8_t(data[12]);
                const int count = std::uint8_t(data[13]);
                if (seq >= 1 && seq <= count && (iccCount == 0 || iccCount == count)) {
                    iccCount = count;
                    iccChunks[seq] = data.mid(14);
                }
            } else if (marker == 0xEE && payload >= 12 && data.startsWith("Adobe")) {
                header.adobe = true;
            }
        } else if (!reader.Skip(std::uint64_t(payload))) {
            return false;
        }
    }
    if (iccCount > 0 && int(iccChunks.size()) == iccCount) {
        for (const auto& [seq, chunk] : iccChunks) header.iccProfile += chunk;
    }
    return true;
}

Size ScaledSize(const JpegHeader& header, int num) { return JpegScaledSize(header.width, header.height, num); }

struct TjHandle {
    tjhandle handle = tjInitDecompress();
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
};

// Rows of columns [x, x + width) in the frame's pixel format, top to bottom.
class JpegRowReader final : public RowReader {
public:
    JpegRowReader(int x, int width, bool adobe) : m_x(x), m_width(width), m_adobe(adobe) {}

    // `firstScans`: only the picture of a progressive file's first scans (JpegScan::FirstScans).
    bool Open(const FileRange& range, const JpegHeader& header, int num, int firstRow, bool firstScans = false) {
        if (!m_scan.Start(range, header, num, firstScans) || (firstScans && !m_scan.FirstScans())) return false;
        m_direct = m_x == 0 && m_width == m_scan.Width() && m_scan.Components() != 4;
        if (!m_direct) {
            try {
                m_row.resize(std::size_t(m_scan.Width()) * std::size_t(m_scan.Components()) * kRowsAtOnce);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        return firstRow == 0 || m_scan.Skip(firstRow);
    }

    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        std::uint8_t* rows[kRowsAtOnce];
        const int components = m_scan.Components();
        const std::size_t rowBytes = std::size_t(m_scan.Width()) * std::size_t(components);
        for (int done = 0; done < count;) {
            const int n = std::min(kRowsAtOnce, count - done);
            for (int k = 0; k < n; ++k)
                rows[k] = m_direct ? buffer + std::size_t(done + k) * stride : m_row.data() + std::size_t(k) * rowBytes;
            if (!m_scan.Read(rows, n)) return false;
            if (!m_direct) {
                for (int k = 0; k < n; ++k)
                    CopyRowColumns(rows[k], components, m_x, m_width, m_adobe, buffer + std::size_t(done + k) * stride);
            }
            done += n;
        }
        return true;
    }

    bool SkipRows(int count) override { return count <= 0 || m_scan.Skip(count); }

private:
    static constexpr int kRowsAtOnce = 16;
    JpegScan m_scan;
    int m_x;
    int m_width;
    bool m_adobe;
    bool m_direct = false;
    std::vector<std::uint8_t> m_row;
};

class JpegFrame final : public BitmapFrame, public RowSequence {
public:
    JpegFrame(FileRange range, std::shared_ptr<const JpegHeader> header, int num)
        : m_range(std::move(range)), m_header(std::move(header)), m_num(num) {}

    Size GetSize() const override { return ScaledSize(*m_header, m_num); }
    PixelFormat GetPixelFormat() const override {
        return m_header->components == 1 ? PixelFormat::Gray8 : PixelFormat::BGR24;
    }
    QByteArray GetColorProfile() const override { return m_header->iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize,
                    std::uint8_t* buffer) override;

    BitmapSourcePtr CreateReduced(int minWidth, int minHeight) override {
        // The smallest scale still at least the asked size; of the scales giving that size the
        // largest, which is the one the whole-frame decoder picks for it too.
        const Size current = GetSize();
        int best = 0;
        for (int num = 1; num < m_num && best == 0; ++num) {
            const Size s = ScaledSize(*m_header, num);
            if (s.width >= minWidth && s.height >= minHeight) best = num;
        }
        if (best == 0) return nullptr;
        const Size chosen = ScaledSize(*m_header, best);
        while (best + 1 < m_num && ScaledSize(*m_header, best + 1) == chosen) ++best;
        if (chosen == current) return nullptr;
        return std::make_shared<JpegFrame>(m_range, m_header, best);
    }

    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override {
        const Size size = GetSize();
        if (x < 0 || width <= 0 || firstRow < 0 || std::int64_t(x) + width > size.width || firstRow >= size.height)
            return nullptr;
        if (std::unique_ptr<RowReader> pieces = OpenPieceRows(x, width, firstRow)) return pieces;
        auto reader = std::make_unique<JpegRowReader>(x, width, m_header->adobe);
        if (!reader->Open(m_range, *m_header, m_num, firstRow)) return nullptr;
        return reader;
    }

    // The picture of a progressive file's first scans at this frame's size; nullptr for a file
    // of one scan, or when the scans cannot be read.
    MemoryBitmapPtr DecodeFirstScans() const {
        // A file the whole decode would refuse for its scans gives no early picture either.
        if (!m_header->progressive || !JpegScansWithinLimits(m_range, m_header->width, m_header->height,
                                                             m_header->frameComponents, m_header->components))
            return nullptr;
        const Size size = GetSize();
        MemoryBitmapPtr bitmap = MemoryBitmap::CreateForOverwrite(size.width, size.height, GetPixelFormat());
        if (!bitmap) return nullptr;
        JpegRowReader reader(0, size.width, m_header->adobe);
        if (!reader.Open(m_range, *m_header, m_num, 0, true) ||
            !reader.ReadRows(size.height, bitmap->Stride(), bitmap->Data()))
            return nullptr;
        return bitmap;
    }

private:
    bool DecodeWhole(const Rect& r, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer);

    // A baseline picture large enough to be worth cutting, decoded in pieces on several
    // threads; nullptr when it is not one. At 1/8 a block is one pixel and the decode is
    // almost all Huffman codes, which pieces of a file without restart markers cannot share.
    std::unique_ptr<RowReader> OpenPieceRows(int x, int width, int firstRow) const {
        constexpr std::int64_t kMinPixelsToCut = 2'000'000;
        const int threads = SplitThreadLimit();
        if (threads < 2 || m_header->progressive || std::int64_t(m_header->width) * m_header->height < kMinPixelsToCut)
            return nullptr;
        return OpenJpegPieceRows(ReadJpegPieceLayout(m_range, *m_header, m_num > 1), *m_header, m_num, x, width,
                                 firstRow, threads);
    }

    FileRange m_range;
    std::shared_ptr<const JpegHeader> m_header;
    int m_num;
};

bool JpegFrame::CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    const Size size = GetSize();
    const PixelFormat format = GetPixelFormat();
    Rect r;
    if (!CheckCopyRequest(size, format, rect, stride, bufferSize, buffer, r)) return false;
    const bool whole = r.x == 0 && r.y == 0 && r.width == size.width && r.height == size.height;
    const bool cmyk = m_header->components == 4;
    // A whole frame goes straight into the caller's buffer in one call; a rectangle is decoded
    // row by row, so only its own rows are ever held.
    // TurboJPEG has no limit on scans or memory: files of several scans go through libjpeg,
    // which gives the same bytes.
    if (whole && !cmyk && !m_header->progressive) {
        if (std::unique_ptr<RowReader> pieces = OpenPieceRows(0, size.width, 0))
            return pieces->ReadRows(size.height, stride, buffer);
        return DecodeWhole(r, stride, bufferSize, buffer);
    }
    std::unique_ptr<RowReader> reader = OpenRows(r.x, r.width, r.y);
    return reader && reader->ReadRows(r.height, stride, buffer);
}

bool JpegFrame::DecodeWhole(const Rect& r, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    const Size size = GetSize();
    const PixelFormat format = GetPixelFormat();
    const bool cmyk = m_header->components == 4;
    const int tjFormat = cmyk ? TJPF_CMYK : (format == PixelFormat::Gray8 ? TJPF_GRAY : TJPF_BGR);
    const int decodedBpp = tjPixelSize[tjFormat] * 8;
    if (!PixelsFit(size.width, size.height, decodedBpp)) return false;

    std::vector<std::uint8_t> data;
    if (!m_range.ReadAll(data)) return false;  // the file shrank or vanished since it was opened
    TjHandle tj;
    if (!tj.handle) return false;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, data.data(), static_cast<unsigned long>(data.size()), &width, &height,
                            &subsamp, &colorspace) != 0)
        return false;
    if (width != m_header->width || height != m_header->height) return false;  // replaced meanwhile

    // Warnings (a truncated or slightly damaged scan) still give a picture; only fatal errors fail.
    auto decode = [&](std::uint8_t* out, int pitch) {
        if (tjDecompress2(tj.handle, data.data(), static_cast<unsigned long>(data.size()), out, size.width, pitch,
                          size.height, tjFormat, 0) == 0)
            return true;
        return tjGetErrorCode(tj.handle) == TJERR_WARNING;
    };

    const bool whole = r.x == 0 && r.y == 0 && r.width == size.width && r.height == size.height;
    if (whole && !cmyk && stride <= std::size_t(INT32_MAX)) return decode(buffer, int(stride));

    DecodedRows rows;
    rows.stride = std::size_t(size.width) * std::size_t(tjPixelSize[tjFormat]);
    try {
        rows.pixels.resize(std::size_t(ByteCount(rows.stride, std::uint64_t(size.height))));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!decode(rows.pixels.data(), int(rows.stride))) return false;
    if (cmyk) {
        for (int y = 0; y < r.height; ++y)
            CmykRowToBgr(rows.Row(r.y + y) + std::size_t(r.x) * 4, buffer + std::size_t(y) * stride, r.width,
                         m_header->adobe);
        return true;
    }
    return CopyRectFromRows(rows.pixels.data(), rows.stride, size, decodedBpp, &r, stride, bufferSize, buffer);
}

class JpegDecoder final : public BitmapDecoder {
public:
    JpegDecoder(FileRange range, std::shared_ptr<const JpegHeader> header)
        : m_range(std::move(range)), m_header(std::move(header)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Jpeg; }
    int GetFrameCount() const override { return 1; }
    BitmapFramePtr GetFrame(int index) override {
        if (index != 0) return nullptr;
        return std::make_shared<JpegFrame>(m_range, m_header, kJpegScaleDenom);
    }

private:
    FileRange m_range;
    std::shared_ptr<const JpegHeader> m_header;
};

}  // namespace

MemoryBitmapPtr DecodeProgressiveJpegFirstScans(const BitmapDecoderPtr& decoder, int minWidth, int minHeight) {
    if (!dynamic_cast<JpegDecoder*>(decoder.get())) return nullptr;
    const BitmapFramePtr frame = decoder->GetFrame(0);
    auto* full = dynamic_cast<JpegFrame*>(frame.get());
    if (!full) return nullptr;
    // The scale the fit frame's own decode picks (CreateReduced), so both have one size.
    const BitmapSourcePtr reduced = full->CreateReduced(minWidth, minHeight);
    const auto* chosen = reduced ? dynamic_cast<const JpegFrame*>(reduced.get()) : full;
    return chosen ? chosen->DecodeFirstScans() : nullptr;
}

BitmapDecoderPtr OpenJpegDecoder(const FileRange& range) {
    auto header = std::make_shared<JpegHeader>();
    if (!ReadJpegHeader(range, *header)) return nullptr;
    return std::make_shared<JpegDecoder>(range, std::move(header));
}

}  // namespace imaging
