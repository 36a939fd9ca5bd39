#include "platform/imaging/jpeg_decoder.h"

#include "platform/imaging/memory_bitmap.h"

#include <turbojpeg.h>

#include <algorithm>
#include <map>

namespace imaging {
namespace {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;  // an Adobe APP14 segment: CMYK values are stored inverted
    QByteArray iccProfile;
};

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
            std::uint8_t sof[6];
            if (payload < 6 || !reader.Read(sof, 6)) return false;
            header.height = ReadBE16(sof + 1);
            header.width = ReadBE16(sof + 3);
            header.components = sof[5];
            if (header.width == 0 || header.height == 0) return false;  // DNL-defined heights are not supported
            if (header.components != 1 && header.components != 3 && header.components != 4) return false;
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

struct TjHandle {
    tjhandle handle = tjInitDecompress();
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
};

// Converts CMYK as TurboJPEG delivers it to BGR. Adobe files store the inks inverted
// (255 = no ink), which is what almost every CMYK JPEG is.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int count, bool inverted) {
    for (int i = 0; i < count; ++i, cmyk += 4, bgr += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = std::uint8_t((y * k + 127) / 255);
        bgr[1] = std::uint8_t((m * k + 127) / 255);
        bgr[2] = std::uint8_t((c * k + 127) / 255);
    }
}

class JpegFrame final : public BitmapFrame {
public:
    JpegFrame(FileRange range, std::shared_ptr<const JpegHeader> header, int denom)
        : m_range(std::move(range)), m_header(std::move(header)), m_denom(denom) {}

    Size GetSize() const override { return ScaledSize(m_denom); }
    PixelFormat GetPixelFormat() const override {
        return m_header->components == 1 ? PixelFormat::Gray8 : PixelFormat::BGR24;
    }
    QByteArray GetColorProfile() const override { return m_header->iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize,
                    std::uint8_t* buffer) override;

    BitmapSourcePtr CreateReduced(int minWidth, int minHeight) override {
        int best = m_denom;
        for (int denom : {2, 4, 8}) {
            if (denom <= m_denom) continue;
            const Size s = ScaledSize(denom);
            if (s.width >= minWidth && s.height >= minHeight) best = denom;
        }
        if (best == m_denom) return nullptr;
        return std::make_shared<JpegFrame>(m_range, m_header, best);
    }

private:
    Size ScaledSize(int denom) const {
        const tjscalingfactor sf{1, denom};
        return {TJSCALED(m_header->width, sf), TJSCALED(m_header->height, sf)};
    }

    FileRange m_range;
    std::shared_ptr<const JpegHeader> m_header;
    int m_denom;
};

bool JpegFrame::CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) {
    const Size size = GetSize();
    const PixelFormat format = GetPixelFormat();
    Rect r;
    if (!CheckCopyRequest(size, format, rect, stride, bufferSize, buffer, r)) return false;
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

    // Warnings (a truncated or slightly damaged scan) still give a picture, as other viewers show it;
    // only fatal errors fail.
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
        return std::make_shared<JpegFrame>(m_range, m_header, 1);
    }

private:
    FileRange m_range;
    std::shared_ptr<const JpegHeader> m_header;
};

}  // namespace

BitmapDecoderPtr OpenJpegDecoder(const FileRange& range) {
    auto header = std::make_shared<JpegHeader>();
    if (!ReadJpegHeader(range, *header)) return nullptr;
    return std::make_shared<JpegDecoder>(range, std::move(header));
}

}  // namespace imaging
