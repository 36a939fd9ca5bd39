#pragma once
// The "open picture" file chooser: the desktop's own where the platform provides one (Qt asks
// the platform theme or the desktop portal), otherwise Qt's dialog, opened large enough to
// show its name, size, type and date columns whole.
#include <QString>

class QFileDialog;
class QWidget;

// The chosen file, or the empty string when the user cancelled.
QString ChooseFileToOpen(QWidget* parent, const QString& folder, const QString& filter);

// Runs a prepared chooser modally, sized as above; the first chosen file, or the empty string
// when the user cancelled. Shared by the open and save-as choosers.
QString RunFileDialog(QFileDialog& dialog);

// Sizes Qt's own dialog for its columns; does nothing to a desktop chooser. Exposed for tests.
void FitFileDialogColumns(QFileDialog& dialog);
