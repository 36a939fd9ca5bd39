// GlimmoraTray: the viewer's companion in the status area. One per user: a second one ends at once.
#include <QApplication>

#include <cstdio>

#include "app/app_ids.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "platform/system/folders.h"
#include "platform/system/named_mutex.h"
#include "platform/system/profile_file.h"
#include "platform/system/termination_signals.h"
#include "tray_app.h"

namespace {

// The viewer's language, from its settings in the data folder.
void ChooseViewerLanguage() {
    const QString config = platform::DataFolder() + "config.ini";
    const QString id = platform::GetProfileString("app", "language_id", QString(), 260, config);
    ChooseLanguageFile(id.isEmpty() ? DefaultLanguageFile() : id);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(app_ids::kTrayProgram);
    QApplication::setQuitOnLastWindowClosed(false);

    // The viewer makes its data folder before it starts the tray. Without one, the viewer (or the
    // session) that asked for the tray is gone already: a tray started now would make the folders
    // anew and keep them, and no viewer could ever reach it.
    const quint64 dataFolder = platform::FolderIdentity(platform::DataFolder());
    if (dataFolder == 0) {
        std::printf("no data folder, not starting\n");
        return 0;
    }
    platform::NamedMutex trayMutex;
    bool existed = false;
    if (!trayMutex.Create(app_ids::kTrayMutex, true, &existed) || existed || !trayMutex.IsOwned()) return 0;
    // Taking over an update: the viewer sees the tray as running elevated while it does.
    platform::NamedMutex upgradeMutex;
    if (QApplication::arguments().contains("--need-upgrade-privilege-now"))
        upgradeMutex.Create(app_ids::kTrayUpgradeMutex, true);

    ChooseViewerLanguage();
    CTrayApp tray(dataFolder);
    if (!tray.Start()) return 1;
    platform::WatchTerminationSignals([&tray] {
        MYLOG_INFO(QStringLiteral("asked to end by the system"));
        tray.End();
    });
    const int code = QApplication::exec();
    platform::StopWatchingTerminationSignals();
    return code;
}
