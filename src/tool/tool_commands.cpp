/*
 * Carries out the render and info commands, each returning the process exit code. Render reads all
 * its options before it opens a picture, then either hands a zoomed view to RenderView or draws
 * the whole picture, at its own size or the one FitInside works out, and writes it as a PNG. Info
 * opens the picture the same way and prints its fields. Bad arguments return kExitUsage without a
 * message here, because main prints the usage text on that code.
 */
#include "tool/tool_commands.h"

#include "app_config.h"
#include "decode/image_loader.h"
#include "decode/picture_type.h"
#include "image/obj_image.h"
#include "tool/png_writer.h"
#include "tool/quoted_text.h"

#include <QFileInfo>

#include <algorithm>

namespace tool {

namespace {

constexpr int kMaxSide = 65535;

// Accepts a whole number from 1 to 65535; "0", "65536", "34px" and an empty text fail. *value is
// written only on success.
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

// Prints only the message; the caller still has to return kExitUndecodable. Quoting keeps it on
// one line when a file name holds a line break.
void CannotDecode(const QString& path, std::FILE* err) {
    std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(path).constData());
}

}  // namespace

// Scales up as well as down, and rounds the free side to nearest by adding half the divisor first.
// For 4000 x 3000 in 800 x 800, 800 * 3000 is below 800 * 4000, so the width is 800 and the height
// (4800000 + 4000) / 8000 = 600. For 10000 x 1 in 100 x 100 the height comes to 0 and is raised to
// 1.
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
    // -1 stands for no --at; RenderView then takes the centre.
    int atX = -1, atY = -1;
    for (int i = 2; i < args.size(); ++i) {
        const QString& option = args[i];
        bool ok = true;
        // A missing operand fails the size test and falls to the last branch, so a final "--fit
        // 800" is bad use.
        if (option == QLatin1String("--fit") && i + 2 < args.size()) {
            ok = ParseSide(args[i + 1], &fitW) && ParseSide(args[i + 2], &fitH);
            i += 2;
        } else if (option == QLatin1String("--zoom") && i + 1 < args.size()) {
            ratio = args[i + 1].toDouble(&ok);
            // NaN fails the first comparison and infinity the last.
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
    // A point is accepted only together with --zoom.
    if (atX >= 0) return kExitUsage;
    const QString input = args[0];
    const QString output = args[1];

    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(input);
    const imaging::Size shown = picture ? picture->GetDisplaySize() : imaging::Size{};
    // A picture that opens but has no size ends like one that did not open.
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
    // The frame's own pixels when they are upright; a copy only otherwise.
    const bool upright = frame.ColorBits() == 32 && !frame.IsBottomUp() && !frame.GetQImage().isNull();
    if (!WritePng(upright ? frame.GetQImage() : frame.ToQImage(), output)) {
        std::fprintf(err, "glimmora-tool: cannot write %s\n", QuotedForLine(output).constData());
        return kExitCannotWrite;
    }
    return kExitOk;
}

// Nothing is printed to out until the picture has opened, so a failure leaves the result empty.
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
