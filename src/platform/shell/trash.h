#pragma once
// The desktop's wastebasket, through GIO: the freedesktop Trash (files/ and info/*.trashinfo under
// $XDG_DATA_HOME/Trash, or the top folder's .Trash-UID of another file system). A file is only
// ever moved there, never unlinked. Window thread or any other; nothing is shared.
#include <QString>

namespace platform {

// Moves `path` into the Trash. False when it cannot go there (no Trash can be made on its file
// system, no permission, the file is gone); `error` (may be null) then says why, in words the
// user can read. The file is left where it was on failure.
bool MoveToTrash(const QString& path, QString* error = nullptr);

}  // namespace platform
