// libFuzzer target for JPEG decoded in pieces (restart markers, or the entry points of the pass
// over the Huffman codes), against one pass over the same file: every row the pieces hand out
// must be the row one pass gives, at a scale and from a first row and column the input's last
// bytes choose; a file the pieces cannot cut must leave them out (no reader) or hand over to one
// pass, never give other rows. Pictures of any size are cut (the decoder only cuts large ones).
// Damaged files are the point: the seeds are small sound JPEGs of every sampling, with and
// without restart markers (fuzz/make_seeds.py writes them).
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/jpeg_piece_rows.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace imaging;

namespace {

// Rows [firstRow, end) of columns [x, x + width) through a reader, in runs of 7; empty when a
// read fails (then the rows before it are compared).
std::vector<std::uint8_t> Rows(RowReader& reader, int width, int bytes, int rows, bool* failed) {
    std::vector<std::uint8_t> out(std::size_t(width) * bytes * std::size_t(rows));
    const std::size_t row = std::size_t(width) * bytes;
    for (int y = 0; y < rows; y += 7) {
        const int n = std::min(7, rows - y);
        if (!reader.ReadRows(n, row, out.data() + row * std::size_t(y))) {
            out.resize(row * std::size_t(y));
            *failed = true;
            break;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("glimmora-fuzz", 0);
    if (fd < 0 || size < 4 || size > (1 << 20)) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const QString path = QString("/proc/self/fd/%1").arg(fd);
    const FileRange range = FileRange::Whole(FileStream::Open(path));
    JpegScanHeaders headers;
    if (!ReadJpegScanHeaders(range, headers) || headers.components == 4) return 0;  // CMYK inversion needs APP14
    if (std::int64_t(headers.width) * headers.height > 4'000'000) return 0;
    JpegHeader header;
    header.width = headers.width;
    header.height = headers.height;
    header.components = headers.components;

    const int num = 1 + data[size - 1] % 8;
    const Size out = JpegScaledSize(header.width, header.height, num);
    const int x = data[size - 2] % std::max(1, out.width);
    const int width = std::max(1, out.width - x - data[size - 3] % std::max(1, out.width - x));
    const int firstRow = data[size - 4] % std::max(1, out.height);
    const int bytes = header.components == 1 ? 1 : 3;

    const auto layout = ReadJpegPieceLayout(range, header);
    if (!layout) return 0;
    auto pieces = OpenJpegPieceRows(layout, header, num, x, width, firstRow, 3);
    if (!pieces) return 0;

    // One pass, through the decoder as the viewer opens the file, on one thread.
    SetSplitThreadLimit(1);
    const BitmapDecoderPtr decoder = CreateDecoderFromFile(path);
    const BitmapFramePtr frame = decoder ? decoder->GetFrame(0) : nullptr;
    BitmapSourcePtr scaled = frame;
    if (frame && num < 8) scaled = frame->CreateReduced(out.width, out.height);
    auto* sequence = scaled ? dynamic_cast<RowSequence*>(scaled.get()) : nullptr;
    auto onePass = sequence && scaled->GetSize() == out ? sequence->OpenRows(x, width, firstRow) : nullptr;
    SetSplitThreadLimit(0);
    if (!onePass) return 0;

    bool piecesFailed = false, onePassFailed = false;
    const std::vector<std::uint8_t> a = Rows(*pieces, width, bytes, out.height - firstRow, &piecesFailed);
    const std::vector<std::uint8_t> b = Rows(*onePass, width, bytes, out.height - firstRow, &onePassFailed);
    const std::size_t common = std::min(a.size(), b.size());
    if (piecesFailed != onePassFailed || !std::equal(a.begin(), a.begin() + std::ptrdiff_t(common), b.begin())) {
        std::fprintf(stderr, "pieces and one pass differ: %dx%d at %d/8, x %d width %d from row %d; failed %d %d\n",
                     header.width, header.height, num, x, width, firstRow, piecesFailed, onePassFailed);
        std::abort();
    }
    return 0;
}
