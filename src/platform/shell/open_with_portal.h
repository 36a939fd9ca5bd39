#pragma once
// The desktop's own "open with" chooser: the desktop portal's
// org.freedesktop.portal.OpenURI.OpenFile with "ask" set, handed the file as a descriptor
// (so the portal opens exactly the file we show, not whatever a path names later). Window
// thread only: the answers arrive through the event loop.
#include <QString>

#include <functional>

namespace platform {

enum class PortalOpenResult {
    Handled,      // the portal showed its chooser; the user chose a program or cancelled
    Unavailable,  // no portal, it refused the call, or it could not offer a choice: use our own
};

// Asks the portal to offer the programs for `path`. `parentWindow` is the portal's parent
// identifier ("x11:1a00003", or empty). `done` is called once, on the window thread. Never
// blocks; a portal that does not answer the call within a few seconds counts as unavailable.
void OpenWithPortal(const QString& path, const QString& parentWindow, std::function<void(PortalOpenResult)> done);

// The portal's parent identifier of a native window on X11 ("x11:" and the id in hex); empty
// on other platforms, where the portal takes no parent.
QString PortalParentOf(unsigned long long windowId, const QString& platformName);

}  // namespace platform
