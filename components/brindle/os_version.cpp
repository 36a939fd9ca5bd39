/*
 * Builds the one-line system description from the os-release file, uname and the desktop
 * environment variable. CurrentOsVersionText gathers the raw inputs, DistributionName parses the
 * os-release bytes, and OsVersionText joins the parts. The latter two work only on their
 * arguments, and each missing input has a fallback, so the text always has its three parts
 * separated by "; ".
 */
#include "os_version.h"

#include <QFile>
#include <QList>

#include <sys/utsname.h>

namespace brindle {

namespace {

// One os-release value: quotes removed, backslash escapes resolved.
QString OsReleaseValue(QByteArray raw) {
    raw = raw.trimmed();
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        const char quote = raw.front();
        QByteArray value;
        for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
            // A backslash is dropped and the next character taken literally, so "a\"b" gives a"b.
            // Inside single quotes backslashes stay, as does one right before the closing quote.
            if (quote == '"' && raw[i] == '\\' && i + 2 < raw.size()) ++i;
            value += raw[i];
        }
        raw = value;
    }
    return QString::fromUtf8(raw).simplified();
}

}  // namespace

QString DistributionName(const QByteArray& osRelease) {
    QString pretty, name, version;
    for (const QByteArray& line : osRelease.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips comments, lines without '=' and lines with nothing before it. Splitting at the
        // first '=' leaves later ones in the value.
        if (equals <= 0 || line.trimmed().startsWith('#')) continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = OsReleaseValue(line.mid(equals + 1));
        // A key that occurs twice keeps its last value.
        if (key == "PRETTY_NAME") pretty = value;
        else if (key == "NAME") name = value;
        else if (key == "VERSION_ID") version = value;
    }
    if (!pretty.isEmpty()) return pretty;
    if (!name.isEmpty()) return version.isEmpty() ? name : name + ' ' + version;
    return QStringLiteral("Linux");
}

QString OsVersionText(const QString& distribution, const QString& kernelRelease, const QString& machine,
                      const QString& desktop) {
    QString kernel = QStringLiteral("Linux");
    if (!kernelRelease.isEmpty()) kernel += ' ' + kernelRelease;
    if (!machine.isEmpty()) kernel += ' ' + machine;
    return distribution + QStringLiteral("; ") + kernel + QStringLiteral("; ") +
           (desktop.isEmpty() ? QStringLiteral("unknown desktop") : desktop);
}

QString CurrentOsVersionText() {
    QByteArray osRelease;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            // The first file that opens is used, even if empty; reading stops at 64 KiB.
            osRelease = file.read(64 * 1024);
            break;
        }
    }
    struct utsname system {};
    // When uname fails, release and machine stay empty and the kernel part is just "Linux".
    const bool known = ::uname(&system) == 0;
    return OsVersionText(DistributionName(osRelease), known ? QString::fromUtf8(system.release) : QString(),
                         known ? QString::fromUtf8(system.machine) : QString(),
                         QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).simplified());
}

}  // namespace brindle
