// The floor of a PNG fit: the fastest whole decode of one file with each packaged library, on
// one thread, rows discarded, against our own rows (one thread, and inflated on a helper).
//   bench_png_floor [benchmark flags] FILE.png
// (or PNG_FLOOR_FILE=FILE.png). The file is read into memory once; every case decodes from there
// except ours, which reads the file as the viewer does (from the page cache after the first run).
// - Libpng: libpng + zlib, the way our libpng path calls it (no zlib check sum).
// - Spng: libspng + zlib, progressive rows in the file's own format (when built with libspng).
// - ZlibInflateOnly: zlib inflating the IDAT data alone, no unfiltering: the part no reader of
//   zlib goes below on one thread.
// - LibdeflateWhole: the IDAT data gathered and inflated whole by libdeflate, then unfiltered.
//   Fastest, but it holds the compressed data and the whole raw picture (counter "heldMB"),
//   more than a fit's memory allows.
// - Ours/threads:1 and Ours/threads:0: our RowSequence reader, on the calling thread alone and
//   with the helper thread inflating.
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/png_unfilter.h"
#include "platform/imaging/scaler_rows.h"
#include "platform/imaging/thread_split.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>
#ifdef GLIMMORA_BENCH_SPNG
#include <spng.h>
#endif
#include <isa-l/igzip_lib.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace imaging;

namespace {

std::string g_path;

struct PngFile {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0, height = 0;
    int channels = 0;                 // of the stored pixels (8-bit only)
    std::vector<std::uint8_t> idat;   // the IDAT chunks' data, concatenated
};

std::uint32_t Be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

const PngFile& TheFile() {
    static PngFile f = [] {
        PngFile file;
        if (FILE* in = std::fopen(g_path.c_str(), "rb")) {
            std::fseek(in, 0, SEEK_END);
            file.bytes.resize(std::size_t(std::ftell(in)));
            std::fseek(in, 0, SEEK_SET);
            if (std::fread(file.bytes.data(), 1, file.bytes.size(), in) != file.bytes.size()) file.bytes.clear();
            std::fclose(in);
        }
        const auto& b = file.bytes;
        if (b.size() < 33 || b[24] != 8) return file;
        file.width = Be32(&b[16]);
        file.height = Be32(&b[20]);
        file.channels = b[25] == 0 ? 1 : b[25] == 2 ? 3 : b[25] == 4 ? 2 : b[25] == 6 ? 4 : 0;
        for (std::size_t pos = 8; pos + 12 <= b.size();) {
            const std::size_t length = Be32(&b[pos]);
            if (pos + 12 + length > b.size()) break;
            if (std::memcmp(&b[pos + 4], "IDAT", 4) == 0)
                file.idat.insert(file.idat.end(), b.begin() + std::ptrdiff_t(pos + 8),
                                 b.begin() + std::ptrdiff_t(pos + 8 + length));
            pos += 12 + length;
        }
        return file;
    }();
    return f;
}

bool Usable(benchmark::State& state) {
    const PngFile& f = TheFile();
    if (f.channels == 0 || f.idat.empty()) {
        state.SkipWithError("not an 8-bit, non-indexed PNG file (give one as the last argument)");
        return false;
    }
    return true;
}

struct MemoryInput {
    const std::uint8_t* data;
    std::size_t left;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > in->left) png_error(png, "short");
    std::memcpy(out, in->data, length);
    in->data += length;
    in->left -= length;
}

bool LibpngRows(const PngFile& f, std::vector<std::uint8_t>& row) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryInput in{f.bytes.data(), f.bytes.size()};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &in, ReadFromMemory);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    png_read_update_info(png, info);
    for (std::uint32_t y = 0; y < f.height; ++y) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_Libpng(benchmark::State& state) {
    if (!Usable(state)) return;
    const PngFile& f = TheFile();
    std::vector<std::uint8_t> row(std::size_t(f.width) * f.channels + 16);
    for (auto _ : state) {
        if (!LibpngRows(f, row)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(row.data());
    }
}

#ifdef GLIMMORA_BENCH_SPNG
void BM_Spng(benchmark::State& state) {
    if (!Usable(state)) return;
    const PngFile& f = TheFile();
    std::vector<std::uint8_t> row(std::size_t(f.width) * f.channels);
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, f.bytes.data(), f.bytes.size());
        size_t size = 0;
        bool ok = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0 &&
                  spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) == 0;
        for (std::uint32_t y = 0; ok && y < f.height; ++y) {
            const int r = spng_decode_row(ctx, row.data(), row.size());
            ok = r == 0 || (r == SPNG_EOI && y + 1 == f.height);
        }
        spng_ctx_free(ctx);
        if (!ok) state.SkipWithError("libspng failed");
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_Spng)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_ZlibInflateOnly(benchmark::State& state) {
    if (!Usable(state)) return;
    const PngFile& f = TheFile();
    std::vector<std::uint8_t> out(std::size_t(256) << 10);
    for (auto _ : state) {
        z_stream z{};
        inflateInit(&z);
        inflateValidate(&z, 0);
        z.next_in = const_cast<Bytef*>(f.idat.data());
        z.avail_in = uInt(f.idat.size());
        int r = Z_OK;
        while (r == Z_OK) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            r = inflate(&z, Z_NO_FLUSH);
        }
        inflateEnd(&z);
        if (r != Z_STREAM_END) state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
}

// The same with ISA-L's inflater, which keeps its own history as zlib does.
void BM_IsalInflateOnly(benchmark::State& state) {
    if (!Usable(state)) return;
    const PngFile& f = TheFile();
    std::vector<std::uint8_t> out(std::size_t(256) << 10);
    for (auto _ : state) {
        auto isal = std::make_unique<inflate_state>();
        isal_inflate_init(isal.get());
        isal->crc_flag = ISAL_ZLIB;
        isal->next_in = const_cast<std::uint8_t*>(f.idat.data());
        isal->avail_in = std::uint32_t(f.idat.size());
        std::uint64_t total = 0;
        int r = ISAL_DECOMP_OK;
        while (r == ISAL_DECOMP_OK && isal->block_state != ISAL_BLOCK_FINISH) {
            isal->next_out = out.data();
            isal->avail_out = std::uint32_t(out.size());
            r = isal_inflate(isal.get());
            total += out.size() - isal->avail_out;
            if (isal->avail_out == out.size() && isal->avail_in == 0) break;
        }
        if (r != ISAL_DECOMP_OK || total != (std::uint64_t(f.width) * f.channels + 1) * f.height)
            state.SkipWithError("ISA-L failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_LibdeflateWhole(benchmark::State& state) {
    if (!Usable(state)) return;
    const PngFile& f = TheFile();
    const std::size_t stored = std::size_t(f.width) * f.channels, filtered = stored + 1;
    std::vector<std::uint8_t> previous(stored), current(stored);
    for (auto _ : state) {
        // Gathering the chunks is part of the work: IDATs are scattered over the file.
        std::vector<std::uint8_t> compressed(f.idat);
        std::vector<std::uint8_t> raw(filtered * f.height);
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        size_t got = 0;
        const bool ok = libdeflate_zlib_decompress(d, compressed.data(), compressed.size(), raw.data(), raw.size(),
                                                   &got) == LIBDEFLATE_SUCCESS;
        libdeflate_free_decompressor(d);
        if (!ok || got != raw.size()) state.SkipWithError("libdeflate failed");
        std::fill(previous.begin(), previous.end(), 0);
        for (std::uint32_t y = 0; ok && y < f.height; ++y) {
            const std::uint8_t* row = &raw[filtered * y];
            UnfilterPngRow(row[0], row + 1, previous.data(), current.data(), stored, f.channels);
            previous.swap(current);
        }
        benchmark::DoNotOptimize(previous.data());
    }
    state.counters["heldMB"] = double(f.idat.size() + filtered * f.height) / 1048576.0;
}

void BM_Ours(benchmark::State& state) {
    if (!Usable(state)) return;
    const PngFile& f = TheFile();
    SetSplitThreadLimit(int(state.range(0)));
    const std::size_t rowBytes = std::size_t(f.width) * std::size_t(f.channels == 2 ? 4 : f.channels);
    std::vector<std::uint8_t> rows(rowBytes * 16);
    for (auto _ : state) {
        auto decoder = CreateDecoderFromFile(QString::fromStdString(g_path));
        auto frame = decoder ? decoder->GetFrame(0) : nullptr;
        auto* sequence = dynamic_cast<RowSequence*>(frame.get());
        std::unique_ptr<RowReader> reader = sequence ? sequence->OpenRows(0, int(f.width), 0) : nullptr;
        bool ok = reader != nullptr;
        for (std::uint32_t y = 0; ok && y < f.height; y += 16)
            ok = reader->ReadRows(int(std::min<std::uint32_t>(16, f.height - y)), rowBytes, rows.data());
        if (!ok) state.SkipWithError("our decoder failed");
        benchmark::DoNotOptimize(rows.data());
    }
    SetSplitThreadLimit(0);
}

BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibInflateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsalInflateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibdeflateWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) g_path = argv[argc - 1];
    else if (const char* env = std::getenv("PNG_FLOOR_FILE")) g_path = env;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
