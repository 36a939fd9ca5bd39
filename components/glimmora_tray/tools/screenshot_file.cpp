/*
 * Names and writes screenshot files, trying numbered names until one is free. Failures come back
 * as an empty string, never as an exception of its own.
 */
#include "screenshot_file.h"

#include <QDir>
#include <QImageWriter>
#include <QStandardPaths>

#include "decode/save_target.h"
#include "platform/system/file_replace.h"
#include "platform/system/folders.h"

namespace tray_tools {

namespace {

// Enough for a burst of screenshots within one second.
constexpr int kNameAttempts = 1000;

}  // namespace

// A third attempt at 14:07:09 ends in "140709 (3).png". The time has no colons, which some file
// systems refuse.
QString ScreenshotFileName(const QDateTime& when, int attempt) {
    QString name = QStringLiteral("Screenshot ") + when.toString(QStringLiteral("yyyy-MM-dd hhmmss"));
    if (attempt > 1) name += QStringLiteral(" (%1)").arg(attempt);
    return name + QStringLiteral(".png");
}

QString ScreenshotFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) return QString();
    if (!platform::MakeFolder(folder)) return QString();
    return QDir(folder).absolutePath();
}

QString SaveScreenshot(const QImage& image, const QString& folder, const QDateTime& when) {
    // An empty folder, as ScreenshotFolder() returns on failure, is refused here; QDir would take
    // it as the current directory.
    if (image.isNull() || folder.isEmpty()) return QString();
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const QString path = QDir(folder).filePath(ScreenshotFileName(when, attempt));
        // Skips taken names before any encoding; the save itself still refuses to replace a file
        // that appears in between.
        if (platform::NameTaken(path)) continue;
        const bool saved = decode::SaveThroughTarget(
            path,
            [&image](const QString& working) {
                QImageWriter writer(working, "png");
                return writer.write(image);
            },
            false, {}, /*mayReplace=*/false);
        if (saved) return path;
        // Only a name taken meanwhile is worth another try; anything else fails every name.
        if (!platform::NameTaken(path)) return QString();
    }
    // Reached only when all 1000 names were taken.
    return QString();
}

}  // namespace tray_tools
