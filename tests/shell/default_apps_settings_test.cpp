// Which desktop page for default applications the settings dialog opens: the one of the desktop
// the session names, when its settings program is on the PATH the session gives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/shell/default_apps_settings.h"

namespace {

void Executable(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

TEST(DefaultAppsSettings, TheSessionsDesktopAndItsInstalledProgramDecide) {
    QTemporaryDir bin, other;
    Executable(bin.filePath("gnome-control-center"));
    Executable(bin.filePath("systemsettings"));
    QFile plain(other.filePath("gnome-control-center"));  // present but not executable
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString path = other.path() + ":" + bin.path();
    const struct {
        const char* desktop;
        QString path;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"ubuntu:GNOME", path, bin.filePath("gnome-control-center"), {"default-apps"}},
        {"KDE", path, bin.filePath("systemsettings"), {"kcm_componentchooser"}},
        {"XFCE", path, QString(), {}},
        {"GNOME", other.path(), QString(), {}},  // the desktop without its settings program
        {"", path, QString(), {}},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        env.insert("XDG_CURRENT_DESKTOP", c.desktop);
        env.insert("PATH", c.path);
        const platform::ProgramCall call = platform::DefaultAppsSettingsCall(env);
        EXPECT_EQ(call.program, c.program) << c.desktop;
        EXPECT_EQ(call.arguments, c.arguments) << c.desktop;
        EXPECT_EQ(call.IsValid(), !c.program.isEmpty()) << c.desktop;
    }
}

}  // namespace
