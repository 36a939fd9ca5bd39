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
};

QByteArray MakeDng(const DngContent& content);

}  // namespace norvane_test
