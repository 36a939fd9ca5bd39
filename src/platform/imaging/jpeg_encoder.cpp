// JPEG through libjpeg-turbo's libjpeg interface: rows go to the compressor a band at a time
// as they come out of the source. EXIF (first, as its standard asks), XMP, the ICC profile in
// APP2 chunks and IPTC follow the start of image.
#include "platform/imaging/band_reader.h"
#include "platform/imaging/bitmap_encoder.h"
#include "platform/imaging/output_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

namespace imaging {
namespace {

constexpr std::size_t kMarkerPayload = 65533;  // a marker segment's length field counts itself
constexpr std::size_t kIccChunkBytes = 65519;  // payload less "ICC_PROFILE\0", sequence and count
constexpr std::size_t kIccMaxChunks = 255;
constexpr std::size_t kDestinationBytes = 256 * 1024;
constexpr int kFullChromaQuality = 90;

const char kExifHeader[] = "Exif\0\0";                         // 6 bytes
const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";      // and its terminating zero: 29 bytes
const char kPhotoshopHeader[] = "Photoshop 3.0";               // and its terminating zero: 14 bytes

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void OutputMessage(j_common_ptr) {}

struct Destination {
    jpeg_destination_mgr pub;
    OutputFile* file;
    std::uint8_t* buffer;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kDestinationBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->file->Write(d->buffer, kDestinationBytes)) (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kDestinationBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = kDestinationBytes - d->pub.free_in_buffer;
    if (used > 0 && !d->file->Write(d->buffer, used)) (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

// A marker segment's payload: the block behind its identifying header.
QByteArray Segment(const char* header, std::size_t headerBytes, const QByteArray& block) {
    QByteArray bytes(header, qsizetype(headerBytes));
    bytes += block;
    return bytes;
}

// How the rows are handed to libjpeg: the source's own layout where libjpeg reads it.
struct InputLayout {
    PixelFormat format;
    J_COLOR_SPACE space;
    int components;
};

InputLayout LayoutFor(PixelFormat source) {
    switch (source) {
    case PixelFormat::Gray8: return {PixelFormat::Gray8, JCS_GRAYSCALE, 1};
    case PixelFormat::BGR32:
    case PixelFormat::BGRA32: return {source, JCS_EXT_BGRX, 4};  // alpha is dropped
    default: return {PixelFormat::BGR24, JCS_EXT_BGR, 3};       // premultiplied colour is undone first
    }
}

// Everything the compression touches lives here, made before the jump point, so that a
// longjmp out of libjpeg skips no destructor.
struct Job {
    jpeg_compress_struct cinfo{};
    ErrorManager error{};
    Destination destination{};
    bool created = false;
    ~Job() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

bool Compress(Job& job, Size size, BandPrefetcher& bands, const InputLayout& layout, std::vector<JSAMPROW>& rows,
              const EncodeOptions& options, const std::vector<QByteArray>& app1, const QByteArray& app13,
              bool exifFirst) {
    jpeg_compress_struct& cinfo = job.cinfo;
    const std::size_t stride = std::size_t(size.width) * std::size_t(layout.components);
    if (setjmp(job.error.jump)) return false;
    cinfo.image_width = JDIMENSION(size.width);
    cinfo.image_height = JDIMENSION(size.height);
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.space;
    jpeg_set_defaults(&cinfo);
    const int quality = std::clamp(options.quality, 0, 100);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // From quality 90 on the colour is kept at full resolution too: whoever asks for that much
    // quality expects red edges and small coloured text to stay sharp.
    if (quality >= kFullChromaQuality && layout.components > 1)
        for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    // With EXIF the APP1 segment is the first after the start of image, as its standard asks;
    // the resolution is then EXIF's.
    if (exifFirst) cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    for (const QByteArray& marker : app1)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(marker.constData()),
                          unsigned(marker.size()));
    if (!options.iccProfile.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(options.iccProfile.constData()),
                               unsigned(options.iccProfile.size()));
    if (!app13.isEmpty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 13, reinterpret_cast<const JOCTET*>(app13.constData()),
                          unsigned(app13.size()));
    for (int y = 0; y < size.height;) {
        int count = 0;
        std::uint8_t* band = bands.Next(&count);
        if (!band) return false;
        for (int i = 0; i < count; ++i) rows[std::size_t(i)] = band + std::size_t(i) * stride;
        int written = 0;
        while (written < count)
            written += int(jpeg_write_scanlines(&cinfo, rows.data() + written, JDIMENSION(count - written)));
        y += count;
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

class JpegEncoder final : public BitmapEncoder {
public:
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Jpeg; }

    bool Encode(BitmapSource& source, const QString& path, const EncodeOptions& options) override {
        const Size size = source.GetSize();
        if (size.width <= 0 || size.height <= 0 || size.width > JPEG_MAX_DIMENSION || size.height > JPEG_MAX_DIMENSION)
            return false;
        if (std::size_t(options.iccProfile.size()) > kIccChunkBytes * kIccMaxChunks) return false;
        // Blocks that do not fit one segment are left out rather than cut.
        std::vector<QByteArray> app1;
        const bool exif = !options.exif.isEmpty() && options.exif.size() <= kMaxJpegExifBytes;
        if (exif) app1.push_back(Segment(kExifHeader, 6, options.exif));
        if (!options.xmp.isEmpty() && std::size_t(options.xmp.size()) + sizeof(kXmpHeader) <= kMarkerPayload)
            app1.push_back(Segment(kXmpHeader, sizeof(kXmpHeader), options.xmp));
        QByteArray app13;
        if (!options.iptc.isEmpty() && std::size_t(options.iptc.size()) + sizeof(kPhotoshopHeader) <= kMarkerPayload)
            app13 = Segment(kPhotoshopHeader, sizeof(kPhotoshopHeader), options.iptc);

        const InputLayout layout = LayoutFor(source.GetPixelFormat());
        BandReader reader(source, layout.format);
        const std::size_t stride = std::size_t(size.width) * std::size_t(layout.components);
        const int bandRows = reader.SuggestedRows(stride);
        std::vector<JSAMPROW> rows;
        std::vector<std::uint8_t> outBuffer;
        try {
            rows.resize(std::size_t(bandRows));
            outBuffer.resize(kDestinationBytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        OutputFile file;
        if (!file.Open(path)) return false;

        // Decoding the next band overlaps compressing this one.
        BandPrefetcher bands(reader, bandRows, stride);
        Job job;
        job.cinfo.err = jpeg_std_error(&job.error.pub);
        job.error.pub.error_exit = ErrorExit;
        job.error.pub.output_message = OutputMessage;
        if (setjmp(job.error.jump)) return false;
        jpeg_create_compress(&job.cinfo);
        job.created = true;
        job.destination.file = &file;
        job.destination.buffer = outBuffer.data();
        job.destination.pub.init_destination = InitDestination;
        job.destination.pub.empty_output_buffer = EmptyOutputBuffer;
        job.destination.pub.term_destination = TermDestination;
        job.cinfo.dest = &job.destination.pub;
        if (!Compress(job, size, bands, layout, rows, options, app1, app13, exif)) return false;
        return file.Finish();
    }
};

}  // namespace

BitmapEncoderPtr CreateJpegEncoder() { return std::make_unique<JpegEncoder>(); }

}  // namespace imaging
