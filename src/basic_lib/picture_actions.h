#pragma once
// The image tools that hand the current picture to the desktop: printing and the wallpaper.
// Both work on the current-image state and run on the window thread; `owner` is the window
// their messages belong to (may be null).
class QWidget;

namespace basic_lib {

// Only when the shown file exists and a decoded picture exists. BMP, JPEG, GIF, TIFF and PNG
// files are printed themselves; any other picture is first written as "tempprint.jpg" (JPEG,
// quality 90) in the data folder's temp folder, and that is printed. The print dialog runs here;
// the printing itself on a worker thread, whose failures go to the log. Without any printer a
// message says so and nothing else happens.
void PrintPicture(QWidget* owner);

// Only with a decoded picture: writes the turned picture with its colour profile as
// "wallpaper.jpg" (JPEG, quality 90) in the data folder's temp folder and makes it the desktop
// background (SetWallpaper, keep-aspect style). The file is replaced in one step, so the
// desktop never reads a half-written picture. Failing steps are only logged, but when no
// desktop takes the picture at all, or it cannot be written, a message says so.
void SetAsWallpaper(QWidget* owner);

}  // namespace basic_lib
