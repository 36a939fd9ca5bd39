#include "tool/tool_commands.h"

#include "app_config.h"
#include "decode/image_loader.h"
#include "decode/picture_type.h"
#include "image/obj_image.h"
#include "platform/imaging/thread_split.h"
#include "tool/quoted_text.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <memory>
#include <new>
#include <vector>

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

// One line per field: a text holding a line break is quoted, so it cannot start a false field.
void PrintLine(std::FILE* f, const char* name, const QString& value) {
    std::fprintf(f, "%s: %s\n", name, QuotedForLine(value).constData());
}

void CannotDecode(const QString& path, std::FILE* err) {
    std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(path).constData());
}

// --- PNG writing ---
// Deflate is most of the time spent writing a photo, so the rows are compressed in bands on
// several cores (each band a run of the one zlib stream, ended on a byte boundary) with ISA-L's
// fastest level, each row with the Sub filter. The file is an ordinary 24-bit PNG.

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

bool WriteChunk(QSaveFile& file, const char type[4], const std::uint8_t* data, std::size_t length) {
    if (length > 0x7FFFFFFFu) return false;
    std::vector<std::uint8_t> head;
    PutBE32(head, std::uint32_t(length));
    head.insert(head.end(), type, type + 4);
    std::uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(type), 4);
    if (length) crc = crc32_gzip_refl(crc, data, length);
    std::vector<std::uint8_t> tail;
    PutBE32(tail, crc);
    return file.write(reinterpret_cast<const char*>(head.data()), 8) == 8 &&
           (length == 0 || file.write(reinterpret_cast<const char*>(data), qint64(length)) == qint64(length)) &&
           file.write(reinterpret_cast<const char*>(tail.data()), 4) == 4;
}

// One band of rows, filtered and deflated; `adler` is the Adler-32 of its filtered bytes.
struct PngBand {
    std::unique_ptr<std::uint8_t[]> deflated;  // not zeroed: only the bytes written are touched
    std::size_t length = 0;
    std::uint32_t adler = 1;
    std::uint64_t bytes = 0;
    bool ok = false;
};

// Filtered row: the filter byte, then each byte minus the byte of the pixel to its left.
void FilterRow(const std::uint8_t* bgrx, int width, std::uint8_t* out) {
    out[0] = 1;  // Sub
    std::uint8_t* rgb = out + 1;
    std::uint8_t left[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x, bgrx += 4, rgb += 3) {
        const std::uint8_t r = bgrx[2], g = bgrx[1], b = bgrx[0];
        rgb[0] = std::uint8_t(r - left[0]);
        rgb[1] = std::uint8_t(g - left[1]);
        rgb[2] = std::uint8_t(b - left[2]);
        left[0] = r;
        left[1] = g;
        left[2] = b;
    }
}

void DeflateBand(const FCObjImage& image, int y0, int y1, bool last, PngBand& band) {
    const std::size_t rowBytes = std::size_t(image.Width()) * 3 + 1;
    const std::size_t inBytes = rowBytes * std::size_t(y1 - y0);
    std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[inBytes]);
    // Never more than stored blocks: the input, a block header every 64 KiB and the flush.
    const std::size_t capacity = inBytes + (inBytes / 65535 + 2) * 5 + 64;
    band.deflated.reset(new (std::nothrow) std::uint8_t[capacity]);
    auto levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    if (!filtered || !band.deflated) return;
    for (int y = y0; y < y1; ++y) FilterRow(image.GetBits(y), image.Width(), filtered.get() + rowBytes * std::size_t(y - y0));
    band.adler = isal_adler32(1, filtered.get(), inBytes);
    band.bytes = inBytes;

    // Raw deflate: the zlib header and the checksum are written once for the whole stream. Each
    // band starts with an empty window, which costs little at its length.
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.get();
    z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    z.gzip_flag = IGZIP_DEFLATE;
    z.flush = FULL_FLUSH;
    z.end_of_stream = last ? 1 : 0;
    z.next_in = filtered.get();
    z.avail_in = std::uint32_t(inBytes);
    z.next_out = band.deflated.get();
    z.avail_out = std::uint32_t(capacity);
    band.ok = isal_deflate_stateless(&z) == COMP_OK && z.avail_in == 0;
    band.length = capacity - z.avail_out;
}

bool EncodePng(const FCObjImage& image, QSaveFile& file) {
    const int w = image.Width(), h = image.Height();
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.write(reinterpret_cast<const char*>(kSignature), 8) != 8) return false;
    std::vector<std::uint8_t> ihdr;
    PutBE32(ihdr, std::uint32_t(w));
    PutBE32(ihdr, std::uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    if (!WriteChunk(file, "IHDR", ihdr.data(), ihdr.size())) return false;

    // Bands of about half a million bytes: each starts with an empty window, which costs little
    // at that length.
    const std::int64_t rowBytes = std::int64_t(w) * 3 + 1;
    const int bandCount = int(std::clamp<std::int64_t>(rowBytes * h / (1 << 19), 1, std::min(h, 64)));
    std::vector<PngBand> bands(static_cast<std::size_t>(bandCount));
    imaging::SplitRows(bandCount, rowBytes * h / bandCount * 8, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            DeflateBand(image, int(std::int64_t(h) * i / bandCount), int(std::int64_t(h) * (i + 1) / bandCount),
                        i + 1 == bandCount, bands[std::size_t(i)]);
    });

    // The zlib stream split over IDAT chunks: its header, one chunk a band, its checksum.
    const std::uint8_t header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest level
    if (!WriteChunk(file, "IDAT", header, 2)) return false;
    uLong adler = 1;
    for (const PngBand& band : bands) {
        if (!band.ok || !WriteChunk(file, "IDAT", band.deflated.get(), band.length)) return false;
        adler = adler32_combine(adler, band.adler, z_off_t(band.bytes));
    }
    std::vector<std::uint8_t> trailer;
    PutBE32(trailer, std::uint32_t(adler));
    if (!WriteChunk(file, "IDAT", trailer.data(), trailer.size())) return false;
    return WriteChunk(file, "IEND", nullptr, 0);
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
        } else if (option == QLatin1String("--effect") && i + 1 < args.size()) {
            // The enhancement the toolbar would have chosen: 1 brighter, 2 colourful, 3 sharper.
            const int effect = args[i + 1].toInt(&ok);
            ok = ok && effect >= 1 && effect <= 3;
            if (ok) CAppConfig::Instance().current_effect = effect;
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
        std::fprintf(err, "glimmora-tool: cannot write %s\n", QuotedForLine(output).constData());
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
