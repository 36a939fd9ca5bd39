/*
 * Carries out the delete, show-in-folder and open-with commands for one file. Each begins by
 * checking that the file is still there, then calls the platform layer and turns failures into
 * messages. Deleting runs to its end before returning, while showing in a folder and the portal
 * chooser report through callbacks. OpenWith falls back to OpenWithOurChooser from such a
 * callback.
 */
#include "basic_lib/shell_actions.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "app_config.h"
#include "basic_lib/shell_texts.h"
#include "folder/folder_list_instance.h"
#include "log/my_log.h"
#include "platform/shell/app_chooser.h"
#include "platform/shell/file_manager.h"
#include "platform/shell/open_with_portal.h"
#include "platform/shell/trash.h"
#include "popup_dialog/dlg_open_with.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/small_dialogs.h"

// exists() follows links and is false for a dangling one, hence the separate test for a link.
bool ShownFileExists(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool DeleteToRecycleBin(const QString& path, QString* error) {
    if (!ShownFileExists(path)) return false;
    return platform::MoveToTrash(path, error);
}

DeleteOutcome DeletePicture(QWidget* owner, const QString& path) {
    DeleteOutcome outcome;
    if (!ShownFileExists(path)) return outcome;
    if (CAppConfig::Instance().show_delete_confirm) {
        DlgDeleteConfirm2 confirm;
        if (confirm.DoModalOwned(owner) != 1) return outcome;
    }
    QString reason;
    // A failed move counts as a failure only while the file is still there. If it has vanished
    // meanwhile, the code goes on as after a deletion, so the folder list drops the entry.
    if (!DeleteToRecycleBin(path, &reason) && ShownFileExists(path)) {
        // The second attempt is the one the user hears about: Linux has no shell dialog to do it.
        MYLOG_INFO(QStringLiteral("moving %1 to the trash failed: %2; trying once more").arg(path, reason));
        // The retry overwrites `reason`, so the message gives the second failure's cause while the
        // log line above keeps the first.
        if (!DeleteToRecycleBin(path, &reason) && ShownFileExists(path)) {
            ShowMessageBox(owner, GetShellActionText(ShellActionText::TrashFailed, reason), kMsgBoxOk,
                           QStringLiteral("left"));
            return outcome;
        }
    }
    outcome.deleted = true;
    outcome.next = GetCurrentFolderImage().RemoveFile(path);
    return outcome;
}

bool ShowInFolder(QWidget* owner, const QString& path) {
    if (!ShownFileExists(path)) return false;
    // The callback may come after the window is gone; the guarded pointer is then null, and the
    // message box gets no owner.
    QPointer<QWidget> alive(owner);
    platform::ShowItemInFolder(path, [alive, path](platform::ShowInFolderResult result) {
        if (result != platform::ShowInFolderResult::Failed) return;
        MYLOG_INFO(QStringLiteral("no file manager could show %1").arg(path));
        ShowMessageBox(alive, GetShellActionText(ShellActionText::ShowFolderFailed));
    });
    // True means the request was made; a failure is reported later by the callback.
    return true;
}

bool OpenWithOurChooser(QWidget* owner, const QString& path) {
    if (!ShownFileExists(path)) return false;
    DlgOpenWith2 chooser(QFileInfo(path).fileName(), platform::ProgramsForType(platform::ContentTypeOf(path)));
    if (chooser.DoModalOwned(owner) != 1) return false;
    const platform::ProgramChoice program = chooser.GetChosen();
    QString reason;
    // An empty id skips the launch and leaves `reason` empty, so the message below falls back to
    // the program's name.
    if (!program.id.isEmpty() && platform::LaunchProgram(program.id, path, &reason)) return true;
    MYLOG_INFO(QStringLiteral("starting %1 with %2 failed: %3").arg(program.id, path, reason));
    ShowMessageBox(owner, GetShellActionText(ShellActionText::LaunchFailed, reason.isEmpty() ? program.name : reason),
                   kMsgBoxOk, QStringLiteral("left"));
    return false;
}

bool OpenWith(QWidget* owner, const QString& path) {
    if (!ShownFileExists(path)) return false;
    QString parent;
    // winId() would create a native window where there is none, so it is asked only when a handle
    // exists; otherwise the parent stays empty.
    if (owner && owner->window()->windowHandle())
        parent = platform::PortalParentOf(owner->window()->winId(), QGuiApplication::platformName());
    QPointer<QWidget> alive(owner);
    platform::OpenWithPortal(path, parent, [alive, path](platform::PortalOpenResult result) {
        // Only Unavailable opens our own chooser; any other result ends the command here.
        if (result == platform::PortalOpenResult::Unavailable) OpenWithOurChooser(alive, path);
    });
    return true;
}
