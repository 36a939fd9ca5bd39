/*
 * Decides which formats to offer by looking up the picture's lower-case extension in each target's
 * family, and builds the output name from the chosen entry's displayed text.
 */
#include "mainwnd/convert_targets.h"

#include <QFileInfo>

#include "lang/ui_text.h"

namespace {

struct Target {
    UiText entry;
    QStringList family;
};

const Target kTargets[] = {
    {UiText::ConvertJpeg, {".jpg", ".jpeg", ".jfif", ".jpe"}},
    {UiText::ConvertPng, {".png"}},
    {UiText::ConvertTiff, {".tiff", ".tif"}},
    {UiText::ConvertBmp, {".bmp", ".dib"}},
};

// Only the file name counts, so "/a.b/pic" has no extension and, being in no family, is offered
// all four targets.
QString LowerExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

}  // namespace

bool IsConvertRefused(const QString& path) { return LowerExtension(path) == ".gif"; }

QStringList ConvertTargetsFor(const QString& path) {
    if (IsConvertRefused(path)) return {};
    const QString extension = LowerExtension(path);
    QStringList offered;
    for (const Target& t : kTargets)
        if (!t.family.contains(extension)) offered << GetUiText(t.entry);
    return offered;
}

QString ExtensionOfTarget(const QString& entry) {
    const int dot = entry.indexOf('.');
    if (dot < 0) return {};
    // "X (.png)" has its dot at 3 and the bracket at 7, giving ".png".
    const int close = entry.indexOf(')', dot);
    return close < 0 ? entry.mid(dot) : entry.mid(dot, close - dot);
}

QString RenameExtension(const QString& path, const QString& extension) {
    // A dot before the last slash belongs to a folder: "/a.b/pic" keeps its whole path and gains
    // the extension.
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    return (dot > slash ? path.left(dot) : path) + extension;
}
