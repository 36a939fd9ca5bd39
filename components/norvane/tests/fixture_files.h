#pragma once
// The pictures the component's tests show: a scene of four coloured quarters, written by
// Debian's encoders (heif-enc, cjxl, opj_compress) or our own DNG writer, and the staged tool.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace norvane_test {

// 64 x 48: red top left, `topRight` top right, green bottom left, red bottom right.
QImage FourQuarters(QColor topRight = Qt::blue, int width = 64, int height = 48);

// The picture as PNG or JPEG file bytes.
QByteArray Encoded(const QImage& picture, const char* format);

// The scene saved as a JPEG carrying an EXIF orientation tag.
QByteArray JpegWithOrientation(const QImage& picture, int orientation);

// Runs `program` with `args`; true when it ended with exit code 0 within a minute.
bool RunEncoder(const QString& program, const QStringList& args);

// Encodes `source` (a PNG or JPEG file) to `target` with the Debian tool for the target's
// extension (heic, avif: heif-enc; jxl: cjxl; jp2, j2k: opj_compress; psd, psb, tga, pcx, sgi,
// ras, dds, hdr, xpm, xbm, pfm, pam: ImageMagick).
bool EncodeWithDebianTool(const QString& source, const QString& target);

struct ToolRun {
    bool finished = false;  // ended by itself within the time limit, not by a signal
    int exitCode = -1;
};
// glimmora-tool `render INPUT OUTPUT` from `toolPath` (the staged one unless given).
ToolRun RenderWithTool(const QString& input, const QString& output,
                       const QString& toolPath = QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool"));

// The colours at the centres of the four quarters: top left, top right, bottom left, bottom right.
struct Quarters {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};
Quarters QuartersOf(const QImage& picture);
// True when every channel of `a` lies within `tolerance` of `b`'s.
bool Near(const QColor& a, const QColor& b, int tolerance = 40);

}  // namespace norvane_test
