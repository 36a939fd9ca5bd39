#include "platform/imaging/jpeg_scan.h"

#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

// The library file whose ABI jpeglib.h describes (libjpeg-turbo's jpeg62 interface).
static_assert(JPEG_LIB_VERSION == 62, "jpeglib.h of another ABI than libjpeg.so.62");

namespace imaging {

Size JpegScaledSize(int width, int height, int num) {
    const tjscalingfactor sf{num, kJpegScaleDenom};
    return {TJSCALED(width, sf), TJSCALED(height, sf)};
}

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

void CopyRowColumns(const std::uint8_t* row, int components, int x, int width, bool adobe, std::uint8_t* out) {
    const std::uint8_t* from = row + std::size_t(x) * std::size_t(components);
    if (components == 4) CmykRowToBgr(from, out, width, adobe);
    else std::memcpy(out, from, std::size_t(width) * std::size_t(components));
}

namespace {

// A progressive file is decoded through a buffer of every DCT coefficient of the full-size
// picture, whatever the output scale: about 2 bytes a sample. Above this it is refused, so a
// few hundred bytes claiming a huge progressive picture cannot take gigabytes.
constexpr std::uint64_t kCoefficientBudget = std::uint64_t(256) << 20;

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

// Reads the file in chunks with ordinary reads, or hands out bytes already in memory.
struct SourceManager {
    jpeg_source_mgr pub;
    FileRange range;
    const std::uint8_t* memory = nullptr;  // instead of the file
    std::size_t memorySize = 0;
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
    const std::uint64_t total = src->memory ? src->memorySize : src->range.length;
    const std::uint64_t left = total - std::min(src->position, total);
    if (left == 0) {
        // The data ends early: libjpeg finishes the picture from what it has.
        cinfo->err->msg_code = JWRN_JPEG_EOF;
        (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
        src->pub.next_input_byte = kFakeEoi;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    if (src->memory) {
        src->pub.next_input_byte = src->memory + src->position;
        src->pub.bytes_in_buffer = std::size_t(left);
        src->position = total;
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

}  // namespace

// One decoding pass at one scale. Every libjpeg call runs inside Guarded, which catches the
// error exit; nothing with a destructor lives between setjmp and the call.
class JpegScanImpl {
public:
    JpegScanImpl() = default;
    JpegScanImpl(const JpegScanImpl&) = delete;
    JpegScanImpl& operator=(const JpegScanImpl&) = delete;
    ~JpegScanImpl() {
        if (m_created) Api().destroyDecompress(&m_cinfo);
    }

    bool Start(const FileRange& range, const JpegHeader& header, int num, bool buffered) {
        try {
            m_buffer.resize(std::size_t(std::min<std::uint64_t>(kReadChunk, std::max<std::uint64_t>(range.length, 2))));
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_source.range = range;
        m_source.buffer = m_buffer.data();
        m_source.capacity = m_buffer.size();
        return Begin(header, num, buffered);
    }

    bool Start(const std::uint8_t* bytes, std::size_t size, const JpegHeader& header, int num) {
        m_source.memory = bytes;
        m_source.memorySize = size;
        return Begin(header, num, false);
    }

    bool Begin(const JpegHeader& header, int num, bool buffered) {
        const LibJpeg& api = Api();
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
        m_cinfo.scale_denom = kJpegScaleDenom;
        m_cinfo.dct_method = JDCT_ISLOW;
        m_cinfo.do_fancy_upsampling = TRUE;
        m_cinfo.buffered_image = buffered ? TRUE : FALSE;
        // Block smoothing guesses the missing low frequencies of early scans; at 1/8, where a
        // block is one pixel, it changes that pixel only slightly and costs a third of an early
        // picture's time.
        if (buffered && num == 1) m_cinfo.do_block_smoothing = FALSE;
        boolean started = FALSE;
        if (!Guarded([&] { started = api.startDecompress(&m_cinfo); }) || !started) return false;
        const Size expected = JpegScaledSize(header.width, header.height, num);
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

    // libjpeg makes each component's blocks as large as it can by the IDCT (chroma of half
    // height decoded at twice the scale); whatever is still short of the output's rows is
    // upsampled, and fancy upsampling reads the rows of blocks around its own.
    bool UpsamplesVertically() const {
        for (int c = 0; c < m_cinfo.num_components; ++c) {
            const jpeg_component_info& comp = m_cinfo.comp_info[c];
            if (comp.v_samp_factor * comp.DCT_scaled_size != m_cinfo.max_v_samp_factor * m_cinfo.min_DCT_scaled_size)
                return true;
        }
        return false;
    }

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

JpegScan::JpegScan() : m(std::make_unique<JpegScanImpl>()) {}
JpegScan::~JpegScan() = default;
bool JpegScan::Start(const FileRange& range, const JpegHeader& header, int num, bool buffered) {
    return m->Start(range, header, num, buffered);
}
bool JpegScan::Start(const std::uint8_t* bytes, std::size_t size, const JpegHeader& header, int num) {
    return m->Start(bytes, size, header, num);
}
bool JpegScan::FirstScans() { return m->FirstScans(); }
int JpegScan::Width() const { return m->Width(); }
int JpegScan::Components() const { return m->Components(); }
int JpegScan::RowsLeft() const { return m->RowsLeft(); }
bool JpegScan::UpsamplesVertically() const { return m->UpsamplesVertically(); }
bool JpegScan::Read(std::uint8_t* const* rows, int count) { return m->Read(rows, count); }
bool JpegScan::Skip(int count) { return m->Skip(count); }

}  // namespace imaging
