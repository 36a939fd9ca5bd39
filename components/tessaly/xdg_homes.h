#pragma once
// The user's XDG config and data homes, without a trailing slash. Under GLIMMORA_ROOT (tests,
// sandboxes) a home the environment does not name lies below that root, never in the real home
// folder. Any thread.
#include <QString>

namespace tessaly {

QString XdgConfigHome();  // $XDG_CONFIG_HOME, default ~/.config
QString XdgDataHome();    // $XDG_DATA_HOME, default ~/.local/share

}  // namespace tessaly
