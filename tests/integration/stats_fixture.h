#pragma once
// What the usage-statistics tests share: one data folder for the whole program (the component
// keeps the event file it chose) and the lines of that file.
#include <gtest/gtest.h>

#include <QFile>
#include <QList>

#include "support/temp_root.h"

namespace stats_test {

inline TempRoot& Root() {
    static TempRoot* root = new TempRoot;  // for the whole run: the component outlives any test
    return *root;
}

// The event file's lines without their time stamps: "category\tevent".
inline QList<QByteArray> Events() {
    QFile file(Root().dataFolder() + "usage_events.log");
    QList<QByteArray> events;
    if (!file.open(QIODevice::ReadOnly)) return events;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (const qsizetype tab = line.indexOf('\t'); tab > 0) events << line.mid(tab + 1);
    return events;
}

}  // namespace stats_test
