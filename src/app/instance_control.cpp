#include "app/instance_control.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QProcess>

#include "app/app_ids.h"
#include "app/handover_text.h"
#include "ipc/tray_messages.h"
#include "platform/system/folders.h"
#include "platform/system/named_mutex.h"
#include "platform/system/process_list.h"
#include "platform/system/profile_file.h"

namespace {
// How long a complete exit waits for the tray program to end after asking it to.
constexpr int kTrayEndWaitMs = 2000;
}  // namespace

qint64 SendHandoverText(const platform::HandoverPeer& peer, const QString& text) {
    return platform::SendHandover(peer, app_ids::kHandoverTag, EncodeHandoverText(text));
}

qint64 SendHandoverToReceiver(const QString& windowName, const QString& text, bool* found) {
    const QList<platform::HandoverPeer> receivers = platform::FindReceivers(windowName);
    if (found) *found = !receivers.isEmpty();
    if (receivers.isEmpty()) return 0;
    return SendHandoverText(receivers.front(), text);
}

QList<platform::HandoverPeer> OtherMainWindows() { return platform::FindMainWindows(app_ids::kMainWindowClass); }

bool IsTrayProgramRunning() {
    return platform::IsMutexPresent(app_ids::kTrayMutex) || platform::IsMutexPresent(app_ids::kTrayUpgradeMutex);
}

QString TrayProgramPath() { return platform::ProgramFolder() + app_ids::kTrayProgram; }

bool StartTrayProgram(const QString& arguments) {
    if (IsTrayProgramRunning()) return false;
    const QString program = TrayProgramPath();
    if (!QFileInfo(program).isExecutable()) return false;
    // Started with an argument list, never through a shell.
    QProcess tray;
    tray.setProgram(program);
    tray.setArguments(QProcess::splitCommand(arguments + " --from=main"));
    // It outlives this viewer: it must not hold the viewer's terminal or pipes open (whoever reads
    // the viewer's output up to its end would wait for the tray too).
    tray.setStandardInputFile(QProcess::nullDevice());
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.setStandardErrorFile(QProcess::nullDevice());
    return tray.startDetached();
}

bool IsUpdatePending() {
    const QString installerConfig = platform::ProgramFolder() + "config.ini";
    if (!QFileInfo(installerConfig).isFile()) return false;
    const QString state = platform::GetProfileString("update", "state", QString(), 260, installerConfig);
    return state == "morbaUpdate" && !platform::IsMutexPresent(app_ids::kUpdaterMutex);
}

void CompleteExit() {
    // Held until this process ends, so several viewers closing at once take turns.
    static platform::NamedMutex exitMutex;
    if (!exitMutex.Create(app_ids::kExitMutex)) return;
    exitMutex.Wait(10000);  // a time-out counts as success
    if (!OtherMainWindows().isEmpty()) return;
    // The tray program is asked to quit first and given a moment to end by itself (its status
    // icon and files then go in order); it is stopped in any case.
    if (tray_messages::SendCompleteExit()) {
        QElapsedTimer waited;
        waited.start();
        while (!platform::ProcessesRunning(TrayProgramPath()).isEmpty() && waited.elapsed() < kTrayEndWaitMs)
            QThread::msleep(20);
    }
    platform::TerminateProcessesByPath(TrayProgramPath());
}
