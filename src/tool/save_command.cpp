/*
 * Runs the tool's save and rotate commands through the viewer's shared current-picture state, so
 * files are written by the same code as in the viewer. Both check their arguments, open the
 * picture and only then write. Each kind of failure has its own exit code, and a message goes to
 * `err` except for plain usage errors. The picture is closed again on every way out once the guard
 * object exists.
 */
#include "app_config.h"
#include "decode/current_image_state.h"
#include "decode/picture_encode.h"
#include "decode/picture_type.h"
#include "tool/quoted_text.h"
#include "tool/tool_commands.h"

namespace tool {
namespace {

// The picture and its queue go before the application object does.
struct ClosePictureAtEnd {
    ~ClosePictureAtEnd() { CCurrentImageState::Instance().Close(); }
};

}  // namespace

int Save(const QStringList& args, std::FILE* err) {
    // The configured quality applies unless --quality overrides it; when the option is repeated,
    // the last one wins.
    int quality = CAppConfig::Instance().save_jpeg_quality;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quality")) {
            bool ok = false;
            // With no argument after the option `ok` stays false, so a missing value is refused
            // like a malformed one.
            quality = i + 1 < args.size() ? args[i + 1].toInt(&ok) : -1;
            if (!ok || quality < 0 || quality > 100) {
                std::fputs("glimmora-tool: --quality takes a number from 0 to 100\n", err);
                return kExitUsage;
            }
            // Skips the value, which would otherwise be counted as a path.
            ++i;
        } else {
            paths << args[i];
        }
    }
    if (paths.size() != 2) return kExitUsage;
    const QString& input = paths[0];
    const QString& output = paths[1];

    // Tested before the input is opened, so an unsupported target name fails without decoding
    // anything.
    if (!decode::CreateEncoderForPath(output)) {
        std::fprintf(err, "glimmora-tool: %s: the viewer writes only .bmp, .jpg, .gif, .tif and .png pictures\n",
                     QuotedForLine(output).constData());
        return kExitCannotWrite;
    }
    // The viewer's own save: an existing target is replaced in one rename, never cut short.
    const ClosePictureAtEnd closeAtEnd;
    CCurrentImageState& state = CCurrentImageState::Instance();
    state.Open(input);
    // A picture object alone is not enough: without a source it counts as not decoded.
    if (!state.GetPicture() || !state.GetPicture()->source()) {
        std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(input).constData());
        return kExitUndecodable;
    }
    if (!state.SaveAs(output, quality)) {
        std::fprintf(err, "glimmora-tool: cannot write %s; it is left as it was\n", QuotedForLine(output).constData());
        return kExitCannotWrite;
    }
    return kExitOk;
}

int Rotate(const QStringList& args, std::FILE* err) {
    if (args.size() != 2 || (args[1] != QLatin1String("cw") && args[1] != QLatin1String("ccw"))) return kExitUsage;
    const ClosePictureAtEnd closeAtEnd;
    CCurrentImageState& state = CCurrentImageState::Instance();
    state.Open(args[0]);
    const CWICImageLoaderPtr picture = state.GetPicture();
    if (!picture || !picture->source()) {
        std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(args[0]).constData());
        return kExitUndecodable;
    }
    // The turn goes back into the input file itself, so its type must be one that can be written,
    // not just decoded.
    if (!decode::IsStandardPictureType(GetPictureType(args[0]))) {
        std::fprintf(err, "glimmora-tool: %s: the viewer saves turns only into .bmp, .jpg, .gif, .tif and .png pictures\n",
                     QuotedForLine(args[0]).constData());
        return kExitCannotWrite;
    }
    // The turn is what the command is for: saved as the viewer saves it with the setting on.
    CAppConfig::Instance().rotate_auto_save = true;
    bool failed = false;
    // Rotate's result is not used here; a failed save is noticed only through this hook, which
    // must therefore be set before the turn. It refers to a local variable while the state object
    // outlives this function, so it is removed again before returning.
    state.SetSaveErrorHook([&failed] { failed = true; });
    state.Rotate(args[1] == QLatin1String("cw"));
    state.SetSaveErrorHook({});
    if (failed) {
        std::fprintf(err, "glimmora-tool: cannot write %s; it is left as it was\n", QuotedForLine(args[0]).constData());
        return kExitCannotWrite;
    }
    return kExitOk;
}

}  // namespace tool
