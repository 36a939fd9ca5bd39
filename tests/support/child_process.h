#pragma once
// Ends a program a test started: asked first, then killed when it does not go.
#include <QProcess>

#include "support/wait_limits.h"

inline void EndChildProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(kRequestWaitMs)) {
        process.kill();
        process.waitForFinished();
    }
}
