#pragma once
// The desktop's default program per file type, as GIO reads it (mimeapps.list in the XDG
// config and data folders, the desktop entries and their MIME cache). Any thread: GIO guards
// its own tables. Nothing here writes; the association component is the one writer.
#include <QString>

namespace platform {

// The MIME type the shared MIME database gives a file name ending in ".ext", e.g. "image/jpeg"
// for "jpg"; empty when the extension is empty or names no known type.
QString MimeTypeForExtension(const QString& extension);

// The id of the desktop entry that opens `mimeType` by default (e.g. "glimmora.desktop");
// empty when there is none.
QString DefaultProgramFor(const QString& mimeType);

}  // namespace platform
