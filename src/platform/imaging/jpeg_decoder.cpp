#include "platform/imaging/jpeg_decoder.h"

#include "platform/imaging/jpeg_scan_script.h"
#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler_rows.h"

#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

// The library file whose ABI jpeglib.h describes (libjpeg-turbo's jpeg62 interface).
static_assert(JPEG_LIB_VERSION == 62, "jpeglib.h of another ABI than libjpeg.so.62");
#define JPEG_SONAME_VERSION "62"

namespace imaging {
namespace {

// A progressive file is decoded through a buffer of every DCT coefficient of the full-size
// picture, whatever the output scale: about 2 bytes a sample. Above this it is refused, so a
// few hundred bytes claiming a huge progressive picture cannot take gigabytes.
constexpr std::uint64_t kCoefficientBudget = std::uint64_t(256) << 20;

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
        total += mcuW * hs * mcuH * vs * 64 * sizeof(JCOEF);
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

struct TjHandle {
    tjhandle handle = tjInitDecompress();
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
};

// Converts CMYK as libjpeg delivers it to BGR. Adobe files store the inks inverted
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

// Scales are n/8 (n = 1..8): the DCT-domain sizes libjpeg decodes directly.
constexpr int kScaleDenom = 8;

Size ScaledSize(const JpegHeader& header, int num) {
    const tjscalingfactor sf{num, kScaleDenom};
    return {TJSCALED(header.width, sf), TJSCALED(header.height, sf)};
}

// --- Scanline decoding through the libjpeg API ---
// TurboJPEG decodes whole frames only; rows in sequence come from the libjpeg interface of
// the same library build.
struct LibJpeg {
    decltype(&jpeg_std_error) stdError;
    decltype(&jpeg_CreateDecompress) createDecompress;
    decltype(&jpeg_destroy_decompress) destroyDecompress;
    decltype(&jpeg_read_header) readHeader;
    decltype(&jpeg_start_decompress) startDecompress;
    decltype(&jpeg_read_scanlines) readScanlines;
    decltype(&jpeg_skip_scanlines) skipScanlines;
    decltype(&jpeg_resync_to_restart) resyncToRestart;
    decltype(&jpeg_consume_input) consumeInput;
    decltype(&jpeg_start_output) startOutput;
};

const LibJpeg& Api() {
    static const LibJpeg api{&jpeg_std_error,      &jpeg_CreateDecompress, &jpeg_destroy_decompress,
                             &jpeg_read_header,    &jpeg_start_decompress, &jpeg_read_scanlines,
                             &jpeg_skip_scanlines, &jpeg_resync_to_restart, &jpeg_consume_input,
                             &jpeg_start_output};
    return api;
}

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int endedInRow = -1;  // the input row of blocks being decoded when the scan's data ran out
};

struct ProgressManager {
    jpeg_progress_mgr pub;
    int scan = 0;                // the last scan counted
    std::uint64_t visits = 0;    // coefficients the scans so far cover, block by block
};

// Called by libjpeg as it reads, once for each row of blocks: a file whose scans go beyond
// the limits is a fatal error.
void ProgressMonitor(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* progress = reinterpret_cast<ProgressManager*>(cinfo->progress);
    if (cinfo->input_scan_number == progress->scan || cinfo->comps_in_scan <= 0) return;
    progress->scan = cinfo->input_scan_number;
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        blocks += std::uint64_t(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
    for (int c = 0; c < cinfo->comps_in_scan; ++c) {
        const jpeg_component_info* comp = cinfo->cur_comp_info[c];
        progress->visits += std::uint64_t(comp->width_in_blocks) * comp->height_in_blocks *
                            std::uint64_t(std::max(1, cinfo->Se - cinfo->Ss + 1));
    }
    if (cinfo->input_scan_number > kMaxJpegScans || progress->visits > kMaxJpegCoefficientVisits * DCTSIZE2 * blocks) {
        common->err->msg_code = JERR_BAD_SCAN_SCRIPT;
        (*common->err->error_exit)(common);
    }
}

// Fatal errors return to the guarded call; the default handler would end the process.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Warnings (a truncated or slightly damaged scan) still give a picture, as other viewers show
// it, and are not printed.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    // The entropy decoder needed bits and found the end of the image (the file's, or the one
    // put in where the file is cut short): every later block has no data.
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && cinfo->is_decompressor && manager->endedInRow < 0) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->unread_marker == JPEG_EOI) manager->endedInRow = int(d->input_iMCU_row);
    }
}
void OutputMessage(j_common_ptr) {}

// Reads the file in chunks with ordinary reads.
struct SourceManager {
    jpeg_source_mgr pub;
    FileRange range;
    std::uint64_t position = 0;
    std::uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
};

constexpr std::size_t kReadChunk = 256 * 1024;
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    const std::uint64_t left = src->range.length - std::min(src->position, src->range.length);
    if (left == 0) {
        // The data ends early: libjpeg finishes the picture from what it has.
        cinfo->err->msg_code = JWRN_JPEG_EOF;
        (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
        src->pub.next_input_byte = kFakeEoi;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, src->capacity));
    if (!src->range.ReadAt(src->position, n, src->buffer)) {
        // The file shrank or vanished since it was opened: no picture rather than a made-up one.
        cinfo->err->msg_code = JERR_FILE_READ;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    src->position += n;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    if (count <= 0) return;
    if (std::size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    src->position += std::uint64_t(count) - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
}

// A file of several scans (progressive, or colour planes stored one after the other) is
// decoded through the coefficients of the whole picture; refused when they exceed the budget.
bool MultiScanFits(const JpegHeader& header) { return header.coefficientBytes <= kCoefficientBudget; }

// One decoding pass at one scale. Every libjpeg call runs inside Guarded, which catches the
// error exit; nothing with a destructor lives between setjmp and the call.
class JpegScan {
public:
    JpegScan() = default;
    JpegScan(const JpegScan&) = delete;
    JpegScan& operator=(const JpegScan&) = delete;
    ~JpegScan() {
        if (m_created) Api().destroyDecompress(&m_cinfo);
    }

    // `buffered`: libjpeg's buffered-image mode, where the picture of the scans read so far can
    // be output (FirstScans) before the rest of the file is read.
    bool Start(const FileRange& range, const JpegHeader& header, int num, bool buffered = false) {
        const LibJpeg& api = Api();
        try {
            m_buffer.resize(std::size_t(std::min<std::uint64_t>(kReadChunk, std::max<std::uint64_t>(range.length, 2))));
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_cinfo.err = api.stdError(&m_error.pub);
        m_error.pub.error_exit = ErrorExit;
        m_error.pub.emit_message = EmitMessage;
        m_error.pub.output_message = OutputMessage;
        if (!Guarded([&] { api.createDecompress(&m_cinfo, JPEG_LIB_VERSION, sizeof(m_cinfo)); })) return false;
        m_created = true;
        // Whole-picture buffers (a progressive file's coefficients) beyond the budget fail
        // inside libjpeg instead of being allocated; it keeps no backing store on disk.
        m_cinfo.mem->max_memory_to_use = long(kCoefficientBudget);
        m_progress.pub.progress_monitor = ProgressMonitor;
        m_cinfo.progress = &m_progress.pub;
        m_source.range = range;
        m_source.buffer = m_buffer.data();
        m_source.capacity = m_buffer.size();
        m_source.pub.init_source = InitSource;
        m_source.pub.fill_input_buffer = FillInputBuffer;
        m_source.pub.skip_input_data = SkipInputData;
        m_source.pub.resync_to_restart = api.resyncToRestart;
        m_source.pub.term_source = TermSource;
        m_source.pub.next_input_byte = nullptr;
        m_source.pub.bytes_in_buffer = 0;
        m_cinfo.src = &m_source.pub;
        int rc = 0;
        if (!Guarded([&] { rc = api.readHeader(&m_cinfo, TRUE); }) || rc != JPEG_HEADER_OK) return false;
        if (int(m_cinfo.image_width) != header.width || int(m_cinfo.image_height) != header.height ||
            m_cinfo.num_components != header.components)
            return false;  // replaced meanwhile
        boolean multiScan = FALSE;
        if (!Guarded([&] { multiScan = jpeg_has_multiple_scans(&m_cinfo); }) || (multiScan && !MultiScanFits(header)))
            return false;
        m_singleScan = !multiScan;
        // The same settings as the whole-frame path, so both give the same bytes.
        m_cinfo.out_color_space = header.components == 4 ? JCS_CMYK
                                  : header.components == 1 ? JCS_GRAYSCALE
                                                           : JCS_EXT_BGR;
        m_cinfo.scale_num = unsigned(num);
        m_cinfo.scale_denom = kScaleDenom;
        m_cinfo.dct_method = JDCT_ISLOW;
        m_cinfo.do_fancy_upsampling = TRUE;
        m_cinfo.buffered_image = buffered ? TRUE : FALSE;
        // Block smoothing guesses the missing low frequencies of early scans; at 1/8, where a
        // block is one pixel, it changes that pixel only slightly and costs a third of an early
        // picture's time.
        if (buffered && num == 1) m_cinfo.do_block_smoothing = FALSE;
        boolean started = FALSE;
        if (!Guarded([&] { started = api.startDecompress(&m_cinfo); }) || !started) return false;
        const Size expected = ScaledSize(header, num);
        return int(m_cinfo.output_width) == expected.width && int(m_cinfo.output_height) == expected.height;
    }

    // In buffered-image mode: reads scans until every component has its DC coefficients (the
    // first scan of the usual scripts), or the data ends, and starts the output of the picture
    // they give. Later reads hand out its rows.
    bool FirstScans() {
        const LibJpeg& api = Api();
        auto haveAllDc = [&] {
            if (!m_cinfo.coef_bits) return false;
            for (int c = 0; c < m_cinfo.num_components; ++c)
                if (m_cinfo.coef_bits[c][0] < 0) return false;
            return true;
        };
        for (;;) {
            int rc = 0;
            if (!Guarded([&] { rc = api.consumeInput(&m_cinfo); })) return false;
            if (rc == JPEG_SUSPENDED) return false;  // cannot happen: the source never suspends
            if (rc == JPEG_REACHED_EOI || (rc == JPEG_SCAN_COMPLETED && haveAllDc())) break;
        }
        // The scan just completed is the last one the output may include.
        boolean started = FALSE;
        return Guarded([&] { started = api.startOutput(&m_cinfo, m_cinfo.input_scan_number); }) && started;
    }

    int Width() const { return int(m_cinfo.output_width); }
    int Components() const { return m_cinfo.output_components; }
    int RowsLeft() const { return int(m_cinfo.output_height) - m_row; }

    // Decodes the next `count` rows into `rows`.
    bool Read(std::uint8_t* const* rows, int count) {
        if (count > RowsLeft()) return false;
        const LibJpeg& api = Api();
        int done = 0;
        while (done < count) {
            if (m_row >= BlankFrom()) {
                const std::size_t bytes = std::size_t(Width()) * std::size_t(Components());
                for (; done < count; ++done, ++m_row) std::memset(rows[done], kBlankSample, bytes);
                break;
            }
            JDIMENSION got = 0;
            JSAMPROW* at = const_cast<JSAMPROW*>(rows + done);
            const int n = std::min(count - done, BlankFrom() - m_row);
            if (!Guarded([&] { got = api.readScanlines(&m_cinfo, at, JDIMENSION(n)); }) || got == 0) return false;
            done += int(got);
            m_row += int(got);
        }
        return true;
    }

    bool Skip(int count) {
        if (count > RowsLeft()) return false;
        const LibJpeg& api = Api();
        int done = 0;
        while (done < count) {
            if (m_row >= BlankFrom()) {
                m_row += count - done;
                break;
            }
            JDIMENSION got = 0;
            const int n = std::min(count - done, BlankFrom() - m_row);
            if (!Guarded([&] { got = api.skipScanlines(&m_cinfo, JDIMENSION(n)); }) || got == 0) return false;
            done += int(got);
            m_row += int(got);
        }
        return true;
    }

private:
    // Once the data of a single scan has run out, every later block has no coefficients and
    // decodes to mid grey in every component (and so in BGR). The rows two block rows below
    // the one that ran out (past the upsampling's reach) are that grey alone: they are filled
    // in instead of decoded, so a small file claiming a huge picture costs no more than the
    // data it has. CMYK is converted afterwards and keeps the decoded path.
    static constexpr std::uint8_t kBlankSample = 128;
    int BlankFrom() const {
        if (!m_singleScan || m_error.endedInRow < 0 || m_cinfo.output_components == 4) return INT32_MAX;
        const std::int64_t rowsPerBlockRow = std::int64_t(m_cinfo.max_v_samp_factor) * m_cinfo.min_DCT_scaled_size;
        return int(std::min<std::int64_t>(INT32_MAX, (std::int64_t(m_error.endedInRow) + 2) * rowsPerBlockRow));
    }

    template <typename Fn>
    bool Guarded(Fn&& fn) {
        if (m_failed) return false;
        if (setjmp(m_error.jump)) {
            m_failed = true;
            return false;
        }
        fn();
        return true;
    }

    jpeg_decompress_struct m_cinfo{};
    ErrorManager m_error{};
    ProgressManager m_progress{};
    SourceManager m_source{};
    std::vector<std::uint8_t> m_buffer;
    bool m_created = false;
    bool m_failed = false;
    bool m_singleScan = false;
    int m_row = 0;  // rows handed out or skipped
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
                for (int k = 0; k < n; ++k) {
                    const std::uint8_t* from = rows[k] + std::size_t(m_x) * std::size_t(components);
                    std::uint8_t* to = buffer + std::size_t(done + k) * stride;
                    if (components == 4) CmykRowToBgr(from, to, m_width, m_adobe);
                    else std::memcpy(to, from, std::size_t(m_width) * std::size_t(components));
                }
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
    if (whole && !cmyk && !m_header->progressive) return DecodeWhole(r, stride, bufferSize, buffer);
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
        return std::make_shared<JpegFrame>(m_range, m_header, kScaleDenom);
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
