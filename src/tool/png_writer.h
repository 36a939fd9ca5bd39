#pragma once
// The tool's PNG output: an opaque 24-bit PNG of a picture's colour, its rows deflated in
// bands on several cores (ISA-L's fastest level), written through a temporary file that
// replaces `path` only when complete. Alpha is not kept: the tool writes what the viewer shows.
#include <QImage>
#include <QString>

namespace tool {

// False when the file cannot be written; `path` is then left as it was.
bool WritePng(const QImage& picture, const QString& path);

}  // namespace tool
