/*
 * Turns the desktop's name and PATH into a program call by walking a fixed table and taking the
 * first row whose desktop matches and whose program is installed. Finding the call is kept apart
 * from starting it, so the choice can be made for a given environment without launching anything.
 */
#include "platform/shell/default_apps_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {

// A program found on the given PATH (not the process's own, so the caller's environment counts).
QString FindOnPath(const QString& name, const QString& path) {
    // Empty PATH parts are skipped, so they do not stand for the current folder.
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
    return QString();
}

struct DesktopPage {
    const char* desktop;  // a name XDG_CURRENT_DESKTOP lists
    const char* program;
    const char* argument;
};

// Order matters: under KDE, systemsettings is tried first and systemsettings5 only when that is
// not on the PATH.
const DesktopPage kPages[] = {
    {"GNOME", "gnome-control-center", "default-apps"},
    {"KDE", "systemsettings", "kcm_componentchooser"},
    {"KDE", "systemsettings5", "kcm_componentchooser"},
};

}  // namespace

ProgramCall DefaultAppsSettingsCall(const QProcessEnvironment& environment) {
    // The variable may list several names: "ubuntu:GNOME" gives two, and the second matches the
    // GNOME row.
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString path = environment.value(QStringLiteral("PATH"));
    for (const DesktopPage& page : kPages) {
        if (!desktops.contains(QLatin1String(page.desktop), Qt::CaseInsensitive)) continue;
        const QString program = FindOnPath(QString::fromLatin1(page.program), path);
        if (!program.isEmpty()) return {program, {QString::fromLatin1(page.argument)}};
    }
    return {};
}

bool OpenDefaultAppsSettings() {
    const ProgramCall call = DefaultAppsSettingsCall();
    return call.IsValid() && QProcess::startDetached(call.program, call.arguments);
}

}  // namespace platform
