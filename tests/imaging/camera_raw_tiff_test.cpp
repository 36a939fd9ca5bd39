// A camera's raw file in TIFF form is no TIFF picture for our decoder or Qt's: its first page is
// a preview or sensor data, shown unturned. It goes on to the camera-raw decoder; an ordinary
// TIFF with the same pixels is still read.
#include "platform/imaging/decoder_factory.h"
#include "platform/imaging/qt_fallback_decoder.h"
#include "platform/imaging/tiff_decoder.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

using namespace imaging;

namespace {

enum class Kind { Plain, DngVersion, PreviewWithRawSubIfd };

void WriteRgbPage(TIFF* tif, int size, std::uint32_t subfileType) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, subfileType);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, size);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, size);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, size);
}

void WriteRows(TIFF* tif, int size) {
    std::vector<std::uint8_t> row(std::size_t(size) * 3, 200);
    for (int y = 0; y < size; ++y) TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
    TIFFWriteDirectory(tif);
}

QString Write(const TempRoot& root, Kind kind) {
    const QString path = root.path() + "/picture.tif";
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    WriteRgbPage(tif, 8, kind == Kind::PreviewWithRawSubIfd ? FILETYPE_REDUCEDIMAGE : 0);
    if (kind == Kind::DngVersion) {
        const std::uint8_t version[4] = {1, 4, 0, 0};
        TIFFSetField(tif, TIFFTAG_DNGVERSION, version);  // a field of fixed count
    }
    if (kind == Kind::PreviewWithRawSubIfd) {
        toff_t offsets[1] = {0};
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, offsets);
    }
    WriteRows(tif, 8);
    if (kind == Kind::PreviewWithRawSubIfd) {
        WriteRgbPage(tif, 16, 0);  // the "sensor" page, written as the sub-IFD
        WriteRows(tif, 16);
    }
    TIFFClose(tif);
    return path;
}

TEST(CameraRawTiff, IsLeftToTheRawDecoderWhileOrdinaryTiffsAreRead) {
    const struct {
        Kind kind;
        bool read;
        const char* name;
    } cases[] = {
        {Kind::Plain, true, "plain"},
        {Kind::DngVersion, false, "DNG version tag"},
        {Kind::PreviewWithRawSubIfd, false, "reduced first page with a sub-IFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        const QString path = Write(root, c.kind);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(CreateDecoderFromFile(path) != nullptr, c.read);
        EXPECT_EQ(DecodeWithQt(path) != nullptr, c.read);
        EXPECT_EQ(IsCameraRawTiff(FileRange::Whole(FileStream::Open(path))), !c.read);
    }
}

}  // namespace
