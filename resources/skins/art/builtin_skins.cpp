// The message-box skins embedded in the program (resource id 161), so the program can still tell
// the user what is wrong when resources/res.zip is missing.
#include "skins/art/builtin_skins.h"

#include <QFile>

#include "platform/skin/skin_archive.h"

bool BuiltinSkinsAvailable() {
    return QFile::exists(skin::EmbeddedArchivePath(skin::kBuiltinSkinResourceId));
}
