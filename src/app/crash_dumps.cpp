#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "app/crash_filter.h"
#include "platform/system/folders.h"

void TrimCrashDumps(int keep) {
    QStringList dumps;
    for (const QFileInfo& entry : QDir(CrashFolder()).entryInfoList({QStringLiteral("*.dmp")}, QDir::Files | QDir::Hidden))
        dumps << entry.absoluteFilePath();
    keep = std::max(keep, 0);
    if (dumps.size() <= keep) return;
    // Code-unit order of the full paths: the time at the front of the names sorts them by age.
    std::sort(dumps.begin(), dumps.end());
    for (qsizetype i = 0; i < dumps.size() - keep; ++i) QFile::remove(dumps[i]);
}

void DeleteTempFiles() {
    const QString print = platform::DataFolder() + "temp/tempprint.jpg";
    if (QFileInfo::exists(print)) QFile::remove(print);
    TrimCrashDumps(10);
}
