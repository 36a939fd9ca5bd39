#include "basic_lib/picture_actions.h"

#include <QFileInfo>
#include <QWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

#include "basic_lib/print_job.h"
#include "decode/current_image_state.h"
#include "decode/picture_type.h"
#include "lang/language.h"
#include "platform/system/folders.h"
#include "popup_dialog/message_box.h"

namespace basic_lib {

void PrintPicture(QWidget* owner) {
    CCurrentImageState& image = CCurrentImageState::Instance();
    const QString shown = image.GetPath();
    if (shown.isEmpty() || !QFileInfo(shown).isFile() || !image.GetPicture()) return;
    // Asked first: without a printer there is nothing to write a print copy for.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        ShowMessageBox(owner, GetLanguageText(QStringLiteral("PRINT_WALLPAPER"), QStringLiteral("NO_PRINTER")));
        return;
    }
    QString path = shown;
    if (!decode::IsStandardPictureType(GetPictureType(shown))) {
        const QString temp = platform::DataFolder() + QStringLiteral("temp/");
        platform::MakeFolder(temp);
        path = temp + QStringLiteral("tempprint.jpg");
        if (!image.SaveAs(path, 90)) return;  // the save error has been shown
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QFileInfo(shown).fileName());
    {
        QPrintDialog dialog(printer.get(), owner);
        // Placed by its final size: over the middle of the window it belongs to.
        dialog.adjustSize();
        if (owner) dialog.move(owner->frameGeometry().center() - dialog.rect().center());
        if (dialog.exec() != QDialog::Accepted) return;
    }
    StartPrintJob(std::move(printer), std::move(path));
}

}  // namespace basic_lib
