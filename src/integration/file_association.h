#pragma once
// The viewer as the desktop's default image viewer: the per-type test the settings dialog shows,
// and switching the whole viewer on or off. Window thread.
#include <QString>

// True when the desktop opens files ending in ".extension" with the viewer's own desktop entry
// ("glimmora.desktop"); false for an unknown type or another program.
bool IsViewerChoiceFor(const QString& extension);

// Records the user's wish (user_set_default_viewer, configuration saved), asks the association
// component to register the viewer ("SetDefaultImageViewer" 0) or to give the defaults back
// ("UnInstall" with the current-user value), then tells the tray program ("open", on).
// A missing component skips its call; the rest still happens.
void SetDefaultViewer(bool on);
