#include "popup_dialog/save_as_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "decode/picture_type.h"
#include "lang/language.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/open_file_dialog.h"

const char* const kSaveAsFilter = "JPEG|*.jpg|PNG|*.png|BMP|*.bmp|GIF|*.gif|TIFF|*.tiff||";

namespace {

constexpr int kLastProposal = 99;
const char* const kFilterExtensions[] = {"jpg", "png", "bmp", "gif", "tiff"};

QString FilterExtension(int index) {
    return QString::fromLatin1(index >= 0 && index < 5 ? kFilterExtensions[index] : kFilterExtensions[0]);
}

// The path less the extension of its file-name part (a dot in a folder name is not one).
QString WithoutExtension(const QString& path) {
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    return dot > slash ? path.left(dot) : path;
}

}  // namespace

QStringList NameFiltersFromPipeList(const QString& pipeList) {
    const QStringList parts = pipeList.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;  // the closing "||"
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    }
    return filters;
}

QString ProposeSaveName(const QString& currentPath) {
    const QString stem = WithoutExtension(currentPath);
    QString name;
    for (int n = 1; n <= kLastProposal; ++n) {
        name = stem + QStringLiteral("(%1).jpg").arg(n);
        if (!QFileInfo::exists(name)) break;
    }
    return name;
}

QString ChosenPath(const QString& chosen, int filterIndex) {
    if (decode::IsStandardPictureType(GetPictureType(chosen))) return chosen;
    return chosen + '.' + FilterExtension(filterIndex);
}

DlgSaveAsFile::DlgSaveAsFile(QWidget* parent) : m_parent(parent) {}

bool DlgSaveAsFile::DoModal() {
    const QStringList filters = NameFiltersFromPipeList(QString::fromLatin1(kSaveAsFilter));
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(FilterExtension(0));
    // A name typed without an extension takes the one of the type chosen in the dialog, so the
    // question before replacing a file asks about the file that will be written.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
        dialog.setDefaultSuffix(FilterExtension(int(filters.indexOf(filter))));
    });
    if (!m_proposed.isEmpty()) {
        const QFileInfo proposed(m_proposed);
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    const QString confirmed = RunFileDialog(dialog);
    if (confirmed.isEmpty()) return false;
    m_filterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
    m_chosen = ChosenPath(confirmed, m_filterIndex);
    // The chooser asked about the name as typed; a completed name of an existing file is asked
    // about here, so no file is replaced unasked.
    if (m_chosen != confirmed && QFileInfo::exists(m_chosen)) {
        const QString question = GetLanguageText(QStringLiteral("SAVE_AS"), QStringLiteral("REPLACE_EXISTING"))
                                     .arg(QFileInfo(m_chosen).fileName());
        if (ShowMessageBox(m_parent, question, kMsgBoxYesNo, QStringLiteral("center")) != kResultYes) return false;
    }
    return true;
}
