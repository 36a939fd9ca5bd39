#pragma once
// The file-type choices the settings dialog collects while it is open, the record file
// "user_assoc.ini" they are noted in, and the one hand-over to the association component when
// the dialog goes. Window thread.
#include <QString>

#include <map>

// Where "user_assoc.ini" lives: the program folder, or the data folder when the program folder
// takes no writes (an installed, read-only program folder).
QString UserAssocFilePath();
// Deletes "user_assoc.ini" wherever it is; a missing file is no error.
void DeleteUserAssocFile();

class CAssociationChoices {
public:
    // `recordFile` empty: UserAssocFilePath().
    explicit CAssociationChoices(QString recordFile = QString());

    // One file-type box changed: the extension (lower-cased), or the whole JPEG family
    // (jpg, jpeg, jfif, jpe) when it belongs to it, takes `chosen`; each is written to
    // "user_assoc.ini" [app] as "1" or "x".
    void RecordChoice(const QString& extension, bool chosen);
    bool IsEmpty() const { return m_choices.empty(); }
    // "|ext:v|" for each choice, in the order of the extensions' UTF-16 code units.
    QString AssociationRecord() const;
    // Hands the record to the component's "SetAssociation" when there is any choice.
    void ApplyOnClose();

private:
    QString m_recordFile;
    std::map<QString, int> m_choices;  // QString orders by UTF-16 code units
};
