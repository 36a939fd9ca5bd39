#pragma once
// What the recording stand-in of the association component (recording_tessaly.cpp) noted: one
// line per call, in the file TESSALY_RECORD names; and the channel tests' wait that keeps the
// event loop going.
#include <QFile>
#include <QStringList>

#include "ipc/test_tray_end.h"

using test_tray_end::PumpUntil;

inline QStringList RecordedCalls(const QString& recordFile) {
    QFile f(recordFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

