// Writes the benchmark's pictures into OUTDIR: a 24-megapixel DNG with a full-size JPEG preview
// (camera.dng), the same without one (camera_no_preview.dng), a 12-megapixel scene as PNG
// (scene.png) for Debian's HEIC, AVIF and JPEG XL encoders, and files claiming far more than
// they hold: a PSD and an OpenEXR file whose headers say 16 000 x 16 000 (claims.psd,
// claims.exr) and a hundred-byte JPEG 2000 codestream of 20 000 x 20 000 (claims.j2k).
#include "claimed_size_files.h"
#include "dng_writer.h"
#include "exr_writer.h"
#include "fixture_files.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

// Smooth gradients with edges and some detail, so the codecs work as they do on a photo.
QImage Scene(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(230, 180, 120));
    p.fillRect(picture.rect(), sky);
    for (int i = 0; i < 400; ++i) {
        const int x = (i * 7919) % width, y = (i * 104729) % height, r = 20 + (i * 31) % (width / 20);
        p.setBrush(QColor::fromHsv((i * 37) % 360, 120 + i % 120, 100 + i % 150));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(x, y), r, r * 2 / 3);
    }
    return picture;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_norvane_files OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    norvane_test::DngContent content;
    content.raw = Scene(6000, 4000);
    content.orientation = 1;
    if (!Write(out + "/camera_no_preview.dng", norvane_test::MakeDng(content))) return 1;
    content.preview = content.raw;
    if (!Write(out + "/camera.dng", norvane_test::MakeDng(content))) return 1;
    if (!Scene(4000, 3000).save(out + "/scene.png")) return 1;

    using namespace norvane_test;
    const QString small = out + "/small.png";
    if (!Scene(256, 192).save(small) || !EncodeWithDebianTool(small, out + "/small.psd")) return 1;
    QFile psd(out + "/small.psd");
    if (!psd.open(QIODevice::ReadOnly) || !Write(out + "/claims.psd", WithPsdSize(psd.readAll(), 16000, 16000))) return 1;
    const QString exrPath = out + "/small.exr";
    if (!WriteExr(exrPath, 256, 192, [](int x, int y, float* c) { c[0] = x / 256.0f, c[1] = y / 192.0f, c[2] = 0.5f, c[3] = 1; }))
        return 1;
    QFile exr(exrPath);
    if (!exr.open(QIODevice::ReadOnly) || !Write(out + "/claims.exr", WithExrDataWindow(exr.readAll(), 16000, 16000))) return 1;
    if (!Write(out + "/claims.j2k", EmptyJpeg2000Codestream(20000, 20000, 1))) return 1;
    return 0;
}
