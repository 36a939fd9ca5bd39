// GIO's headers name struct members "signals": they come before any Qt header.
#include <gio/gio.h>

#include "lock_screen_setting.h"

#include <QUrl>

#include <memory>

namespace tray_tools {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.screensaver";
constexpr const char* kPictureKey = "picture-uri";

struct Unref {
    void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
    void operator()(GSettings* p) const { g_object_unref(p); }
};

// Looked up first: g_settings_new aborts the process on a schema that is not installed.
std::unique_ptr<GSettingsSchema, Unref> PictureSchema() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    std::unique_ptr<GSettingsSchema, Unref> schema(source ? g_settings_schema_source_lookup(source, kSchema, TRUE)
                                                          : nullptr);
    if (schema && !g_settings_schema_has_key(schema.get(), kPictureKey)) schema.reset();
    return schema;
}

}  // namespace

bool HasLockScreenSetting() { return PictureSchema() != nullptr; }

QString CurrentLockScreenPicture() {
    const std::unique_ptr<GSettingsSchema, Unref> schema = PictureSchema();
    if (!schema) return QString();
    std::unique_ptr<GSettings, Unref> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    gchar* text = g_settings_get_string(settings.get(), kPictureKey);
    const QUrl uri(QString::fromUtf8(text));
    g_free(text);
    return uri.isLocalFile() ? uri.toLocalFile() : QString();
}

LockScreenSetResult SetLockScreenPicture(const QString& path) {
    const std::unique_ptr<GSettingsSchema, Unref> schema = PictureSchema();
    if (!schema) return LockScreenSetResult::NoSetting;
    std::unique_ptr<GSettings, Unref> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8();
    if (!g_settings_set_string(settings.get(), kPictureKey, uri.constData())) return LockScreenSetResult::Failed;
    // Written out now: the lock screen reads it when it next appears, maybe from another process.
    g_settings_sync();
    return LockScreenSetResult::Set;
}

}  // namespace tray_tools
