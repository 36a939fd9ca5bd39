// Whether this process shows a window, or hands its request to another viewer and ends.
#include <QDir>

#include "app/app_ids.h"
#include "app/command_line.h"
#include "app/instance_control.h"
#include "app_config.h"
#include "integration/tessaly_exports.h"
#include "platform/system/folders.h"
#include "platform/system/named_mutex.h"

namespace {

// An answer of 0 counts as not handed over even when a receiver was found, so the caller carries
// on with its own start.
bool HandedToAlwaysReceiver(const QString& text) {
    bool found = false;
    return SendHandoverToReceiver(app_ids::kAlwaysReceiver, text, &found) != 0 && found;
}

}  // namespace

// False ends this process. InitInstance calls this before the QApplication exists, so no step can
// rely on one. /install is tested first and wins over /uninstall.
bool CCommandLine::DecideStart() const {
    CAppConfig& config = CAppConfig::Instance();

    if (HasSwitch("/install")) {
        platform::NamedMutex association;
        association.Create(app_ids::kSetFileAssociationMutex);
        association.Wait(-1);
        config.user_set_default_viewer = true;
        config.Save();
        integration::CallAssociationExport("SetDefaultImageViewer", 0);
        association.Close();
        return false;
    }
    if (HasSwitch("/uninstall")) {
        integration::CallAssociationExport("UnInstall", integration::kCurrentUserKey);
        const QString data = platform::DataFolder();
        // Only ever our own folder: the data folder always ends in "/Glimmora/".
        if (data.endsWith("/Glimmora/")) QDir(data).removeRecursively();
        return false;
    }
    // Sends the bare switch, while the next two send the whole command line; if no receiver
    // accepts, the steps below still run.
    if (HasSwitch("--setting") && HandedToAlwaysReceiver("--setting")) return false;
    if (HasSwitch("--show-existing") && HandedToAlwaysReceiver(RawText())) return false;
    if (HasSwitch("--LockscreenSet") && HandedToAlwaysReceiver(RawText())) return false;

    const QString path = GetFilePath();
    if (config.only_one_instance) {
        if (SendHandoverToReceiver(app_ids::kSingleInstanceReceiver, path) != 0) return false;
    }
    // Windows are offered the path in turn: if the first has another caption, the second answers 0
    // and the third 1, the third took it and this process ends.
    for (const platform::HandoverPeer& window : OtherMainWindows()) {
        QString caption;
        if (!platform::QueryCaption(window, caption)) continue;
        if (caption == app_ids::kIdleCaption && SendHandoverText(window, path) != 0) return false;
    }
    return true;
}
