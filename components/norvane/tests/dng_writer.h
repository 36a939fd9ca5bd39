#pragma once
// A small DNG of our own making: linear RGB samples (16 bits, the sensor already demosaicked,
// "LinearRaw"), the camera's colours being linear sRGB, an orientation tag and, when given, a
// JPEG preview in the first IFD with the raw data in a sub-IFD, as cameras write them.
#include <QByteArray>
#include <QImage>

namespace norvane_test {

struct DngContent {
    QImage raw;            // the scene; its colours become linear 16-bit samples
    int orientation = 1;   // the EXIF orientation tag, 1-8
    QImage preview;        // null: no preview
    // Cuts the file short or points the preview past the end, for the hostile cases.
    bool previewPastEnd = false;
    // How the preview's colour space is told: an ICC profile in the JPEG (APP2); an EXIF block in
    // the JPEG (APP1) with this ColorSpace value (0: none; 0xFFFF also writes the interoperability
    // index "R03"); the DNG's PreviewColorSpace tag (0: not written; 3 Adobe RGB).
    QByteArray previewIcc;
    int previewExifColorSpace = 0;
    int previewColorSpaceTag = 0;
    // The raw file's own EXIF ColorSpace (an EXIF IFD from the first IFD; 0: none).
    int exifColorSpace = 0;
};

QByteArray MakeDng(const DngContent& content);

}  // namespace norvane_test
