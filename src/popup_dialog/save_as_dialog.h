#pragma once
// The save-as file chooser of the save-as and resize commands, and the rules around it: the
// proposed name and the completion of the chosen name by the selected type. Window thread.
#include <QString>
#include <QStringList>

class QWidget;

// The chooser's filter in the pipe form "name|pattern|...||": JPEG, PNG, BMP, GIF, TIFF.
extern const char* const kSaveAsFilter;
// Name filters of the chooser ("JPEG (*.jpg)", ...) made from a pipe-form filter.
QStringList NameFiltersFromPipeList(const QString& pipeList);

// The current picture's path without its extension, followed by "(n).jpg" for the first n of
// 1..99 whose file does not exist; n = 99 when all exist (the overwrite question then asks).
QString ProposeSaveName(const QString& currentPath);

// The chosen name as it is written: kept when its extension is one of the five written types
// (bmp, dib, jpg, jpeg, jfif, jpe, gif, tiff, tif, png), otherwise followed by the selected
// filter's extension (".jpg" for index 0 and any unknown index, then .png, .bmp, .gif, .tiff).
QString ChosenPath(const QString& chosen, int filterIndex);

// A save-as chooser: the desktop's own where the platform provides one, otherwise Qt's; JPEG
// selected first, "jpg" as default extension, asking before an existing file is replaced.
class DlgSaveAsFile {
public:
    explicit DlgSaveAsFile(QWidget* parent);
    // Proposes ProposeSaveName of `currentPath`.
    void SetCurrentPath(const QString& currentPath) { m_proposed = ProposeSaveName(currentPath); }
    // Runs modally; true when the user confirmed a name (and, when its completion names another
    // existing file, agreed to replace that one too).
    bool DoModal();
    // After DoModal answered true: ChosenPath of the confirmed name and the selected filter.
    QString GetChosenPath() const { return m_chosen; }
    int GetFilterIndex() const { return m_filterIndex; }

private:
    QWidget* m_parent;
    QString m_proposed;
    QString m_chosen;
    int m_filterIndex = 0;
};
