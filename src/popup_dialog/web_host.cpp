/*
 * Reads a host from the settings and assembles a URL from separately set parts, after checking
 * that the host is nothing more than a name and an optional port.
 */
#include "popup_dialog/web_host.h"

#include <QRegularExpression>

#include "app_config.h"
#include "platform/skin/skin_common.h"
#include "platform/system/profile_file.h"

QString HostSetting(const QString& settingKey) {
    return platform::GetProfileString(QStringLiteral("app"), settingKey, QString(), 256, CAppConfig::ConfigPath())
        .trimmed();
}

QUrl WebUrlForHost(const QString& scheme, const QString& settingKey, const QString& host, const QString& path) {
    // Group 1 is the host, group 2 the port: "localhost:8080" gives both, while "a-.b" fails
    // because a label cannot end in a hyphen.
    static const QRegularExpression hostRe(QStringLiteral("^([A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*)(?::(\\d{1,5}))?$"));
    if (host.isEmpty()) return QUrl();
    const QRegularExpressionMatch m = hostRe.match(host);
    // Five digits also match 70000, hence the range check.
    if (!m.hasMatch() || (!m.captured(2).isEmpty() && m.captured(2).toInt() > 65535)) {
        skin::Log(QStringLiteral("%1 \"%2\" is not a host name; it is not used").arg(settingKey, host));
        return QUrl();
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(m.captured(1));
    if (!m.captured(2).isEmpty()) url.setPort(m.captured(2).toInt());
    url.setPath(path);
    return url;
}
