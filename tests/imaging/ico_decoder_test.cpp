#include "decoder_fixtures.h"
#include "platform/imaging/decoder_factory.h"

#include <gtest/gtest.h>

using namespace imaging;

namespace {

void Put16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A 32-bit icon image: colour from the pattern, alpha = x * 16.
QByteArray Dib32(int w) {
    QByteArray d;
    Put32(d, 40);
    Put32(d, std::uint32_t(w));
    Put32(d, std::uint32_t(w * 2));
    Put16(d, 1);
    Put16(d, 32);
    d.append(QByteArray(24, '\0'));
    for (int y = w - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) d.append(char(fixtures::PatternValue(x, y, c)));
            d.append(char(x * 16));
        }
    d.append(QByteArray(((w + 31) / 32) * 4 * w, '\0'));  // AND mask, unused with alpha
    return d;
}

// A 4-bit icon image in two colours whose AND mask makes the left half transparent.
QByteArray Dib4Masked(int w) {
    QByteArray d;
    Put32(d, 40);
    Put32(d, std::uint32_t(w));
    Put32(d, std::uint32_t(w * 2));
    Put16(d, 1);
    Put16(d, 4);
    d.append(QByteArray(24, '\0'));
    Put32(d, 0x000000FF);  // index 0: blue
    Put32(d, 0x00FF0000);  // index 1: red
    d.append(QByteArray(14 * 4, '\0'));
    const int rowBytes = ((w * 4 + 31) / 32) * 4;
    for (int y = 0; y < w; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x)
            if (y % 2) row[x / 2] = char(std::uint8_t(row[x / 2]) | (1 << (x % 2 ? 0 : 4)));  // odd rows red
        d.append(row);  // stored bottom-up: stored row y is picture row w-1-y
    }
    const int maskBytes = ((w + 31) / 32) * 4;
    for (int y = 0; y < w; ++y) {
        QByteArray row(maskBytes, '\0');
        for (int x = 0; x < w / 2; ++x) row[x / 8] = char(std::uint8_t(row[x / 8]) | (0x80 >> (x % 8)));
        d.append(row);
    }
    return d;
}

QByteArray MakeIco(const std::vector<QByteArray>& images, const std::vector<std::uint32_t>& offsetOverride = {}) {
    QByteArray file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, int(images.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file.append(QByteArray(8, '\0'));  // sizes in the directory are not trusted anyway
        Put32(file, std::uint32_t(images[i].size()));
        Put32(file, i < offsetOverride.size() && offsetOverride[i] ? offsetOverride[i] : offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& image : images) file.append(image);
    return file;
}

QByteArray Png(int w) {
    fixtures::PngRecipe desc;
    desc.width = w;
    desc.height = w;
    desc.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    desc.rows = fixtures::Pattern(w, w, 4);
    return fixtures::EncodePng(desc);
}

TEST(IcoDecoder, EveryImageIsAFrameWithItsOwnSize) {
    // Widths 16, 48, 32, 48: the loader picks the first 48 by these sizes.
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("a.ico", MakeIco({Dib32(16), Png(48), Dib4Masked(32), Dib32(48)})));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetContainerFormat(), ContainerFormat::Ico);
    ASSERT_EQ(decoder->GetFrameCount(), 4);
    const int widths[] = {16, 48, 32, 48};
    for (int i = 0; i < 4; ++i) {
        auto frame = decoder->GetFrame(i);
        ASSERT_TRUE(frame) << i;
        EXPECT_EQ(frame->GetSize(), (Size{widths[i], widths[i]})) << i;
        EXPECT_EQ(frame->GetPixelFormat(), PixelFormat::BGRA32) << i;
    }
    EXPECT_FALSE(decoder->GetFrame(4));

    // 32-bit image: straight colour and alpha, bottom-up rows put right.
    const auto dib = fixtures::Pull(*decoder->GetFrame(0));
    ASSERT_EQ(dib.size(), 16u * 16 * 4);
    for (int y : {0, 15})
        for (int x : {0, 7, 15}) {
            const std::uint8_t* p = &dib[(std::size_t(y) * 16 + x) * 4];
            EXPECT_EQ(p[0], fixtures::PatternValue(x, y, 0));
            EXPECT_EQ(p[2], fixtures::PatternValue(x, y, 2));
            EXPECT_EQ(p[3], x * 16);
        }
    // PNG image inside the icon.
    const auto png = fixtures::Pull(*decoder->GetFrame(1));
    ASSERT_EQ(png.size(), 48u * 48 * 4);
    const std::uint8_t* last = &png[png.size() - 4];
    EXPECT_EQ(last[0], fixtures::PatternValue(47, 47, 2));  // B from the RGBA pattern's third sample
    EXPECT_EQ(last[3], fixtures::PatternValue(47, 47, 3));
    // 4-bit image: the AND mask gives alpha.
    const auto masked = fixtures::Pull(*decoder->GetFrame(2));
    ASSERT_EQ(masked.size(), 32u * 32 * 4);
    auto at = [&](int x, int y) { return &masked[(std::size_t(y) * 32 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0);
    EXPECT_EQ(at(31, 0)[3], 255);
    // Stored row 1 (odd, red) is picture row 30.
    EXPECT_EQ(at(31, 30)[2], 255);
    EXPECT_EQ(at(31, 30)[0], 0);
    EXPECT_EQ(at(31, 31)[0], 255);  // stored row 0: blue
}

TEST(IcoDecoder, BitfieldsImageWithoutAlphaMaskIsOpaque) {
    // A 32-bit icon image with BI_BITFIELDS and no alpha mask has no alpha to read or to fake.
    QByteArray d;
    Put32(d, 40);
    Put32(d, 2);
    Put32(d, 4);
    Put16(d, 1);
    Put16(d, 32);
    Put32(d, 3);
    d.append(QByteArray(20, '\0'));
    Put32(d, 0xFF0000);
    Put32(d, 0xFF00);
    Put32(d, 0xFF);
    for (int i = 0; i < 4; ++i) Put32(d, 0x00102030u + std::uint32_t(i));  // alpha bytes all zero
    d.append(QByteArray(8, '\0'));                                          // AND mask
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("bf.ico", MakeIco({d})));
    ASSERT_TRUE(decoder);
    auto frame = decoder->GetFrame(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetPixelFormat(), PixelFormat::BGR24);
    const auto pixels = fixtures::Pull(*frame);
    ASSERT_EQ(pixels.size(), 12u);
    EXPECT_EQ(pixels[0], 0x32);  // top-left is the last stored row: value 0x00102032
    EXPECT_EQ(pixels[2], 0x10);
    EXPECT_EQ(pixels[3], 0x33);  // no alpha byte written over the next pixel
    EXPECT_EQ(pixels[11], 0x10);
}

TEST(IcoDecoder, EntryPastTheEndIsANullFrame) {
    QByteArray ico = MakeIco({Dib32(16), Dib32(16)}, {0, 100000});
    TempRoot root;
    auto decoder = CreateDecoderFromFile(root.writeFile("past.ico", ico));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->GetFrameCount(), 2);
    EXPECT_TRUE(decoder->GetFrame(0));
    EXPECT_FALSE(decoder->GetFrame(1));
    // An image whose size runs past the end keeps the part the file holds.
    const QByteArray whole = MakeIco({Dib32(16)});
    QByteArray longer = whole;
    longer.replace(6 + 8, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
    auto second = CreateDecoderFromFile(root.writeFile("long.ico", longer));
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->GetFrame(0));
    EXPECT_EQ(fixtures::Pull(*second->GetFrame(0)), fixtures::Pull(*CreateDecoderFromFile(root.writeFile("whole.ico", whole))->GetFrame(0)));
    // A directory that promises more entries than the file holds keeps those that are there.
    QByteArray cut = MakeIco({Dib32(16)});
    cut[4] = char(200);
    auto third = CreateDecoderFromFile(root.writeFile("count.ico", cut));
    ASSERT_TRUE(third);
    EXPECT_LT(third->GetFrameCount(), 200);
    EXPECT_TRUE(third->GetFrame(0));
}

// An icon cut short shows the rows that arrived: its colour rows come bottom-up, then its
// mask. Rows without colour are transparent; rows whose mask is missing keep their colour.
TEST(IcoDecoder, AnIconCutShortShowsTheRowsThatArrived) {
    const int w = 8;
    const QByteArray whole = MakeIco({Dib4Masked(w)});
    const int colourStart = 6 + 16 + 40 + 16 * 4, rowBytes = 4, maskStart = colourStart + rowBytes * w, maskRow = 4;
    TempRoot root;
    const auto complete = fixtures::Pull(*CreateDecoderFromFile(root.writeFile("whole.ico", whole))->GetFrame(0));
    ASSERT_EQ(complete.size(), std::size_t(w * w * 4));
    struct Case {
        int kept;
        int colourRows;  // bottom rows whose colour arrived
        int maskRows;    // bottom rows whose mask arrived
    };
    for (const Case c : {Case{colourStart + 5 * rowBytes + 2, 5, 0}, Case{maskStart + 3 * maskRow, w, 3}}) {
        auto frame = CreateDecoderFromFile(root.writeFile("cut.ico", whole.left(c.kept)))->GetFrame(0);
        ASSERT_TRUE(frame) << c.kept;
        const auto pixels = fixtures::Pull(*frame);
        const int n = frame->GetPixelFormat() == PixelFormat::BGRA32 ? 4 : 3;
        ASSERT_EQ(pixels.size(), std::size_t(w * w * n));
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &pixels[std::size_t(y * w + x) * n];
                const std::uint8_t* e = &complete[std::size_t(y * w + x) * 4];
                const int fromBottom = w - 1 - y;
                if (fromBottom >= c.colourRows) {
                    EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;  // blank
                    if (n == 4) EXPECT_EQ(p[3], 0);
                    continue;
                }
                EXPECT_EQ(0, std::memcmp(p, e, 3)) << x << "," << y;
                if (n == 4) EXPECT_EQ(p[3], fromBottom < c.maskRows ? e[3] : 255) << x << "," << y;
            }
    }
}

}  // namespace
