// The settings dialog's file-type page: the 24 boxes, what the desktop opens with the viewer,
// and the choices recorded for the association component.
#include "integration/file_association.h"
#include "ipc/tray_messages.h"
#include "platform/skin/skin_controls.h"
#include "popup_dialog/dlg_setting2.h"

// ---- the file-type page -------------------------------------------------------------------

const QStringList& DlgSetting2::FileTypeNames() {
    static const QStringList names = {"jpg", "gif", "png", "bmp", "tiff", "ico", "webp", "tga",
                                      "psd", "jp2", "pcx", "raw", "g3",  "dds", "cut", "xbm",
                                      "xpm", "wmf", "pfm", "pcd", "j2k", "hdr", "sgi", "exr"};
    return names;
}

void DlgSetting2::FillFileTypes() {
    for (const QString& name : FileTypeNames()) {
        auto* box = FindControlAs<skin::CCheckBoxUI>(name);
        if (!box) continue;
        box->SetText(name.toUpper());
        box->SetCheck(IsViewerChoiceFor(name), false);
    }
}

void DlgSetting2::FileTypeChanged(const QString& name, bool on) {
    auto* box = FindControl(name);
    const QString extension = (box ? box->GetText() : name).toLower();
    m_choices.RecordChoice(extension, on);
    tray_messages::SendFileTypeChoice(extension, on);
}

void DlgSetting2::SetAllFileTypes(bool on) {
    for (const QString& name : FileTypeNames())
        if (auto* box = FindControlAs<skin::CCheckBoxUI>(name)) box->SetCheck(on);
}
