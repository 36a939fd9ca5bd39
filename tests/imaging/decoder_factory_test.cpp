/*
 * Builds one tiny valid picture in memory for each supported container and runs the decoder
 * factory over them as files on disk. A table pairs each maker function with the format it must be
 * recognised as, and most tests loop over it, calling the maker, writing its bytes into a
 * temporary folder and opening the result. From there control goes decoder, frame, pixel pull,
 * where an empty buffer stands for failure. The tests then vary the input or its use: wrong
 * content, cuts, flipped bytes, parallel pulls, a file shrinking while open and bad copy
 * arguments.
 */
#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <tiffio.h>
#include <webp/encode.h>

using namespace imaging;

namespace {

// Three channels match the recipe's default of 8-bit RGB. The size matters elsewhere: the
// copy-request test relies on 24 x 16 pixels, so rows of 72 bytes, and the icon sample embeds this
// whole file.
QByteArray SamplePng() {
    fixtures::PngRecipe desc;
    desc.width = 24;
    desc.height = 16;
    desc.rows = fixtures::Pattern(24, 16, 3);
    return fixtures::EncodePng(desc);
}

QByteArray SampleJpeg() { return fixtures::EncodeJpeg(fixtures::SmoothPattern(48, 32), 48, 32, TJPF_RGB); }

QByteArray SampleBmp() {
    QByteArray b("BM");
    // Writes the value low byte first whatever the host's byte order, as BMP headers need: 246
    // goes out as F6 00 00 00.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    // Eight pixels of three bytes make a 24-byte row, already a multiple of four, so the rows need
    // no padding. Another width could need it, and the total of 54 + 192 = 246 would change too.
    const int w = 8, h = 8;
    put32(54 + w * h * 3);
    put32(0);
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    // Two 16-bit fields, one plane and 24 bits a pixel. The six zero words after them complete the
    // 40-byte info header.
    b.append(char(1)).append(char(0)).append(char(24)).append(char(0));
    for (int i = 0; i < 6; ++i) put32(0);
    for (int i = 0; i < w * h * 3; ++i) b.append(char(i));
    return b;
}

// The length is passed explicitly because the data holds zero bytes, at which a plain C string
// would end.
QByteArray SampleGif() {
    // 2 x 2, global palette of two colours, one frame of indices 0 1 / 1 0 (LZW, min code size 2).
    return QByteArray("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                      "\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x44\x34\x05\x00\x3b",
                      36);
}

QByteArray SampleWebp() {
    const auto rgb = fixtures::SmoothPattern(16, 16);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), 16, 16, 48, &out);
    QByteArray file(reinterpret_cast<const char*>(out), qsizetype(size));
    // The encoder allocated this buffer, so its own free function must release it, and only after
    // the byte array has taken its copy.
    WebPFree(out);
    return file;
}

QByteArray SampleTiff() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/s.tif";
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) return {};
    const int w = 20, h = 12;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Twelve rows at four a strip give three strips, so a reader has to cross strip borders.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    const auto pixels = fixtures::Pattern(w, h, 3);
    for (int y = 0; y < h; ++y)
        TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&pixels[std::size_t(y) * w * 3]), std::uint32_t(y), 0);
    // Closing flushes the last data and writes the directory, so it has to come before the file is
    // read back. The temporary folder goes away when the function returns.
    TIFFClose(tif);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray SampleIco() {
    QByteArray png = SamplePng();
    QByteArray ico("\x00\x00\x01\x00\x01\x00", 6);
    ico.append(QByteArray(8, '\0'));
    // The picture starts at 22: a 6-byte header plus one 16-byte directory entry, made of the
    // eight zero bytes above and the two 32-bit values below.
    const quint32 size = quint32(png.size()), offset = 22;
    for (quint32 v : {size, offset})
        for (int i = 0; i < 4; ++i) ico.append(char((v >> (8 * i)) & 0xFF));
    return ico + png;
}

struct Sample {
    const char* name;
    // A function pointer rather than finished bytes, so no encoder runs during static
    // initialisation and each call builds a fresh file.
    QByteArray (*make)();
    ContainerFormat format;
};

const Sample kSamples[] = {
    {"png", SamplePng, ContainerFormat::Png},   {"jpeg", SampleJpeg, ContainerFormat::Jpeg},
    {"bmp", SampleBmp, ContainerFormat::Bmp},   {"gif", SampleGif, ContainerFormat::Gif},
    {"webp", SampleWebp, ContainerFormat::Webp}, {"ico", SampleIco, ContainerFormat::Ico},
    {"tiff", SampleTiff, ContainerFormat::Tiff},
};

TEST(DecoderFactory, ContentDecidesNotTheName) {
    TempRoot root;
    for (const Sample& s : kSamples) {
        const QByteArray bytes = s.make();
        ASSERT_FALSE(bytes.isEmpty()) << s.name;
        // Every sample under a misleading extension.
        auto decoder = CreateDecoderFromFile(root.writeFile(QString("x_%1.gif").arg(s.name), bytes));
        ASSERT_TRUE(decoder) << s.name;
        // Telling for the icon, whose payload is a complete PNG: the outer container must be
        // reported, not the inner one.
        EXPECT_EQ(decoder->GetContainerFormat(), s.format) << s.name;
        auto frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame) << s.name;
        EXPECT_FALSE(fixtures::Pull(*frame).empty()) << s.name;
    }
}

TEST(DecoderFactory, BadFilesGiveNoDecoder) {
    TempRoot root;
    // A folder can exist under a picture's name, so existence alone must not be enough to get a
    // decoder.
    ASSERT_TRUE(QDir(root.path()).mkdir("folder.png"));
    EXPECT_FALSE(CreateDecoderFromFile(root.path() + "/folder.png"));
    EXPECT_FALSE(CreateDecoderFromFile(root.path() + "/missing.jpg"));
    EXPECT_FALSE(CreateDecoderFromFile(QString()));
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("empty.jpg", {})));
    EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("text.png", "just some words, not a picture")));
    for (const Sample& s : kSamples) {
        const QByteArray bytes = s.make();
        // Cut inside the headers: nothing to decode.
        for (int keep : {1, 4, 10})
            EXPECT_FALSE(CreateDecoderFromFile(root.writeFile("cut", bytes.left(keep)))) << s.name << " " << keep;
    }
}

// Every cut and every damaged byte range of every format gives either no decoder, a failure, or
// a picture of the announced size; never a crash, and the same answer when asked twice.
TEST(DecoderFactory, TruncatedAndCorruptFilesNeverCrash) {
    TempRoot root;
    int decoded = 0, refused = 0;
    for (const Sample& s : kSamples) {
        const QByteArray bytes = s.make();
        std::vector<QByteArray> variants;
        // The step scales with the file and is at least one byte. For the 246-byte BMP it is 10,
        // giving 24 cuts at 12, 22 and so on up to 242.
        for (int cut = 12; cut < bytes.size(); cut += std::max<int>(1, int(bytes.size()) / 23)) variants.push_back(bytes.left(cut));
        for (int at = 8; at < bytes.size(); at += std::max<int>(1, int(bytes.size()) / 17)) {
            QByteArray bad = bytes;
            // XOR with a non-zero mask is certain to change each byte it touches. The bound stops
            // a run of six at the end of the file.
            for (int i = at; i < std::min<int>(at + 6, int(bad.size())); ++i) bad[i] = char(bad[i] ^ 0x5A);
            variants.push_back(bad);
        }
        for (const QByteArray& v : variants) {
            auto decoder = CreateDecoderFromFile(root.writeFile("v.bin", v));
            if (!decoder) {
                ++refused;
                continue;
            }
            for (int i = 0; i < decoder->GetFrameCount(); ++i) {
                auto frame = decoder->GetFrame(i);
                if (!frame) continue;
                const Size size = frame->GetSize();
                ASSERT_GT(size.width, 0) << s.name;
                ASSERT_GT(size.height, 0) << s.name;
                // Damage can claim a huge size: ask for a corner, which must not make us allocate it.
                const Rect corner{0, 0, std::min(size.width, 16), std::min(size.height, 16)};
                // Widened to 64 bits before multiplying, since two damaged int sizes could
                // overflow. Anything above 16,777,216 pixels counts as refused without a pull.
                if (std::int64_t(size.width) * size.height > 4096 * 4096) {
                    ++refused;
                    continue;
                }
                const auto first = fixtures::Pull(*frame, &corner);
                const auto second = fixtures::Pull(*frame, &corner);
                // Compares whether both pulls succeeded, not their pixels.
                EXPECT_EQ(first.empty(), second.empty()) << s.name;
                if (first.empty()) ++refused;
                else ++decoded;
            }
        }
    }
    // Both outcomes really happen: damaged pixels still decode for some formats, others refuse.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

TEST(DecoderFactory, FramesDecodeFromManyThreadsAtOnce) {
    TempRoot root;
    for (const Sample& s : kSamples) {
        auto decoder = CreateDecoderFromFile(root.writeFile(QString("t_%1").arg(s.name), s.make()));
        ASSERT_TRUE(decoder);
        auto frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame);
        const auto reference = fixtures::Pull(*frame);
        ASSERT_FALSE(reference.empty());
        std::vector<std::thread> threads;
        // One slot per thread, sized before any thread starts, so the threads write without a
        // lock. The counts are read only after every join.
        std::vector<int> same(6, 0);
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                // All six threads pull from the same frame object, and each match with the
                // single-threaded reference adds one, so a full score is 20.
                for (int k = 0; k < 20; ++k) same[std::size_t(t)] += fixtures::Pull(*frame) == reference;
            });
        for (auto& th : threads) th.join();
        for (int t = 0; t < 6; ++t) EXPECT_EQ(same[std::size_t(t)], 20) << s.name;
    }
}

// Another program cuts the file while we hold it open: the next pull fails, nothing crashes.
TEST(DecoderFactory, FileCutAfterOpeningFailsTheNextPull) {
    TempRoot root;
    for (const Sample& s : kSamples) {
        const QByteArray bytes = s.make();
        const QString path = root.writeFile(QString("shrink_%1").arg(s.name), bytes);
        auto decoder = CreateDecoderFromFile(path);
        ASSERT_TRUE(decoder) << s.name;
        auto frame = decoder->GetFrame(0);
        ASSERT_TRUE(frame) << s.name;
        // This pull has to succeed first, so that the later failure can be put down to the cut. A
        // frame answering from pixels kept from this pull would fail the test.
        ASSERT_FALSE(fixtures::Pull(*frame).empty()) << s.name;
        ASSERT_TRUE(QFile::resize(path, bytes.size() / 2));
        EXPECT_TRUE(fixtures::Pull(*frame).empty()) << s.name;
    }
}

TEST(DecoderFactory, CopyRequestsOutsideThePictureFail) {
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("r.png", SamplePng()));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    // Exactly 16 rows of 72 bytes, 1152 in all. With the huge stride tried below, 15 strides wrap
    // round to 14 on 64 bits, and adding a last row of 72 gives 86, which would seem to fit this
    // buffer.
    std::vector<std::uint8_t> buffer(24 * 16 * 3);
    // In turn: starts left of the picture, ends at column 25 of 24, ends at row 17 of 16, has no
    // width, and is one row too tall.
    const Rect bad[] = {{-1, 0, 2, 2}, {23, 0, 2, 1}, {0, 15, 1, 2}, {0, 0, 0, 1}, {0, 0, 24, 17}};
    for (const Rect& r : bad) EXPECT_FALSE(frame->CopyPixels(&r, 72, buffer.size(), buffer.data())) << r.x << "," << r.y;
    EXPECT_FALSE(frame->CopyPixels(nullptr, 71, buffer.size(), buffer.data()));      // stride too small
    EXPECT_FALSE(frame->CopyPixels(nullptr, 72, buffer.size() - 1, buffer.data()));  // buffer too small
    EXPECT_FALSE(frame->CopyPixels(nullptr, 72, buffer.size(), nullptr));
    // A stride so large that stride x rows wraps around 64 bits.
    EXPECT_FALSE(frame->CopyPixels(nullptr, (SIZE_MAX / 15) + 1, buffer.size(), buffer.data()));
    // The exact stride and size succeed, which shows that the refusals above came from their
    // arguments and left the frame usable.
    EXPECT_TRUE(frame->CopyPixels(nullptr, 72, buffer.size(), buffer.data()));
}

}  // namespace
