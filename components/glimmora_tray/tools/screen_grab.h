#pragma once
// Taking the pictures a region screenshot is cut from. Window thread only.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QString>

#include <functional>
#include <vector>

namespace tray_tools {

struct ScreenPicture {
    QPointer<QScreen> screen;
    QPixmap picture;  // the screen's whole area in device pixels, its device pixel ratio set
};

// Every screen as it looks now (X11 and other platforms that let a program read the screen).
// Screens that cannot be read are left out; empty when none can.
std::vector<ScreenPicture> GrabScreens();

// True on a Wayland session (XWayland included), where only the desktop portal may read the screen.
bool ScreenNeedsPortal();

// The desktop portal's own interactive screenshot (org.freedesktop.portal.Screenshot, the user
// picks the area in the desktop's tool). `done` runs once on the window thread with the picture,
// or with a null image when the user cancelled or no portal could take it (`failed` tells which).
void PortalScreenshot(std::function<void(const QImage& picture, bool failed)> done);

}  // namespace tray_tools
