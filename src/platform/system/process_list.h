#pragma once
// The user's running processes, by the program file they run.
#include <QList>
#include <QString>

namespace platform {

// Process ids of this user's processes (this one excluded) whose program file is `path`.
QList<qint64> ProcessesRunning(const QString& path);
// Ends every such process at once (as a hard stop, not a request to quit).
void TerminateProcessesByPath(const QString& path);

}  // namespace platform
