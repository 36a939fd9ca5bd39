#include "popup_dialog/feedback_service.h"

#include <QFileInfo>

#include "platform/system/component_loader.h"
#include "platform/system/folders.h"
#include "platform/system/profile_file.h"
#include "popup_dialog/web_host.h"

namespace feedback {

namespace {

// Brindle's export (components/brindle/brindle.h): a text it keeps; never freed by the caller.
using GetOsVersionFn = const char16_t* (*)();

}  // namespace

QUrl ServiceUrl() {
    const QString key = QStringLiteral("feedback_host");
    return WebUrlForHost(QStringLiteral("http"), key, HostSetting(key), QStringLiteral("/live/intf/addFeedback"));
}

QString SystemDescription(const QString& folder) {
    for (const QString& name : {folder + QStringLiteral("Brindle.dll"), folder + QStringLiteral("..\\Brindle.dll")}) {
        if (!QFileInfo::exists(platform::ComponentPath(name))) continue;
        platform::Component brindle(name);
        // A library that cannot be loaded, or one without the export, leaves the text empty.
        auto getOsVersion = brindle.Function<GetOsVersionFn>("GetOsVersion");
        const char16_t* text = getOsVersion ? getOsVersion() : nullptr;
        return text ? QString::fromUtf16(text) : QString();
    }
    return QString();
}

QString TraceStorePath() { return platform::DataFolder() + QStringLiteral("registry.ini"); }

QString TraceSection() { return QStringLiteral("Software\\Glimmora"); }

bool WriteCommitTrace(const QDateTime& localTime) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    const QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                                           t.minute(), t.second());
    platform::MakeFolder(platform::DataFolder());
    return platform::WriteProfileString(TraceSection(), QStringLiteral("fbdata"), text, TraceStorePath());
}

}  // namespace feedback
