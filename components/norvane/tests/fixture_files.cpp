#include "fixture_files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>

#include <cstdlib>

namespace norvane_test {

QImage FourQuarters(QColor topRight, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, topRight);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(0, 255, 0));
    return picture;
}

QByteArray Encoded(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 95);
    return bytes;
}

QByteArray JpegWithOrientation(const QImage& picture, int orientation) {
    const QByteArray jpeg = Encoded(picture, "JPG");
    // An APP1 block right after SOI: "Exif", a little-endian TIFF header, one IFD with the tag.
    const char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                         char(orientation), 0, 0, 0, 0, 0, 0, 0};
    QByteArray app1 = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((app1.size() + 2) >> 8)).append(char((app1.size() + 2) & 0xFF)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool RunEncoder(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool EncodeWithDebianTool(const QString& source, const QString& target) {
    const QString ext = QFileInfo(target).suffix();
    if (ext == "heic") return RunEncoder("heif-enc", {"-q", "90", "-o", target, source});
    if (ext == "avif") return RunEncoder("heif-enc", {"-A", "-q", "90", "-o", target, source});
    if (ext == "jxl") return RunEncoder("cjxl", {source, target});
    if (ext == "jp2" || ext == "j2k") return RunEncoder("opj_compress", {"-i", source, "-o", target});
    // The long tail through ImageMagick, 8 bits a channel; its TGA and SGI are run-length coded.
    static const char* const kMagick[] = {"psd", "psb", "tga", "pcx", "sgi", "ras", "dds", "hdr", "xpm", "xbm", "pfm", "pam"};
    for (const char* m : kMagick)
        if (ext == QLatin1String(m)) {
            QStringList args{source, "-depth", "8"};
            if (ext == "tga" || ext == "sgi") args << "-compress" << "RLE";
            return RunEncoder("convert", args << ext + ":" + target);
        }
    return false;
}

ToolRun RenderWithTool(const QString& input, const QString& output, const QString& toolPath) {
    QProcess p;
    p.start(toolPath, {"render", input, output});
    ToolRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.finished = p.exitStatus() == QProcess::NormalExit;
    run.exitCode = p.exitCode();
    return run;
}

Quarters QuartersOf(const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    return {picture.pixelColor(w / 4, h / 4), picture.pixelColor(3 * w / 4, h / 4),
            picture.pixelColor(w / 4, 3 * h / 4), picture.pixelColor(3 * w / 4, 3 * h / 4)};
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace norvane_test
