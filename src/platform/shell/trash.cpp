// GIO first: its headers name struct members "signals", which Qt defines as a keyword.
#include <gio/gio.h>

#include "platform/shell/trash.h"

#include <QFile>

namespace platform {

bool MoveToTrash(const QString& path, QString* error) {
    // GIO, not QFile::moveToTrash: where no Trash can be made, Qt 6.4 moves the file into
    // "files/" of the current folder and calls that a success.
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* failure = nullptr;
    const bool moved = g_file_trash(file, nullptr, &failure);
    if (!moved && error) *error = failure ? QString::fromUtf8(failure->message) : QString();
    if (failure) g_error_free(failure);
    g_object_unref(file);
    return moved;
}

}  // namespace platform
