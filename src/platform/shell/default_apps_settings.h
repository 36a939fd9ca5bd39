#pragma once
// The desktop's own page for choosing default applications, where the desktop has one:
// GNOME's control centre and KDE's system settings. Window thread (reads the environment).
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace platform {

struct ProgramCall {
    QString program;  // full path; empty when the desktop has no such page
    QStringList arguments;
    bool IsValid() const { return !program.isEmpty(); }
};

// The call that opens the page under the desktop `environment` names (XDG_CURRENT_DESKTOP,
// PATH); invalid when the desktop is another or its settings program is not installed.
ProgramCall DefaultAppsSettingsCall(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Starts the page as a program of its own (argument list, no shell). False when there is none
// or it cannot be started.
bool OpenDefaultAppsSettings();

}  // namespace platform
