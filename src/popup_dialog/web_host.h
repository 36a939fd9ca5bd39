#pragma once
// Web addresses built from a host the user's settings name (section "app" of config.ini).
#include <QString>
#include <QUrl>

// The trimmed value of key `settingKey` in section "app" of config.ini; empty when unset.
QString HostSetting(const QString& settingKey);

// scheme://host[:port]path for a setting that names a host and optionally a port, nothing else
// (no path, query or user part of its own). Invalid for an empty setting, and for one that is not
// a host name (logged with the key's name).
QUrl WebUrlForHost(const QString& scheme, const QString& settingKey, const QString& host, const QString& path);
