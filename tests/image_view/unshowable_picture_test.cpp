// A picture whose header opens but whose pixels cannot be made (the data is not there, or is
// not what the header promised) ends in the load error, not in endless loading, whether its
// fit frame is made at once (small) or on a worker (large).
#include "image_view_fixture.h"

#include <QByteArray>

namespace {

std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBE32(QByteArray& b, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b.append(char((v >> shift) & 0xFF));
}

void Chunk(QByteArray& png, const char* type, const QByteArray& data) {
    PutBE32(png, std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    png += body;
    PutBE32(png, Crc32(body));
}

// A valid header and a pixel stream that is not a zlib stream at all.
QByteArray PngWithGarbagePixels(int w, int h) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    PutBE32(ihdr, std::uint32_t(w));
    PutBE32(ihdr, std::uint32_t(h));
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", QByteArray(64, '\x5a'));
    Chunk(png, "IEND", QByteArray());
    return png;
}

}  // namespace

using namespace main_view;

class UnshowablePictureTest : public ViewTest {};

TEST_F(UnshowablePictureTest, EndsInTheLoadErrorNotInEndlessLoading) {
    for (const QSize size : {QSize(300, 200), QSize(3000, 2000)}) {
        SCOPED_TRACE(size.width());
        const QString path = root.writeFile(QStringLiteral("broken-%1.png").arg(size.width()),
                                            PngWithGarbagePixels(size.width(), size.height()));
        Open(path);
        ASSERT_TRUE(PumpUntil([&] { return view->FindItem(kItemLoadError) != nullptr; }, 20000))
            << "still loading: " << (view->FindItem(kItemLoading) != nullptr);
        EXPECT_EQ(view->FindItem(kItemLoading), nullptr);
        EXPECT_EQ(view->GetView(), nullptr);
    }
}
