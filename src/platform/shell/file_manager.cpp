/*
 * Asks the file manager over D-Bus and falls back to opening the containing folder, either at once
 * when the service cannot be reached or later when the call fails or times out. Each way ends in
 * the same finish wrapper, which tolerates an empty callback. In the first case the callback runs
 * before ShowItemInFolder returns.
 */
#include "platform/shell/file_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/shell/session_bus.h"

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

ShowInFolderResult OpenFolderOf(const QString& path) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    return QDesktopServices::openUrl(folder) ? ShowInFolderResult::FolderOpened : ShowInFolderResult::Failed;
}

}  // namespace

void ShowItemInFolder(const QString& path, std::function<void(ShowInFolderResult)> done) {
    const auto finish = [done](ShowInFolderResult result) {
        if (done) done(result);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!ServiceReachable(bus, kService)) {
        finish(OpenFolderOf(path));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerAnswerMs));
    // The answer comes after this function has returned, so path and finish are captured by value.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path, finish](QDBusPendingCallWatcher* w) {
        const bool answered = !w->isError();
        w->deleteLater();
        finish(answered ? ShowInFolderResult::FileManager : OpenFolderOf(path));
    });
}

}  // namespace platform
