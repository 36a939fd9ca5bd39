// GIO first: its headers name struct members "signals", which Qt defines as a keyword.
#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include "platform/shell/app_chooser.h"

#include <QFile>
#include <QSet>

namespace platform {

namespace {

// Gives the one text a theme lookup or a file load can use. A themed icon carries a list of names,
// of which the first is taken; a file icon gives its local path; any other kind of GIcon yields an
// empty string.
QString IconText(GAppInfo* app) {
    GIcon* icon = g_app_info_get_icon(app);  // owned by the app
    if (!icon) return QString();
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && names[0] ? QString::fromUtf8(names[0]) : QString();
    }
    if (G_IS_FILE_ICON(icon)) {
        // The path is a new string to free here, or null when the file has no local path. The
        // GFile itself stays with the icon and is not released.
        gchar* file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString text = file ? QFile::decodeName(file) : QString();
        g_free(file);
        return text;
    }
    return QString();
}

}  // namespace

QString ContentTypeOf(const QString& path) {
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    // No GError is asked for: a failed query shows only as a null info, which leaves the type
    // empty.
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    QString type;
    if (info) {
        if (const char* t = g_file_info_get_content_type(info)) {
            // t belongs to info, so the text has to be copied into the QString before info is
            // released below. When no MIME form is found, the content type itself is used.
            gchar* mime = g_content_type_get_mime_type(t);
            type = QString::fromUtf8(mime ? mime : t);
            g_free(mime);
        }
        g_object_unref(info);
    }
    g_object_unref(file);
    return type;
}

QList<ProgramChoice> ProgramsForType(const QString& contentType) {
    QList<ProgramChoice> programs;
    if (contentType.isEmpty()) return programs;
    const QByteArray type = contentType.toUtf8();
    // Fetched only for its id, which is copied before the object is released. Without a default,
    // defaultId stays empty.
    GAppInfo* fallbackDefault = g_app_info_get_default_for_type(type.constData(), FALSE);
    const QString defaultId =
        fallbackDefault && g_app_info_get_id(fallbackDefault) ? QString::fromUtf8(g_app_info_get_id(fallbackDefault)) : QString();
    if (fallbackDefault) g_object_unref(fallbackDefault);

    QSet<QString> seen;
    GList* all = g_app_info_get_all_for_type(type.constData());
    for (GList* it = all; it; it = it->next) {
        GAppInfo* app = G_APP_INFO(it->data);
        const char* id = g_app_info_get_id(app);
        // An entry without an id could not be started later, since LaunchProgram finds the program
        // by its id alone.
        if (!id || !g_app_info_should_show(app)) continue;
        ProgramChoice choice;
        choice.id = QString::fromUtf8(id);
        if (seen.contains(choice.id)) continue;
        seen.insert(choice.id);
        choice.name = QString::fromUtf8(g_app_info_get_display_name(app));
        choice.icon = IconText(app);
        choice.isDefault = choice.id == defaultId;
        // Puts the default in front while the others keep GIO's order: ids A, B, C with B as
        // default come out as B, A, C. If the default was skipped above, no entry is marked.
        if (choice.isDefault)
            programs.prepend(choice);
        else
            programs.append(choice);
    }
    // Releases the list and the reference it holds on each app; the choices hold only copied
    // strings.
    g_list_free_full(all, g_object_unref);
    return programs;
}

bool LaunchProgram(const QString& programId, const QString& path, QString* error) {
    GDesktopAppInfo* app = g_desktop_app_info_new(programId.toUtf8().constData());
    if (!app) {
        if (error) *error = QStringLiteral("%1: not installed").arg(programId);
        return false;
    }
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    // A list of one element on the stack, enough because the launch only borrows it. The file's
    // reference is still ours to drop afterwards.
    GList files = {file, nullptr, nullptr};
    GError* failure = nullptr;
    const bool started = g_app_info_launch(G_APP_INFO(app), &files, nullptr, &failure);
    if (!started && error) *error = failure ? QString::fromUtf8(failure->message) : QString();
    if (failure) g_error_free(failure);
    g_object_unref(file);
    g_object_unref(app);
    return started;
}

}  // namespace platform
