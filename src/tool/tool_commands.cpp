#include "tool/tool_commands.h"

#include "decode/image_loader.h"
#include "decode/picture_type.h"
#include "image/obj_image.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <png.h>

#include <algorithm>

namespace tool {

namespace {

constexpr int kMaxSide = 65535;

bool ParseSide(const QString& text, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 1 || v > kMaxSide) return false;
    *value = v;
    return true;
}

// One line per field: a line break stored inside a text would start a false field.
void PrintLine(std::FILE* f, const char* name, QString value) {
    for (QChar& c : value)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    std::fprintf(f, "%s: %s\n", name, value.toUtf8().constData());
}

void CannotDecode(const QString& path, std::FILE* err) {
    std::fprintf(err, "glimmora-tool: cannot decode %s\n", QFile::encodeName(path).constData());
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<QSaveFile*>(png_get_io_ptr(png));
    if (file->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

// Rows straight from the frame to libpng; the only C++ objects live in the caller, outside
// the jump that libpng takes on an error.
bool EncodePng(const FCObjImage& image, QSaveFile& file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(image.Width()), png_uint_32(image.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Deflate spends most of the writing time on a photo: its fastest level, and one fixed
    // filter instead of trying all five on every row. The picture is the same; the file is a
    // little larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // The frame is opaque 32-bit BGRx: libpng swaps to RGB and drops the fourth byte itself.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.Height(); ++y) png_write_row(png, image.GetBits(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const FCObjImage& image, const QString& path) {
    // The frame is opaque, so it is written as a 24-bit PNG without a copy of the frame.
    if (!image.IsValid() || image.ColorBits() != 32) {
        const QImage rgb = image.ToQImage().convertToFormat(QImage::Format_RGB888);
        if (rgb.isNull()) return false;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !rgb.save(&file, "PNG")) return false;
        return file.commit();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!EncodePng(image, file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

void FitInside(int w, int h, int fitW, int fitH, int* outW, int* outH) {
    if (w <= 0 || h <= 0 || fitW <= 0 || fitH <= 0) {
        *outW = *outH = 0;
        return;
    }
    // Compare fitW / w with fitH / h without rounding: whichever side limits is filled exactly.
    if (qint64(fitW) * h <= qint64(fitH) * w) {
        *outW = fitW;
        *outH = int(std::clamp<qint64>((qint64(fitW) * h * 2 + w) / (2 * qint64(w)), 1, fitH));
    } else {
        *outH = fitH;
        *outW = int(std::clamp<qint64>((qint64(fitH) * w * 2 + h) / (2 * qint64(h)), 1, fitW));
    }
}

int Render(const QStringList& args, std::FILE* err) {
    if (args.size() < 2) return kExitUsage;
    int fitW = 0, fitH = 0;
    bool zoomed = false;
    double ratio = 1.0;
    int atX = -1, atY = -1;
    for (int i = 2; i < args.size(); ++i) {
        const QString& option = args[i];
        bool ok = true;
        if (option == QLatin1String("--fit") && i + 2 < args.size()) {
            ok = ParseSide(args[i + 1], &fitW) && ParseSide(args[i + 2], &fitH);
            i += 2;
        } else if (option == QLatin1String("--zoom") && i + 1 < args.size()) {
            ratio = args[i + 1].toDouble(&ok);
            ok = ok && ratio > 0.0 && ratio <= 1000.0;
            zoomed = true;
            i += 1;
        } else if (option == QLatin1String("--at") && i + 2 < args.size()) {
            atX = args[i + 1].toInt(&ok);
            bool okY = false;
            atY = args[i + 2].toInt(&okY);
            ok = ok && okY && atX >= 0 && atY >= 0;
            i += 2;
        } else {
            ok = false;
        }
        if (!ok) return kExitUsage;
    }
    if (zoomed) {
        // The view as a window of the --fit size would show it at that zoom.
        if (fitW <= 0) return kExitUsage;
        return RenderView(args[0], args[1], fitW, fitH, float(ratio), atX, atY, err);
    }
    if (atX >= 0) return kExitUsage;
    const QString input = args[0];
    const QString output = args[1];

    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(input);
    const imaging::Size shown = picture ? picture->GetDisplaySize() : imaging::Size{};
    if (shown.width <= 0 || shown.height <= 0) {
        CannotDecode(input, err);
        return kExitUndecodable;
    }
    int w = shown.width, h = shown.height;
    if (fitW > 0) FitInside(shown.width, shown.height, fitW, fitH, &w, &h);

    FCObjImage frame;
    if (!picture->RenderToBitmap(w, h, frame)) {
        CannotDecode(input, err);
        return kExitUndecodable;
    }
    if (!WritePng(frame, output)) {
        std::fprintf(err, "glimmora-tool: cannot write %s\n", QFile::encodeName(output).constData());
        return kExitCannotWrite;
    }
    return kExitOk;
}

int Info(const QStringList& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 1) return kExitUsage;
    const QString input = args[0];
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(input);
    if (!picture) {
        CannotDecode(input, err);
        return kExitUndecodable;
    }
    const CExifInfo& m = picture->metadata();
    PrintLine(out, "shoot_time", m.shoot_time);
    PrintLine(out, "orientation", QString::number(m.orientation));
    PrintLine(out, "location", m.location);
    PrintLine(out, "dpi_x", QString::number(m.dpi_x));
    PrintLine(out, "make", m.make);
    PrintLine(out, "model", m.model);
    PrintLine(out, "lens", m.lens);
    PrintLine(out, "f_number", m.f_number);
    PrintLine(out, "max_aperture", m.max_aperture);
    PrintLine(out, "exposure_time", m.exposure_time);
    PrintLine(out, "iso", m.iso);
    PrintLine(out, "focal_length", m.focal_length);
    PrintLine(out, "metering_mode", m.metering_mode);
    PrintLine(out, "flash", m.flash);
    PrintLine(out, "white_balance", m.white_balance);
    PrintLine(out, "exposure_program", m.exposure_program);
    PrintLine(out, "picture_type", QString::number(GetPictureType(input)));
    const imaging::Size shown = picture->GetDisplaySize();
    PrintLine(out, "display_size", QStringLiteral("%1x%2").arg(shown.width).arg(shown.height));
    PrintLine(out, "animated_gif", picture->IsAnimatedGif() ? QStringLiteral("yes") : QStringLiteral("no"));
    return kExitOk;
}

}  // namespace tool
