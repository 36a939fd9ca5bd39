// GIO's headers name struct members "signals": they come before any Qt header.
#include <gio/gio.h>

#include "basic_lib/wallpaper_setters.h"

#include <QUrl>

#include <memory>

namespace basic_lib {

namespace {

struct SchemaKeys {
    const char* schema;
    const char* pictureKey;
    const char* darkPictureKey;  // may be null
    bool keyTakesUri;            // a file URI, else a plain path
};

SchemaKeys KeysOf(WallpaperDesktop desktop) {
    switch (desktop) {
    case WallpaperDesktop::Cinnamon: return {"org.cinnamon.desktop.background", "picture-uri", nullptr, true};
    case WallpaperDesktop::Mate: return {"org.mate.background", "picture-filename", nullptr, false};
    default: return {"org.gnome.desktop.background", "picture-uri", "picture-uri-dark", true};
    }
}

struct Unref {
    void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
    void operator()(GSettings* p) const { g_object_unref(p); }
};

}  // namespace

WallpaperOutcome SetGSettingsWallpaper(WallpaperDesktop desktop, const QString& path, int style) {
    WallpaperOutcome outcome;
    const SchemaKeys keys = KeysOf(desktop);
    // Looked up first: g_settings_new aborts the process on a schema that is not installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    std::unique_ptr<GSettingsSchema, Unref> schema(
        source ? g_settings_schema_source_lookup(source, keys.schema, TRUE) : nullptr);
    if (!schema) {
        outcome.Fail(QStringLiteral("GSettingsSchema %1").arg(QLatin1String(keys.schema)), -1);
        return outcome;
    }
    std::unique_ptr<GSettings, Unref> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    const QByteArray value =
        (keys.keyTakesUri ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path).toUtf8();
    auto set = [&](const char* key, const QByteArray& text) {
        if (!g_settings_schema_has_key(schema.get(), key)) {
            outcome.Fail(QStringLiteral("GSettings %1").arg(QLatin1String(key)), -1);
            return false;
        }
        if (!g_settings_set_string(settings.get(), key, text.constData())) {
            outcome.Fail(QStringLiteral("GSettings %1").arg(QLatin1String(key)), -2);  // not writable
            return false;
        }
        return true;
    };
    outcome.applied = set(keys.pictureKey, value);
    // Older schemas have no dark-style picture; the light one is then all there is.
    if (keys.darkPictureKey && g_settings_schema_has_key(schema.get(), keys.darkPictureKey))
        set(keys.darkPictureKey, value);
    set("picture-options", GnomePictureOption(style).toUtf8());
    // Written out now: the desktop (or the next reader) must see the new picture.
    g_settings_sync();
    return outcome;
}

}  // namespace basic_lib
