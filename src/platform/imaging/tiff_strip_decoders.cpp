/*
 * Decodes the units of one TIFF page in parallel lanes over a pool of opened handles that outlives
 * each Run. A lane borrows a Context through Take, claims job indexes from a shared atomic counter
 * and hands the Context back through Give. The page and the mode are settled when a Context is
 * built, so between jobs only the offsets change. A unit that does not decode marks only its own
 * job, while the shared failed flag stops every lane.
 */
#include "platform/imaging/tiff_strip_decoders.h"

#include "platform/imaging/thread_split.h"
#include "platform/imaging/tiff_handle.h"

#include <algorithm>
#include <atomic>

namespace imaging {

struct TiffStripDecoders::Context {
    TiffHandle handle;
    TIFFRGBAImage img{};
    bool begun = false;

    Context(const FileRange& range, int page, int width, int height, bool stored) : handle(range) {
        TIFF* tif = handle.tif;
        if (!tif || !TIFFSetDirectory(tif, tdir_t(page))) return;
        std::uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        // Leaves begun false, which Run turns into a failed pass.
        if (int(w) != width || int(h) != height) return;  // replaced meanwhile
        if (stored) {
            begun = true;
            return;
        }
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 1, message)) return;
        begun = true;
        // Set after TIFFRGBAImageBegin, which resets it to bottom-left; earlier, rows would come
        // out bottom-up.
        img.req_orientation = ORIENTATION_TOPLEFT;
    }
    ~Context() {
        // img.tif stays null for stored pages, which never began an image. This body runs before
        // handle is destroyed, so the image ends while its TIFF is still open.
        if (begun && img.tif) TIFFRGBAImageEnd(&img);
    }
};

bool ReadStoredStrip(TIFF* tif, int fileTop, int rows, int width, int samples, void* into) {
    // 100 columns, 16 rows and 3 samples expect 4800 bytes; a shorter strip counts as not decoded.
    const tmsize_t expected = tmsize_t(width) * rows * samples;
    return TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, std::uint32_t(fileTop), 0), into, expected) == expected;
}

TiffStripDecoders::TiffStripDecoders(FileRange range, int page, int width, int height, int storedSamples)
    : m_range(std::move(range)), m_page(page), m_width(width), m_height(height), m_storedSamples(storedSamples) {}

TiffStripDecoders::~TiffStripDecoders() = default;

std::unique_ptr<TiffStripDecoders::Context> TiffStripDecoders::Take() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Context> context = std::move(m_idle.back());
            m_idle.pop_back();
            return context;
        }
    }
    // Built outside the lock, so lanes can open their handles at the same time.
    return std::make_unique<Context>(m_range, m_page, m_width, m_height, m_storedSamples != 0);
}

void TiffStripDecoders::Give(std::unique_ptr<Context> context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(context));
}

bool TiffStripDecoders::Run(std::vector<Job>& jobs, int atOnce) {
    if (jobs.empty()) return true;
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> next{0};
    // Each lane holds one handle and takes the next job left until none is: no more handles
    // than lanes, and a slow unit holds up no other.
    const int lanes = std::clamp(atOnce, 1, int(jobs.size()));
    // Sized from the first job alone, widened to 64 bits before multiplying.
    const std::int64_t work = std::int64_t(jobs.front().columns) * jobs.front().rows * 8 * std::int64_t(jobs.size());
    SplitRows(lanes, work / lanes, [&](int, int) {
        std::unique_ptr<Context> context;
        try {
            context = Take();
        } catch (const std::bad_alloc&) {
            failed = true;
            return;
        }
        if (!context->begun) failed = true;
        // The atomic increment gives each index to one lane.
        for (std::size_t i = next++; i < jobs.size() && !failed; i = next++) {
            Job& job = jobs[i];
            if (m_storedSamples) {
                job.ok = ReadStoredStrip(context->handle.tif, job.fileTop, job.rows, job.columns, m_storedSamples, job.pixels);
            } else {
                context->img.row_offset = job.fileTop;
                context->img.col_offset = job.fileLeft;
                job.ok = TIFFRGBAImageGet(&context->img, job.pixels, std::uint32_t(job.columns), std::uint32_t(job.rows)) != 0;
            }
            // Sticky once set, and checked even when the job decoded.
            if (context->handle.io.shrank) failed = true;
        }
        Give(std::move(context));
    });
    return !failed;
}

}  // namespace imaging
