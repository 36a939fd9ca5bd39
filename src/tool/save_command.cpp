#include "app_config.h"
#include "decode/image_loader.h"
#include "decode/picture_encode.h"
#include "tool/quoted_text.h"
#include "tool/tool_commands.h"

#include <QFile>
#include <QFileInfo>

namespace tool {

int Save(const QStringList& args, std::FILE* err) {
    int quality = CAppConfig::Instance().save_jpeg_quality;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quality")) {
            bool ok = false;
            quality = i + 1 < args.size() ? args[i + 1].toInt(&ok) : -1;
            if (!ok || quality < 0 || quality > 100) {
                std::fputs("glimmora-tool: --quality takes a number from 0 to 100\n", err);
                return kExitUsage;
            }
            ++i;
        } else {
            paths << args[i];
        }
    }
    if (paths.size() != 2) return kExitUsage;
    const QString& input = paths[0];
    const QString& output = paths[1];

    if (!decode::CreateEncoderForPath(output)) {
        std::fprintf(err, "glimmora-tool: %s: the viewer writes only .bmp, .jpg, .gif, .tif and .png pictures\n",
                     QuotedForLine(output).constData());
        return kExitCannotWrite;
    }
    const QFileInfo target(output);
    if (target.exists() || target.isSymLink()) {
        std::fprintf(err, "glimmora-tool: %s already exists; it is left as it is\n", QuotedForLine(output).constData());
        return kExitCannotWrite;
    }
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(input);
    if (!picture) {
        std::fprintf(err, "glimmora-tool: cannot decode %s\n", QuotedForLine(input).constData());
        return kExitUndecodable;
    }
    if (!decode::Encode(*picture, output, quality)) {
        // The file did not exist before; whatever part of it was written goes.
        QFile::remove(output);
        std::fprintf(err, "glimmora-tool: cannot write %s\n", QuotedForLine(output).constData());
        return kExitCannotWrite;
    }
    return kExitOk;
}

}  // namespace tool
