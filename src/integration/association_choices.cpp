#include "integration/association_choices.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "decode/picture_type.h"
#include "integration/tessaly_exports.h"
#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

namespace {
constexpr const char* kRecordName = "user_assoc.ini";
}

QString UserAssocFilePath() {
    const QString program = platform::ProgramFolder();
    if (QFileInfo(program).isWritable()) return program + kRecordName;
    return platform::DataFolder() + kRecordName;
}

void DeleteUserAssocFile() {
    QFile::remove(platform::ProgramFolder() + kRecordName);
    QFile::remove(platform::DataFolder() + kRecordName);
}

CAssociationChoices::CAssociationChoices(QString recordFile)
    : m_recordFile(recordFile.isEmpty() ? UserAssocFilePath() : std::move(recordFile)) {}

void CAssociationChoices::RecordChoice(const QString& extension, bool chosen) {
    const QString e = extension.toLower();
    if (e.isEmpty()) return;
    const QStringList family = GetPictureType(QStringLiteral("a.") + e) == decode::kJpeg
                                   ? QString(",jpg,jpeg,jfif,jpe,").split(',', Qt::SkipEmptyParts)
                                   : QStringList{e};
    platform::ProfileEdit record(m_recordFile);
    for (const QString& member : family) {
        m_choices[member] = chosen ? 1 : 0;
        record.Set(QStringLiteral("app"), member, chosen ? QStringLiteral("1") : QStringLiteral("x"));
    }
    record.Commit();
}

QString CAssociationChoices::AssociationRecord() const {
    QString record;
    for (const auto& [extension, value] : m_choices)
        record += QStringLiteral("|%1:%2|").arg(extension).arg(value);
    return record;
}

void CAssociationChoices::ApplyOnClose() {
    if (IsEmpty()) return;
    integration::CallSetAssociation(AssociationRecord());
}
