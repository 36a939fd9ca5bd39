#pragma once
// The viewer's usage reports, made through the statistics component "Brindle.dll". Reports are
// fire-and-forget and made on the window thread. A missing component or export skips the report
// (the process goes on); the first report starts the component's statistics, and the end of the
// process then waits up to 2000 ms for what is still pending.
#include <QByteArray>
#include <QString>

// Reports (category, event); false when a text is empty, the component or its "SendStatUrl" is
// missing, or the component refused the event.
bool ReportEvent(const QString& category, const QString& event);
// Reports ("main", "open_" + the launch source of the command line's `from` value).
void ReportStart(const QString& fromValue);
// Reports ("feature", name).
void ReportFeature(const QString& name);

// The launch source written for a `from` value (exact, case-sensitive; "unknown" for any other
// value or none), as UTF-8.
QByteArray LaunchSource(const QString& fromValue);
