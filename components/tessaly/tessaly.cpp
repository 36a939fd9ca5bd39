// GIO before Qt: its headers use the word Qt defines as a keyword.
#include <gio/gio.h>

// The four exports: each one whole change under the writers' lock.
#include "tessaly.h"

#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

#include "defaults_edit.h"
#include "desktop_entry.h"
#include "picture_types.h"

namespace {

constexpr int kCurrentUserKey = int(0x80000001u);

// The program folder: where this library was loaded from, beside the viewer.
QString ProgramFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&IsAssociationOK), &info) || !info.dli_fname) return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath() + '/';
}

bool InstallEntry() {
    const QString folder = ProgramFolder();
    if (folder.isEmpty()) return false;
    const QString icon = folder + "resources/icons/glimmora-256.png";
    return tessaly::InstallDesktopEntry(folder + "glimmora", QFileInfo::exists(icon) ? icon : QString(),
                                        tessaly::ViewerMimeTypes());
}

bool IsDefaultFor(const QByteArray& mimeType) {
    gchar* contentType = g_content_type_from_mime_type(mimeType.constData());
    GAppInfo* app = g_app_info_get_default_for_type(contentType ? contentType : mimeType.constData(), FALSE);
    g_free(contentType);
    const bool ours = app && g_app_info_get_id(app) && qstrcmp(g_app_info_get_id(app), tessaly::kViewerEntry) == 0;
    if (app) g_object_unref(app);
    return ours;
}

// "|jpg:1||png:0|" as (extension, chosen) pairs; records that do not read that way are skipped.
QList<QPair<QString, bool>> ParseRecord(const QString& record) {
    QList<QPair<QString, bool>> choices;
    for (const QString& part : record.split('|', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.lastIndexOf(':');
        if (colon <= 0) continue;
        const QString value = part.mid(colon + 1);
        if (value != QLatin1String("0") && value != QLatin1String("1")) continue;
        choices.append({part.left(colon).toLower(), value == QLatin1String("1")});
    }
    return choices;
}

}  // namespace

extern "C" {

TESSALY_EXPORT void SetAssociation(const char16_t* record) {
    if (!record) return;
    const QList<QPair<QString, bool>> choices = ParseRecord(QString::fromUtf16(record));
    if (choices.isEmpty()) return;
    bool anyChosen = false;
    for (const auto& choice : choices) anyChosen = anyChosen || choice.second;
    // The entry first: a default naming an entry that does not exist opens nothing.
    if (anyChosen && !InstallEntry()) return;
    tessaly::DefaultsEdit edit(tessaly::Places::ForCurrentUser());
    if (!edit.Open()) return;
    for (const auto& [extension, chosen] : choices) {
        const QByteArray type = tessaly::PictureMimeType(extension);
        if (type.isEmpty()) continue;
        if (chosen)
            edit.TakeOver(type);
        else
            edit.GiveBack(type);
    }
    edit.Commit();
}

TESSALY_EXPORT void SetDefaultImageViewer(int) {
    if (!InstallEntry()) return;
    tessaly::DefaultsEdit edit(tessaly::Places::ForCurrentUser());
    if (!edit.Open()) return;
    for (const QByteArray& type : tessaly::DefaultViewerMimeTypes()) edit.TakeOver(type);
    edit.Commit();
}

TESSALY_EXPORT void UnInstall(int userKey) {
    if (userKey != kCurrentUserKey) return;
    tessaly::DefaultsEdit edit(tessaly::Places::ForCurrentUser());
    if (!edit.Open()) return;
    for (const QByteArray& type : edit.TypesOwned()) edit.GiveBack(type);
    // The entry goes only once no default names it any more.
    if (edit.Commit()) tessaly::RemoveDesktopEntry();
}

TESSALY_EXPORT int IsAssociationOK(void) {
    for (const QByteArray& type : tessaly::CommonMimeTypes())
        if (!IsDefaultFor(type)) return 0;
    return 1;
}

}  // extern "C"
