#pragma once
// What a feedback send needs from its surroundings: the service's address, the description of
// the system, and the trace of the last "commit" click.
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace feedback {

// http://<feedback_host>/live/intf/addFeedback, the host (and port) from key "feedback_host" of
// section "app" in config.ini. Invalid when the key is unset or not a host: nothing is sent then.
QUrl ServiceUrl();

// Brindle's "GetOsVersion" text: the component from `folder` (relative to the program folder,
// empty for the program folder itself, written as the component loader takes it, e.g. "sub\\"),
// else from the folder above it. Empty when neither holds the component or it lacks the export;
// the send goes on without it. Window thread.
QString SystemDescription(const QString& folder = QString());

// The time of the last "commit" click, "%04d-%02d-%02d %02d:%02d:%02d" in local time, kept as
// "fbdata" in the data folder's store of user values (registry.ini, section "Software\Glimmora").
// False when the store could not be written.
bool WriteCommitTrace(const QDateTime& localTime);
QString TraceStorePath();
QString TraceSection();

}  // namespace feedback
