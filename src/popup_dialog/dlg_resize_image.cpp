/*
 * Connects the dialog's edits and preset list to CResizeArithmetic, which holds the sizes and
 * works out the texts. Each user change goes into m_sizes, and the edits it wants rewritten come
 * back as Writes for Write to put on screen. Accepting asks for a target file first, and only a
 * chosen file closes the dialog with 1.
 */
#include "popup_dialog/dlg_resize_image.h"

#include "decode/current_image_state.h"
#include "platform/skin/skin_combo.h"
#include "platform/skin/skin_controls.h"
#include "popup_dialog/save_as_dialog.h"

namespace {

// The order must match CResizeArithmetic::Edit, since the array is indexed by that enum and a
// position found here is cast back to it: index 2 is "wide_percent" in both directions.
const QString kEditNames[] = {QStringLiteral("wide"), QStringLiteral("height"), QStringLiteral("wide_percent"),
                              QStringLiteral("height_percent")};

QSize ShownSizeOfCurrent() {
    // Without a picture the result is a default QSize, whose sides are -1 and not 0; those values
    // go into m_sizes.
    const CWICImageLoaderPtr& picture = CCurrentImageState::Instance().GetPicture();
    if (!picture) return {};
    const imaging::Size size = picture->GetDisplaySize();
    return QSize(int(size.width), int(size.height));
}

}  // namespace

DlgResizeImage2::DlgResizeImage2() : DlgResizeImage2(ShownSizeOfCurrent(), CCurrentImageState::Instance().GetPath()) {}

DlgResizeImage2::DlgResizeImage2(QSize source, const QString& currentPath)
    : m_sizes(source.width(), source.height()), m_currentPath(currentPath) {}

skin::CEditUI* DlgResizeImage2::EditOf(CResizeArithmetic::Edit edit) const {
    return FindControlAs<skin::CEditUI>(kEditNames[edit]);
}

void DlgResizeImage2::Write(const CResizeArithmetic::Writes& writes) {
    for (const auto& [edit, text] : writes)
        if (skin::CEditUI* e = EditOf(edit)) e->SetText(text);
}

void DlgResizeImage2::InitWindow() {
    CDlgBase::InitWindow();
    const QStringList presets = m_sizes.PresetTexts();
    // Presets count from 0 but the skin's items from 1, so presets[0] goes to "item1". A preset
    // without a matching item is skipped.
    for (int i = 0; i < presets.size(); ++i)
        if (skin::CControlUI* item = FindControl(QStringLiteral("item%1").arg(i + 1))) item->SetText(presets[i]);
    Write(m_sizes.InitialTexts());
}

void DlgResizeImage2::Notify(skin::TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->GetName() : QString();
    if (msg.sType == QLatin1String("itemselect") && name == QLatin1String("recommend")) {
        Write(m_sizes.SelectPreset(int(msg.wParam)));
    } else if (msg.sType == QLatin1String("textchanged")) {
        // Finds which edit changed by its name; a textchanged from another control matches nothing
        // and leaves the sizes alone.
        for (int i = 0; i < 4; ++i) {
            if (name != kEditNames[i]) continue;
            const auto edit = CResizeArithmetic::Edit(i);
            auto* lock = FindControlAs<skin::CCheckBoxUI>(QStringLiteral("lock"));
            // A skin without the lock box counts as unlocked.
            Write(m_sizes.TextChanged(edit, msg.pSender->GetText(), lock && lock->GetCheck()));
            break;
        }
    } else if (msg.sType == QLatin1String("return")) {
        // Enter in any of the size edits does what the accept button does.
        for (const QString& edit : kEditNames)
            if (name == edit) {
                Accept();
                break;
            }
    }
    CDlgBase::Notify(msg);
}

void DlgResizeImage2::Accept() {
    // The save-as chooser of the main window's save-as command, owned by the main window.
    DlgSaveAsFile chooser(skin::MainWindow() ? skin::MainWindow() : this);
    chooser.SetCurrentPath(m_currentPath);
    if (!chooser.DoModal()) return;  // cancelled: the dialog stays open as it was
    // The path is stored before closing, so it is ready when the caller sees result 1. No other
    // place sets it, so after a cancel GetTargetPath is empty.
    m_targetPath = chooser.GetChosenPath();
    Close(1);
}

void DlgResizeImage2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("ok")) {
        Accept();
    } else if (name == QLatin1String("cancel") || name == QLatin1String("cls")) {
        Close(2);
    }
}
