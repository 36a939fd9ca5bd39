// GIO before Qt: its headers use the word Qt defines as a keyword.
#include <gio/gio.h>

#include "platform/shell/mime_defaults.h"

namespace platform {

QString MimeTypeForExtension(const QString& extension) {
    if (extension.isEmpty() || extension.contains(QLatin1Char('/'))) return {};
    const QByteArray name = QByteArray("a.") + extension.toUtf8();
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.constData(), nullptr, 0, &uncertain);
    QString mime;
    if (type) {
        gchar* m = g_content_type_get_mime_type(type);
        if (m) mime = QString::fromUtf8(m);
        g_free(m);
        g_free(type);
    }
    // An unknown name comes back as the generic binary type: no type of its own.
    if (uncertain || mime == QLatin1String("application/octet-stream")) return {};
    return mime;
}

QString DefaultProgramFor(const QString& mimeType) {
    if (mimeType.isEmpty()) return {};
    const QByteArray type = mimeType.toUtf8();
    gchar* contentType = g_content_type_from_mime_type(type.constData());
    GAppInfo* app = g_app_info_get_default_for_type(contentType ? contentType : type.constData(), FALSE);
    g_free(contentType);
    QString id;
    if (app) {
        if (const char* appId = g_app_info_get_id(app)) id = QString::fromUtf8(appId);
        g_object_unref(app);
    }
    return id;
}

}  // namespace platform
