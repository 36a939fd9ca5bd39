#include "platform/imaging/tiff_decoder.h"

#include "platform/imaging/memory_bitmap.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"
#include "platform/imaging/tiff_handle.h"
#include "platform/imaging/tiff_row_packing.h"
#include "platform/imaging/tiff_strip_decoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace imaging {
namespace {

// Above this many bytes a strip's raster is not held whole: a huge strip is read a few
// scanlines at a time instead.
constexpr std::uint64_t kMaxUnitBytes = 64ull << 20;
// The most a pass holds at once (a unit that cannot go scanline by scanline, a row of tiles);
// a page that needs more is refused.
constexpr std::uint64_t kMaxHeldBytes = 256ull << 20;
// Rows converted at once when a strip is read scanline by scanline.
constexpr int kScanRows = 16;
// The most the strips decoded side by side may hold at once.
constexpr std::uint64_t kMaxBatchBytes = 32ull << 20;

// How a page's pixels are cut up in the file: strips (full-width units of rowsPerStrip rows) or
// tiles; a unit is one strip, or one tile of a row of tiles.
struct TiffLayout {
    bool tiled = false;
    int unitWidth = 0;   // tile width, or the picture width for strips
    int unitHeight = 0;  // tile height or rows per strip, at most the picture height
    int across = 1;      // units in a row of units
    int down = 0;        // rows of units
    bool contig = true;
    bool subsampled = false;  // YCbCr samples stored subsampled: only whole units decode
    std::uint64_t unitBytes = 0;  // the decoded size of one strip or tile, as libtiff allocates it
    // One flag a unit, row of units by row of units: its bytes (in every plane) lie inside the file.
    std::vector<std::uint8_t> present;
    // Where each unit's bytes start (its first plane's): units pointing at the same bytes
    // decode to the same pixels.
    std::vector<std::uint64_t> offset;
    bool Present(int row, int column) const { return present[std::size_t(row) * std::size_t(across) + std::size_t(column)] != 0; }
    std::uint64_t Offset(int row, int column) const { return offset[std::size_t(row) * std::size_t(across) + std::size_t(column)]; }
};

struct TiffPage {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Unknown;
    bool associatedAlpha = false;
    QByteArray iccProfile;
    TiffLayout layout;
    // Set (to the samples of a pixel) for strips of 8-bit gray, RGB or premultiplied RGBA,
    // sample after sample, the right way up: their bytes are our rows but for the colours'
    // order, and are read without libtiff's RGBA raster.
    int storedSamples = 0;
};

// Which strips or tiles the file really holds. A header may claim far more data than the file
// has (a bomb, or a file cut short): a unit outside the file is never handed to libtiff.
bool ReadLayout(TIFF* tif, std::uint64_t fileLength, int width, int height, TiffLayout& layout) {
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1, photometric = 0, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    if (samples == 0) return false;
    layout.contig = planar != PLANARCONFIG_SEPARATE;
    if (photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG) {
        std::uint16_t h = 1, v = 1;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
        layout.subsampled = h != 1 || v != 1;
    }
    layout.tiled = TIFFIsTiled(tif) != 0;
    if (layout.tiled) {
        std::uint32_t tw = 0, th = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
            th == 0 || tw > INT32_MAX || th > INT32_MAX)
            return false;
        layout.unitWidth = int(std::min<std::uint32_t>(tw, std::uint32_t(width)));
        layout.unitHeight = int(std::min<std::uint32_t>(th, std::uint32_t(height)));
        layout.across = int((std::uint64_t(width) + tw - 1) / tw);
        layout.down = int((std::uint64_t(height) + th - 1) / th);
        layout.unitBytes = TIFFTileSize64(tif);
    } else {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        if (rows == 0) return false;
        layout.unitWidth = width;
        layout.unitHeight = int(std::min<std::uint32_t>(rows, std::uint32_t(height)));
        layout.across = 1;
        layout.down = int((std::uint64_t(height) + layout.unitHeight - 1) / std::uint64_t(layout.unitHeight));
        layout.unitBytes = TIFFStripSize64(tif);
    }
    const std::uint64_t units = std::uint64_t(layout.across) * std::uint64_t(layout.down);
    const std::uint64_t stored = layout.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const int planes = layout.contig ? 1 : samples;
    if (units == 0 || stored < units * std::uint64_t(planes)) return false;
    // Two arrays of at least two bytes an entry (offsets, counts) describe the units; a file
    // too small to hold them claims a picture it cannot have.
    if (units > 1 && units > fileLength / 4) return false;
    try {
        layout.present.assign(std::size_t(units), 0);
        layout.offset.assign(std::size_t(units), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool any = false;
    for (int row = 0; row < layout.down; ++row)
        for (int column = 0; column < layout.across; ++column) {
            bool inside = true;
            for (int plane = 0; plane < planes && inside; ++plane) {
                const std::uint32_t strile =
                    layout.tiled ? TIFFComputeTile(tif, std::uint32_t(column) * std::uint32_t(layout.unitWidth),
                                                   std::uint32_t(row) * std::uint32_t(layout.unitHeight), 0,
                                                   std::uint16_t(plane))
                                 : TIFFComputeStrip(tif, std::uint32_t(row) * std::uint32_t(layout.unitHeight),
                                                    std::uint16_t(plane));
                int err = 0;
                const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strile, &err);
                const std::uint64_t count = err ? 0 : TIFFGetStrileByteCountWithErr(tif, strile, &err);
                inside = !err && offset > 0 && count > 0 && offset < fileLength && count <= fileLength - offset;
                if (plane == 0) layout.offset[std::size_t(row) * std::size_t(layout.across) + std::size_t(column)] = offset;
            }
            layout.present[std::size_t(row) * std::size_t(layout.across) + std::size_t(column)] = inside;
            any = any || inside;
        }
    return any;  // nothing of the picture is in the file
}

bool ReadPage(TIFF* tif, std::uint64_t fileLength, TiffPage& page) {
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return false;
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return false;
    page.width = int(w);
    page.height = int(h);
    std::uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK, extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    bool alpha = false;
    if (extraCount > 0 && extra) {
        alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA ||
                (extra[0] == EXTRASAMPLE_UNSPECIFIED && samples > 3);
        // libtiff's RGBA interface premultiplies unassociated alpha too, so every alpha page
        // needs undoing.
        page.associatedAlpha = alpha;
    }
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples == 1;
    page.format = alpha ? PixelFormat::BGRA32 : (gray ? PixelFormat::Gray8 : PixelFormat::BGR24);
    std::uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0 && iccLength < (1u << 30))
        page.iccProfile = QByteArray(static_cast<const char*>(icc), int(iccLength));
    if (!ReadLayout(tif, fileLength, page.width, page.height, page.layout)) return false;
    std::uint16_t bits = 1, sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE,
                  orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const bool rgb = photometric == PHOTOMETRIC_RGB &&
                     ((samples == 3 && extraCount == 0) ||
                      (samples == 4 && extraCount == 1 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA));
    const bool plainGray = photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && extraCount == 0;
    if ((rgb || plainGray) && bits == 8 && sampleFormat == SAMPLEFORMAT_UINT && orientation == ORIENTATION_TOPLEFT &&
        !page.layout.tiled && page.layout.contig && compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG)
        page.storedSamples = samples;
    return true;
}

// One pass over a page's rows, top to bottom, in the picture's orientation. The file is read a
// unit at a time (a strip, or the tiles of a row of tiles that the columns need), so only one
// unit's raster is ever held. A unit that is not in the file or does not decode comes out blank
// (zero); the pass fails only when nothing at all decoded, or the file shrank.
class TiffRowReader final : public RowReader {
public:
    TiffRowReader(std::shared_ptr<const TiffPage> page, int x, int width)
        : m_page(std::move(page)), m_layout(m_page->layout), m_x(x), m_width(width) {}
    ~TiffRowReader() override {
        if (m_begun) TIFFRGBAImageEnd(&m_img);
    }

    bool Open(const FileRange& range, int index, int firstRow) {
        m_handle = std::make_unique<TiffHandle>(range);
        TIFF* tif = m_handle->tif;
        if (!tif || !TIFFSetDirectory(tif, tdir_t(index))) return false;
        std::uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        if (int(w) != m_page->width || int(h) != m_page->height) return false;  // replaced meanwhile
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&m_img, tif, 1, message)) return false;
        m_begun = true;
        // Rows come out top-down whatever the file's orientation; libtiff mirrors each unit it
        // reads, and the units are visited in the mirrored order here.
        m_img.req_orientation = ORIENTATION_TOPLEFT;
        switch (m_img.orientation) {
        case ORIENTATION_TOPRIGHT:
        case ORIENTATION_RIGHTTOP: m_flipX = true; break;
        case ORIENTATION_BOTRIGHT:
        case ORIENTATION_RIGHTBOT: m_flipX = m_flipY = true; break;
        case ORIENTATION_BOTLEFT:
        case ORIENTATION_LEFTBOT: m_flipY = true; break;
        default: break;
        }
        const std::uint64_t unitRaster =
            std::uint64_t(m_layout.unitWidth) * std::uint64_t(m_layout.unitHeight) * 4 * (m_layout.tiled ? 2 : 1);
        if (unitRaster > kMaxUnitBytes || m_layout.unitBytes > kMaxUnitBytes) {
            // A huge strip goes scanline by scanline when its samples allow; otherwise only a
            // unit of a bounded size is read at all.
            m_scanlines = !m_layout.tiled && m_layout.contig && !m_layout.subsampled && !m_flipY &&
                          m_img.isContig;
            if (!m_scanlines && (unitRaster > kMaxHeldBytes || m_layout.unitBytes > kMaxHeldBytes))
                return false;
        }
        const std::uint64_t tileBytes = std::uint64_t(m_layout.unitWidth) * std::uint64_t(m_layout.unitHeight) * 4;
        std::uint64_t wantedColumns = 0;
        if (m_layout.tiled) {
            // The row of tiles the columns need is held whole, and the tile kept aside.
            for (int column = 0; column < m_layout.across; ++column) wantedColumns += Wanted(column) ? 1 : 0;
            if ((wantedColumns + 1) * tileBytes > kMaxHeldBytes) return false;
            // Tiles decode side by side: that row and, while they fit the batch's bytes, enough of
            // the next rows to keep every thread busy.
            const int threads = SplitThreadLimit();
            if (threads > 1 && wantedColumns > 0) {
                const std::uint64_t rowBytes = wantedColumns * tileBytes;
                const std::uint64_t busy = (std::uint64_t(threads) * 4 + wantedColumns - 1) / wantedColumns;
                m_tileBatchRows = int(std::max<std::uint64_t>(
                    1, std::min<std::uint64_t>({busy, kMaxBatchBytes / rowBytes, std::uint64_t(m_layout.down)})));
                // Each handle at work holds a tile's samples and raster of its own. A single tile, or
                // room for a single handle: one after another.
                m_tilesAtOnce = int(std::min<std::uint64_t>(threads, kMaxBatchBytes / (tileBytes + m_layout.unitBytes)));
                if ((m_tileBatchRows == 1 && wantedColumns == 1) || m_tilesAtOnce < 2) m_tileBatchRows = 0;
            }
        }
        const int bandRows = m_scanlines ? kScanRows : m_layout.unitHeight;
        m_stored = m_scanlines ? 0 : m_page->storedSamples;
        // Strips decode side by side, a batch of the next ones at a time, each on a handle of its own.
        const std::uint64_t stripBytes =
            std::uint64_t(m_page->width) * std::uint64_t(m_layout.unitHeight) * std::uint64_t(m_stored ? m_stored : 4);
        m_batchStride = std::size_t((stripBytes + 3) / 4);
        if (!m_layout.tiled && !m_scanlines && m_layout.down > 1 && SplitThreadLimit() > 1)
            m_batchCap = int(std::min<std::uint64_t>(
                {kMaxBatchBytes / stripBytes, std::uint64_t(SplitThreadLimit()) * 2, std::uint64_t(m_layout.down)}));
        if (m_batchCap < 2) m_batchCap = 0;
        try {
            if (m_layout.tiled) {
                // Only the tiles the columns need, each kept as libtiff wrote it.
                const std::size_t tile = std::size_t(tileBytes / 4);
                m_tiles.resize(std::size_t(m_layout.across));
                for (int column = 0; column < m_layout.across; ++column) {
                    Tile& t = m_tiles[std::size_t(column)];
                    const int fileLeft = column * m_layout.unitWidth;
                    t.columns = std::min(m_layout.unitWidth, m_page->width - fileLeft);
                    t.left = m_flipX ? m_page->width - fileLeft - t.columns : fileLeft;
                    if (Wanted(column) && !m_tileBatchRows) t.store.resize(tile);
                }
                m_shared.resize(tile);
                if (m_tileBatchRows) {
                    const std::size_t jobs = std::size_t(m_tileBatchRows) * std::size_t(wantedColumns);
                    m_batchStore.resize(jobs * tile);
                    m_tileJobs.reserve(jobs);
                    m_batchRowUnits.reserve(std::size_t(m_tileBatchRows));
                    m_batchTiles.resize(std::size_t(m_tileBatchRows) * std::size_t(m_layout.across));
                    m_decoders = std::make_unique<TiffStripDecoders>(range, index, m_page->width, m_page->height);
                }
            } else if (m_batchCap) {
                m_batchStore.resize(std::size_t(m_batchCap) * m_batchStride);
                m_decoders = std::make_unique<TiffStripDecoders>(range, index, m_page->width, m_page->height,
                                                                 m_stored);
            } else {
                m_band.resize(std::size_t(m_page->width) * std::size_t(bandRows));
                m_bandPixels = m_band.data();
            }
            if (m_scanlines) {
                m_scanlineBytes = std::size_t(TIFFScanlineSize64(tif));
                if (m_scanlineBytes == 0) return false;
                m_scan.resize(m_scanlineBytes * kScanRows);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_next = 0;
        m_firstRow = firstRow;
        return SkipRows(firstRow);
    }

    bool ReadRows(int count, std::size_t stride, std::uint8_t* buffer) override {
        for (int k = 0; k < count; ++k, ++m_next) {
            if (m_next >= m_page->height) return false;
            if (m_next >= m_bandTop + m_bandRows && !Fill(m_next)) return false;
            std::uint8_t* out = buffer + std::size_t(k) * stride;
            if (m_bandBlank) {
                std::memset(out, 0, std::size_t(m_width) * std::size_t(BitsPerPixel(m_page->format) / 8));
                continue;
            }
            const std::size_t y = std::size_t(m_next - m_bandTop);
            if (!m_layout.tiled) {
                const std::size_t at = y * std::size_t(m_page->width) + std::size_t(m_x);
                if (m_stored)
                    PackStoredRow(reinterpret_cast<const std::uint8_t*>(m_bandPixels) + at * std::size_t(m_stored), m_width,
                                  m_stored, out);
                else
                    PackRow(&m_bandPixels[at], m_width, m_page->format, m_page->associatedAlpha, out);
                continue;
            }
            const int bytes = BitsPerPixel(m_page->format) / 8;
            for (const Tile& t : m_tiles) {
                const int from = std::max(t.left, m_x), to = std::min(t.left + t.columns, m_x + m_width);
                if (from >= to) continue;
                std::uint8_t* at = out + std::size_t(from - m_x) * std::size_t(bytes);
                if (t.pixels)
                    PackRow(t.pixels + y * std::size_t(t.columns) + std::size_t(from - t.left), to - from, m_page->format,
                            m_page->associatedAlpha, at);
                else
                    std::memset(at, 0, std::size_t(to - from) * std::size_t(bytes));
            }
        }
        // A pass over the whole page that found nothing to decode: the picture is not there at
        // all. A part of it may well be blank.
        const bool wholePage = m_firstRow == 0 && m_x == 0 && m_width == m_page->width;
        return !wholePage || m_next < m_page->height || m_decodedAny;
    }

    bool SkipRows(int count) override {
        if (count < 0 || m_next + std::int64_t(count) > m_page->height) return false;
        m_next += count;
        return true;
    }

private:
    // Makes the band hold the unit (or, scanline by scanline, the rows) that starts at or covers
    // picture row `row`.
    bool Fill(int row) {
        if (m_scanlines) return FillScanlines(row);
        const int height = m_page->height;
        const int unitH = m_layout.unitHeight;
        const int fileRow = m_flipY ? height - 1 - row : row;
        const int unit = fileRow / unitH;
        const int fileTop = unit * unitH;
        const int rows = std::min(unitH, height - fileTop);
        m_bandTop = m_flipY ? height - fileTop - rows : fileTop;
        m_bandRows = rows;
        const std::size_t width = std::size_t(m_page->width);
        m_img.row_offset = fileTop;
        if (!m_layout.tiled) {
            if (m_batchCap) return FillFromBatch(unit);
            m_img.col_offset = 0;
            const UnitKey key{m_layout.Offset(unit, 0), rows, int(width)};
            const bool present = m_layout.Present(unit, 0);
            if (present && m_layout.contig && key == m_bandKey) return true;  // the same bytes as the band holds
            const bool ok =
                present && (m_stored
                                ? ReadStoredStrip(m_handle->tif, fileTop, rows, int(width), m_stored, m_band.data())
                                : TIFFRGBAImageGet(&m_img, m_band.data(), std::uint32_t(width), std::uint32_t(rows)));
            if (m_handle->io.shrank) return false;
            m_bandBlank = !ok;
            m_bandKey = ok ? key : UnitKey{};
            m_decodedAny = m_decodedAny || ok;
            return true;
        }
        m_bandBlank = false;
        if (m_tileBatchRows) return FillTilesFromBatch(unit);
        KeepLastTileAside();
        for (int column = 0; column < m_layout.across; ++column) {
            Tile& t = m_tiles[std::size_t(column)];
            t.pixels = nullptr;
            if (!Wanted(column)) continue;
            const UnitKey key{m_layout.Offset(unit, column), rows, t.columns};
            if (!m_layout.Present(unit, column)) continue;
            if (m_layout.contig && m_lastPixels && key == m_lastKey) {
                t.pixels = m_lastPixels;  // the same bytes as the tile read last
                continue;
            }
            m_img.col_offset = column * m_layout.unitWidth;
            const bool ok = TIFFRGBAImageGet(&m_img, t.store.data(), std::uint32_t(t.columns), std::uint32_t(rows));
            if (m_handle->io.shrank) return false;
            if (!ok) continue;
            t.pixels = t.store.data();
            m_lastKey = key;
            m_lastPixels = t.pixels;
            m_decodedAny = true;
        }
        return true;
    }

    // The tile decoded last may reappear (tiles that share their bytes): keeps its pixels apart
    // from the tiles the next row overwrites.
    void KeepLastTileAside() {
        if (m_lastPixels && m_lastPixels != m_shared.data()) {
            std::memcpy(m_shared.data(), m_lastPixels, std::size_t(m_lastKey.columns) * std::size_t(m_lastKey.rows) * 4);
            m_lastPixels = m_shared.data();
        }
    }

    // Points the band's tiles at row of tiles `unit`, decoding it with the rows of tiles that
    // follow it in the order rows are asked for when the current batch does not hold it. The
    // same rules as one tile after another: tiles outside the file or not decoding are blank, a
    // tile with the bytes of the one before it is decoded once.
    bool FillTilesFromBatch(int unit) {
        const std::size_t across = std::size_t(m_layout.across);
        for (std::size_t k = 0; k < m_batchRowUnits.size(); ++k)
            if (m_batchRowUnits[k] == unit) return ShowTileRow(k);
        KeepLastTileAside();
        m_batchRowUnits.clear();
        m_tileJobs.clear();
        const int height = m_page->height;
        const int unitH = m_layout.unitHeight;
        const std::size_t tilePixels = std::size_t(m_layout.unitWidth) * std::size_t(unitH);
        const int step = m_flipY ? -1 : 1;
        UnitKey queued;  // of the job queued last
        for (int u = unit; u >= 0 && u < m_layout.down && int(m_batchRowUnits.size()) < m_tileBatchRows; u += step) {
            const int rows = std::min(unitH, height - u * unitH);
            const std::uint32_t** row = &m_batchTiles[m_batchRowUnits.size() * across];
            m_batchRowUnits.push_back(u);
            for (int column = 0; column < m_layout.across; ++column) {
                row[column] = nullptr;
                if (!Wanted(column) || !m_layout.Present(u, column)) continue;
                const Tile& t = m_tiles[std::size_t(column)];
                const UnitKey key{m_layout.Offset(u, column), rows, t.columns};
                if (m_layout.contig && m_lastPixels && key == m_lastKey) {
                    row[column] = m_lastPixels;  // the same bytes as the tile decoded last
                    continue;
                }
                if (m_layout.contig && !m_tileJobs.empty() && key == queued) {
                    row[column] = m_tileJobs.back().pixels;  // the same bytes as the tile before it
                    continue;
                }
                std::uint32_t* into = m_batchStore.data() + m_tileJobs.size() * tilePixels;
                m_tileJobs.push_back({u * unitH, rows, into, column * m_layout.unitWidth, t.columns});
                queued = key;
                row[column] = into;
            }
        }
        if (!m_decoders->Run(m_tileJobs, m_tilesAtOnce)) return false;
        for (const TiffStripDecoders::Job& job : m_tileJobs) {
            if (job.ok) {
                m_decodedAny = true;
                m_lastPixels = job.pixels;  // the last one that decoded, in the order of the file
                m_lastKey = UnitKey{m_layout.Offset(job.fileTop / unitH, job.fileLeft / m_layout.unitWidth), job.rows,
                                    job.columns};
                continue;
            }
            std::replace(m_batchTiles.begin(), m_batchTiles.begin() + std::ptrdiff_t(m_batchRowUnits.size() * across),
                         static_cast<const std::uint32_t*>(job.pixels), static_cast<const std::uint32_t*>(nullptr));
        }
        return ShowTileRow(0);
    }

    // The band's tiles are those of the batch's row `k`.
    bool ShowTileRow(std::size_t k) {
        const std::uint32_t* const* row = &m_batchTiles[k * std::size_t(m_layout.across)];
        for (std::size_t column = 0; column < m_tiles.size(); ++column) m_tiles[column].pixels = row[column];
        return true;
    }

    // Points the band at strip `unit`, decoding it with the strips that follow it in the order
    // rows are asked for when the current batch does not hold it.
    bool FillFromBatch(int unit) {
        for (const BatchUnit& held : m_batch)
            if (held.unit == unit) {
                m_bandPixels = held.pixels;
                m_bandBlank = held.pixels == nullptr;
                return true;
            }
        m_batch.clear();
        const int height = m_page->height;
        const int unitH = m_layout.unitHeight;
        std::vector<TiffStripDecoders::Job> jobs;
        std::vector<UnitKey> keys;
        const int step = m_flipY ? -1 : 1;
        // Strips missing from the file or sharing bytes take no slot; a run of them is bounded too.
        const std::size_t maxEntries = std::size_t(m_batchCap) * 16;
        for (int u = unit; u >= 0 && u < m_layout.down && int(jobs.size()) < m_batchCap && m_batch.size() < maxEntries;
             u += step) {
            const int rows = std::min(unitH, height - u * unitH);
            BatchUnit entry{u, nullptr};
            const UnitKey key{m_layout.Offset(u, 0), rows, m_page->width};
            if (m_layout.Present(u, 0)) {
                for (std::size_t k = 0; k < keys.size() && m_layout.contig; ++k)
                    if (keys[k] == key) entry.pixels = m_batch[k].pixels;  // the same bytes: the same pixels
                if (!entry.pixels) {
                    std::uint32_t* into = m_batchStore.data() + jobs.size() * m_batchStride;
                    jobs.push_back({u * unitH, rows, into, 0, m_page->width});
                    entry.pixels = into;
                }
            }
            m_batch.push_back(entry);
            keys.push_back(entry.pixels ? key : UnitKey{});
        }
        if (!m_decoders->Run(jobs, m_batchCap)) return false;
        for (const TiffStripDecoders::Job& job : jobs) {
            m_decodedAny = m_decodedAny || job.ok;
            if (job.ok) continue;
            for (BatchUnit& entry : m_batch)
                if (entry.pixels == job.pixels) entry.pixels = nullptr;  // comes out blank
        }
        m_bandPixels = m_batch.front().pixels;
        m_bandBlank = m_bandPixels == nullptr;
        return true;
    }

    // Whether the columns asked for reach into a column of tiles.
    bool Wanted(int column) const {
        const int fileLeft = column * m_layout.unitWidth;
        const int cols = std::min(m_layout.unitWidth, m_page->width - fileLeft);
        const int left = m_flipX ? m_page->width - fileLeft - cols : fileLeft;
        return left < m_x + m_width && left + cols > m_x;
    }

    // Huge strips, decoded row after row in file order (its picture is not flipped
    // upside down); after a failed scanline the rest is blank.
    bool FillScanlines(int row) {
        const int rows = std::min(kScanRows, m_page->height - row);
        const std::size_t width = std::size_t(m_page->width);
        m_bandTop = row;
        m_bandRows = rows;
        int decoded = 0;
        if (!m_scanFailed) {
            while (m_scanRow < row + rows) {
                if (!m_layout.Present(m_scanRow / m_layout.unitHeight, 0)) {
                    m_scanFailed = true;
                    break;
                }
                std::uint8_t* into = m_scan.data() + std::size_t(std::max(0, m_scanRow - row)) * m_scanlineBytes;
                if (TIFFReadScanline(m_handle->tif, into, std::uint32_t(m_scanRow), 0) < 0) {
                    m_scanFailed = true;
                    break;
                }
                ++m_scanRow;
            }
            if (m_handle->io.shrank) return false;
            decoded = std::max(0, std::min(rows, m_scanRow - row));
        }
        if (decoded > 0) {
            m_img.put.contig(&m_img, m_band.data(), 0, std::uint32_t(row), std::uint32_t(width), std::uint32_t(decoded), 0,
                             0, m_scan.data());
            if (m_flipX)
                for (int y = 0; y < decoded; ++y) std::reverse(&m_band[std::size_t(y) * width], &m_band[std::size_t(y + 1) * width]);
            m_decodedAny = true;
        }
        std::fill(m_band.begin() + std::ptrdiff_t(std::size_t(decoded) * width), m_band.begin() + std::ptrdiff_t(std::size_t(rows) * width), 0u);
        return true;
    }

    std::shared_ptr<const TiffPage> m_page;
    const TiffLayout& m_layout;
    int m_x;
    int m_width;
    std::unique_ptr<TiffHandle> m_handle;
    TIFFRGBAImage m_img{};
    bool m_begun = false;
    bool m_flipX = false;
    bool m_flipY = false;
    bool m_scanlines = false;
    int m_stored = 0;  // strips read as stored, this many samples a pixel; 0: libtiff's RGBA rows
    bool m_scanFailed = false;
    int m_scanRow = 0;  // the next scanline of the file to decode
    std::size_t m_scanlineBytes = 0;
    std::vector<std::uint8_t> m_scan;
    std::vector<std::uint32_t> m_band;  // strips: picture rows [m_bandTop, m_bandTop + m_bandRows), full width
    const std::uint32_t* m_bandPixels = nullptr;  // strips: the band's rows, in m_band or a batch
    // Strips decoded side by side: the batch now held, in the order rows are asked for.
    struct BatchUnit {
        int unit;
        const std::uint32_t* pixels;  // nullptr: blank
    };
    int m_batchCap = 0;  // strips decoded at once; 0: one after another on m_handle
    std::size_t m_batchStride = 0;  // of a strip in m_batchStore
    std::unique_ptr<TiffStripDecoders> m_decoders;
    std::vector<std::uint32_t> m_batchStore;
    std::vector<BatchUnit> m_batch;
    // Tiles: the current row of tiles, each where libtiff put it.
    struct Tile {
        std::vector<std::uint32_t> store;
        const std::uint32_t* pixels = nullptr;  // nullptr: blank
        int left = 0;                           // the picture column of its first pixel
        int columns = 0;
    };
    std::vector<Tile> m_tiles;
    // Tiles decoded side by side: rows of tiles at once (0: one tile after another on m_handle),
    // the rows held (in the order rows are asked for) and their tiles, `across` pointers a row.
    int m_tileBatchRows = 0;
    int m_tilesAtOnce = 0;
    std::vector<int> m_batchRowUnits;
    std::vector<const std::uint32_t*> m_batchTiles;
    std::vector<TiffStripDecoders::Job> m_tileJobs;
    std::vector<std::uint32_t> m_shared;
    int m_bandTop = 0;
    int m_bandRows = 0;
    bool m_bandBlank = false;  // the band's unit is missing: its rows are all zero
    // A decoded unit: where its bytes start and its size in pixels.
    struct UnitKey {
        std::uint64_t offset = 0;
        int rows = 0;
        int columns = 0;
        bool operator==(const UnitKey&) const = default;
    };
    UnitKey m_bandKey;  // of the strip the band holds
    UnitKey m_lastKey;  // of the tile decoded last, whose pixels are at m_lastPixels
    const std::uint32_t* m_lastPixels = nullptr;
    int m_next = 0;
    int m_firstRow = 0;
    bool m_decodedAny = false;
};

class TiffFrame final : public BitmapFrame, public RowSequence {
public:
    TiffFrame(FileRange range, int index, TiffPage page)
        : m_range(std::move(range)), m_index(index), m_page(std::make_shared<const TiffPage>(std::move(page))) {}
    Size GetSize() const override { return {m_page->width, m_page->height}; }
    PixelFormat GetPixelFormat() const override { return m_page->format; }
    QByteArray GetColorProfile() const override { return m_page->iccProfile; }

    bool CopyPixels(const Rect* rect, std::size_t stride, std::size_t bufferSize, std::uint8_t* buffer) override {
        Rect r;
        if (!CheckCopyRequest(GetSize(), m_page->format, rect, stride, bufferSize, buffer, r)) return false;
        auto reader = Open(r.x, r.width, r.y);
        return reader && reader->ReadRows(r.height, stride, buffer);
    }

    std::unique_ptr<RowReader> OpenRows(int x, int width, int firstRow) override { return Open(x, width, firstRow); }

private:
    std::unique_ptr<TiffRowReader> Open(int x, int width, int firstRow) {
        if (x < 0 || width <= 0 || firstRow < 0 || std::int64_t(x) + width > m_page->width || firstRow >= m_page->height)
            return nullptr;
        if (!PixelsFit(m_page->width, m_page->height, 32)) return nullptr;
        auto reader = std::make_unique<TiffRowReader>(m_page, x, width);
        if (!reader->Open(m_range, m_index, firstRow)) return nullptr;
        return reader;
    }

    FileRange m_range;
    int m_index;
    std::shared_ptr<const TiffPage> m_page;
};

class TiffDecoder final : public BitmapDecoder {
public:
    TiffDecoder(FileRange range, int pages) : m_range(std::move(range)), m_frames(std::size_t(pages)) {}
    ContainerFormat GetContainerFormat() const override { return ContainerFormat::Tiff; }
    int GetFrameCount() const override { return int(m_frames.size()); }
    BitmapFramePtr GetFrame(int index) override {
        if (index < 0 || index >= GetFrameCount()) return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& slot = m_frames[std::size_t(index)];
        if (!slot.opened) {
            slot.opened = true;
            TiffHandle handle(m_range);
            TiffPage page;
            if (handle.tif && TIFFSetDirectory(handle.tif, tdir_t(index)) && ReadPage(handle.tif, m_range.length, page))
                slot.frame = std::make_shared<TiffFrame>(m_range, index, std::move(page));
        }
        return slot.frame;
    }

private:
    struct Slot {
        bool opened = false;
        BitmapFramePtr frame;
    };
    FileRange m_range;
    std::vector<Slot> m_frames;
    std::mutex m_mutex;
};

// A camera's raw file in TIFF form (DNG, and the makers' own kinds: a reduced preview first with
// the sensor data in a sub-IFD, or the sensor data itself). Its first page is no picture to show
// as a TIFF: it is left to the camera-raw decoder, which develops it and turns it upright.
bool HoldsCameraRaw(TIFF* tif, const FileRange& range) {
    std::uint8_t head[10] = {};
    if (range.ReadAt(0, sizeof head, head) && head[8] == 'C' && head[9] == 'R')
        return true;  // the makers' mark at byte 8
    // The tag's value is fetched with or without a count as libtiff defines the field.
    void* dngVersion = nullptr;
    const TIFFField* field = TIFFFieldWithTag(tif, TIFFTAG_DNGVERSION);
    if (field && TIFFFieldPassCount(field)) {
        std::uint32_t count = 0;
        if (TIFFGetField(tif, TIFFTAG_DNGVERSION, &count, &dngVersion) && count > 0 && dngVersion) return true;
    } else if (field && TIFFGetField(tif, TIFFTAG_DNGVERSION, &dngVersion) && dngVersion) {
        return true;
    }
    std::uint16_t photometric = 0;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && (photometric == PHOTOMETRIC_CFA || photometric == 34892))
        return true;  // colour filter array, linear raw
    std::uint32_t subfileType = 0;
    std::uint16_t subIfds = 0;
    void* subIfdOffsets = nullptr;
    return TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfileType) && (subfileType & FILETYPE_REDUCEDIMAGE) &&
           TIFFGetField(tif, TIFFTAG_SUBIFD, &subIfds, &subIfdOffsets) && subIfds > 0;
}

}  // namespace

BitmapDecoderPtr OpenTiffDecoder(const FileRange& range) {
    TiffHandle handle(range);
    if (!handle.tif || HoldsCameraRaw(handle.tif, range)) return nullptr;
    TiffPage first;
    if (!ReadPage(handle.tif, range.length, first)) return nullptr;
    const tdir_t pages = TIFFNumberOfDirectories(handle.tif);
    if (pages == 0) return nullptr;
    return std::make_shared<TiffDecoder>(range, int(pages));
}

bool IsCameraRawTiff(const FileRange& range) {
    TiffHandle handle(range);
    return handle.tif && HoldsCameraRaw(handle.tif, range);
}

}  // namespace imaging
