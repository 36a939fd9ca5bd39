#pragma once
// Where a region screenshot is kept: "Screenshot <yyyy-MM-dd hhmmss>.png" in the user's pictures
// folder. Any thread.
#include <QDateTime>
#include <QImage>
#include <QString>

namespace tray_tools {

// The name for a screenshot taken at `when`; `attempt` 1 is the plain name, later ones add
// " (2)", " (3)" ... for a second picture of the same second.
QString ScreenshotFileName(const QDateTime& when, int attempt = 1);

// The user's pictures folder (XDG_PICTURES_DIR), made when missing; empty when it cannot be made.
QString ScreenshotFolder();

// Writes `image` as a PNG under the first free name of `when` in `folder`, through a temporary
// file renamed into place only while nothing has that name, so no file is ever overwritten and
// no half-written picture appears. The full path, or empty when nothing could be written.
QString SaveScreenshot(const QImage& image, const QString& folder, const QDateTime& when);

}  // namespace tray_tools
