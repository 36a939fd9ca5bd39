#pragma once
// The system description GetOsVersion answers, built from its three sources.
#include <QString>

namespace brindle {

// The distribution's name from the text of an os-release file: PRETTY_NAME, else NAME and
// VERSION_ID, else "Linux". Values may be quoted ("..." or '...') with backslash escapes.
QString DistributionName(const QByteArray& osRelease);
// "<distribution>; Linux <release> <machine>; <desktop>"; an empty desktop is "unknown desktop".
QString OsVersionText(const QString& distribution, const QString& kernelRelease, const QString& machine,
                      const QString& desktop);
// The same for this machine: /etc/os-release (or /usr/lib/os-release), uname, XDG_CURRENT_DESKTOP.
QString CurrentOsVersionText();

}  // namespace brindle
