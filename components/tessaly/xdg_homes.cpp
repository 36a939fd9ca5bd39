/*
 * Each home is worked out afresh on every call: the named variable first, then GLIMMORA_ROOT, then
 * the real home folder.
 */
#include "xdg_homes.h"

#include <QDir>

namespace tessaly {

namespace {

QString Home(const char* variable, const char* fallback, const char* belowRoot) {
    const QString set = qEnvironmentVariable(variable);
    // A relative value counts as unset, as the XDG specification demands.
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) return QDir::cleanPath(set);
    const QString root = qEnvironmentVariable("GLIMMORA_ROOT");
    if (!root.isEmpty()) return QDir::cleanPath(root) + belowRoot;
    return QDir::homePath() + fallback;
}

}  // namespace

QString XdgConfigHome() { return Home("XDG_CONFIG_HOME", "/.config", "/xdg-config"); }
QString XdgDataHome() { return Home("XDG_DATA_HOME", "/.local/share", "/xdg-data"); }

}  // namespace tessaly
