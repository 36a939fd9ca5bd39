#include "popup_dialog/open_file_dialog.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

void FitFileDialogColumns(QFileDialog& dialog) {
    // Only Qt's own dialog has a detail view; a desktop chooser is a separate window.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    QHeaderView* header = view->header();
    // The name takes what is left; size, type and date keep the width of their longest entry.
    header->setStretchLastSection(false);
    for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    if (header->count() > 0) header->setSectionResizeMode(0, QHeaderView::Stretch);
    QSize size(960, 600);
    const QScreen* screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room).expandedTo(QSize(std::min(640, room.width()), std::min(400, room.height())));
    }
    dialog.resize(size);
}

QString ChooseFileToOpen(QWidget* parent, const QString& folder, const QString& filter) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog);
}

QString RunFileDialog(QFileDialog& dialog) {
    FitFileDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}
