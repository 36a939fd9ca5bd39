/*
 * Keeps the program's settings in memory and in config.ini. Construction loads the file over the
 * members' initial values, so a key that is absent leaves its member alone, and then settles the
 * language and the canvas brush, which depend on what was loaded. Saving gathers the members into
 * one edit and commits it at the end. The lock screen values are also remembered as loaded, which
 * lets a save tell whether they changed. Window placement travels as text between the window and
 * the settings, and the map link is built from the stored service choice.
 */
#include "app_config.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <limits>
#include <memory>

#include "lang/language.h"
#include "log/my_log.h"
#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

namespace {

const QString kApp = QStringLiteral("app");
const QString kLockscreen = QStringLiteral("lockscreen");
// Passed as the default when reading: no value on a single line can equal it, so it marks an
// absent key.
const QString kMissing = QStringLiteral("\n");

// One stored value as read: absent keys leave their member unchanged.
struct Read {
    bool present = false;
    qint64 number = 0;
};

// An empty value counts as absent, but a text without digits counts as present with the number 0,
// so "abc" turns a flag off.
Read ReadKey(const QString& file, const QString& section, const QString& key) {
    const QString text = platform::GetProfileString(section, key, kMissing, 32, file);
    if (text.isEmpty() || text == kMissing) return {};
    return {true, ParseInt64Prefix(text)};
}

void ReadInt(const QString& file, const QString& section, const QString& key, int& member) {
    const Read r = ReadKey(file, section, key);
    // For example, 4294967295 is read as -1.
    if (r.present) member = static_cast<int>(static_cast<quint32>(r.number));  // low 32 bits, signed
}

void ReadBool(const QString& file, const QString& section, const QString& key, bool& member) {
    const Read r = ReadKey(file, section, key);
    if (r.present) member = r.number != 0;
}

// The limits also apply to the value already in the member when the key is absent. With limits 4
// and 32, a stored 100 becomes 32 and a stored 1 becomes 4.
void ReadClamped(const QString& file, const char* key, int& member, int low, int high) {
    ReadInt(file, kApp, key, member);
    if (member >= high) member = high;
    if (member <= low) member = low;
}

QString ReadLongString(const QString& file, const QString& key) {
    QString text = platform::GetProfileString(kApp, key, kMissing, 256, file);
    // A text this close to the limit of 256 may have been cut, so it is read again with more room.
    if (text.size() >= 249) text = platform::GetProfileString(kApp, key, kMissing, 4096, file);
    return text;
}

// StrToIntW: optional sign and decimal digits; anything else ends the number.
int StrToInt(const QString& text) { return static_cast<int>(static_cast<quint32>(ParseInt64Prefix(text))); }

void Write(platform::ProfileEdit& file, const QString& section, const char* key, const QString& value) {
    file.Set(section, QString::fromLatin1(key), value);
}
// Flags come here too, by integral conversion, and are stored as 0 or 1.
void Write(platform::ProfileEdit& file, const QString& section, const char* key, qint64 value) {
    Write(file, section, key, QString::number(value));
}

QRect WorkArea(QWidget* window) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen the fixed rectangle keeps the placement arithmetic working.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

// Right and bottom lie one past the last pixel: "100_50_1300_850" is a window of 1200 x 800.
QString RectText(int l, int t, int r, int b) { return QStringLiteral("%1_%2_%3_%4").arg(l).arg(t).arg(r).arg(b); }

}  // namespace

// Leading blanks are skipped and the first character that is no digit ends the number: " -12px"
// gives -12, and a text without digits gives 0. Numbers out of range stop at the nearest limit
// instead of wrapping.
qint64 ParseInt64Prefix(const QString& text) {
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || text[i] == '\v' ||
                     text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The magnitude is gathered unsigned because that of the lowest qint64, 9223372036854775808,
    // does not fit a qint64.
    quint64 value = 0;
    bool overflow = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i].unicode() - '0';
        // Tested before multiplying, so the magnitude never passes 9223372036854775808. After
        // 922337203685477580 a digit 8 still fits, while a 9 sets the overflow flag.
        if (value > (quint64(std::numeric_limits<qint64>::max()) + 1 - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    if (overflow) return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    // The magnitude can be exactly one above the positive maximum here. Negating it as a qint64
    // would overflow, so the minimum is returned directly.
    if (negative) return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::min()
                                                                             : -qint64(value);
    return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(value);
}

// The first call constructs the object and thereby reads the file; later calls return the same
// object.
CAppConfig& CAppConfig::Instance() {
    static CAppConfig config;
    return config;
}

// Runs the same constructor, so this separate object also starts from the file at ConfigPath.
std::unique_ptr<CAppConfig> CAppConfig::CreateForTest() { return std::unique_ptr<CAppConfig>(new CAppConfig()); }

QString CAppConfig::ConfigPath() { return platform::DataFolder() + "config.ini"; }

CAppConfig::CAppConfig() {
    Load();
    // An unusable language_id is replaced by the file actually in use.
    language_id = ChooseLanguageFile(language_id);
    // Built after loading, since it copies the colour that the file may have changed.
    canvas_brush = QBrush(canvas_back_color);
}

void CAppConfig::Load() { LoadFrom(ConfigPath()); }

void CAppConfig::LoadFrom(const QString& file) {
    MYLOG_INFO("CAppConfig:" + file);

    const QString position = platform::GetProfileString(kApp, "last_position", kMissing, 256, file);
    if (!position.isEmpty() && position != kMissing) last_position = position;
    ReadClamped(file, "max_zoom_ratio", max_zoom_ratio, 4, 32);
    ReadClamped(file, "view_margin", view_margin, 0, 64);

    const QString colour = platform::GetProfileString(kApp, "canvas_back_color", kMissing, 32, file);
    if (!colour.isEmpty() && colour != kMissing) {
        // Anything but three parts leaves the colour unchanged. Each part keeps its low 8 bits, so
        // 300 becomes 44 and -1 becomes 255.
        const QStringList parts = colour.split(',');
        if (parts.size() == 3)
            canvas_back_color = QColor(StrToInt(parts[0]) & 0xFF, StrToInt(parts[1]) & 0xFF, StrToInt(parts[2]) & 0xFF);
    }
    ReadBool(file, kApp, "hardware_zoom", hardware_zoom);
    ReadBool(file, kApp, "gps_map_vendor", gps_map_vendor);
    ReadBool(file, kApp, "toolbar_dock", toolbar_dock);

    // A stored language wins; the default is looked up only when the member is empty as well.
    const QString language = ReadLongString(file, "language_id");
    if (!language.isEmpty() && language != kMissing)
        language_id = language;
    else if (language_id.isEmpty())
        language_id = DefaultLanguageFile();
    // A map service nobody chose yet follows the language: the second service for Chinese, the
    // first for everyone else. A stored choice is kept.
    if (!ReadKey(file, kApp, "gps_map_vendor").present) gps_map_vendor = !IsChineseLanguage(language_id);

    ReadBool(file, kApp, "show_delete_confirm", show_delete_confirm);
    ReadBool(file, kApp, "show_wheel_favorite", show_wheel_favorite);
    // Stored actions are reduced to 0, 1 or 99, so a 5 becomes 1. The favourite flag then
    // overrides the result with 99, which is why it has to be read before this point.
    const Read wheel = ReadKey(file, kApp, "mouse_wheel_action");
    if (wheel.present) mouse_wheel_action = wheel.number == 99 ? 99 : (wheel.number != 0 ? 1 : 0);
    if (show_wheel_favorite) mouse_wheel_action = 99;
    ReadBool(file, kApp, "double_click_action", double_click_action);
    ReadBool(file, kApp, "view_folder_loop", view_folder_loop);
    ReadBool(file, kApp, "rotate_auto_save", rotate_auto_save);
    ReadBool(file, kApp, "long_image_mode", long_image_mode);
    ReadClamped(file, "save_jpeg_quality", save_jpeg_quality, 0, 100);
    ReadBool(file, kApp, "preload_enable", preload_enable);
    ReadBool(file, kApp, "orientation_by_tag", orientation_by_tag);
    ReadBool(file, kApp, "ignore_embedded_icc", ignore_embedded_icc);
    ReadBool(file, kApp, "only_one_instance", only_one_instance);
    ReadBool(file, kApp, "set_default_viewer", set_default_viewer);
    ReadBool(file, kApp, "default_viewer_start_tip", default_viewer_start_tip);
    ReadBool(file, kApp, "completely_exit", completely_exit);
    ReadBool(file, kApp, "user_set_default_viewer", user_set_default_viewer);
    for (auto [key, member] : {std::pair{"map_host_1", &map_host_1}, std::pair{"map_host_0", &map_host_0}}) {
        // Trimming also empties the absent-key marker, so an absent host and one made of blanks
        // both leave the member as it is.
        const QString host = platform::GetProfileString(kApp, key, kMissing, 256, file).trimmed();
        if (!host.isEmpty() && host != kMissing) *member = host;
    }

    const Read enable = ReadKey(file, kLockscreen, "enable");
    if (enable.present) {
        MYLOG_INFO("CAppConfig enable:" + QString::number(enable.number));
        // Stricter than the other flags: only 1 switches it on, so a stored 2 means off.
        lockscreen_enable = enable.number == 1;
    }
    ReadInt(file, kLockscreen, "time", lockscreen_time);
    ReadInt(file, kLockscreen, "default_opt_time", lockscreen_default_opt_time);
    ReadBool(file, kLockscreen, "user_changed_time", lockscreen_user_changed_time);

    // Save compares against these two to see whether the user changed the lock screen settings.
    loaded_lockscreen_enable = lockscreen_enable;
    loaded_lockscreen_time = lockscreen_time;
}

void CAppConfig::Save() {
    const QString path = ConfigPath();
    // The folder has to exist before the commit writes the file into it.
    platform::MakeFolder(platform::DataFolder());
    // All keys land in one replacement of the file: an interrupted save leaves the old file.
    platform::ProfileEdit file(path);
    Write(file, kApp, "last_position", last_position);
    Write(file, kApp, "max_zoom_ratio", max_zoom_ratio);
    Write(file, kApp, "view_margin", view_margin);
    Write(file, kApp, "canvas_back_color",
          QStringLiteral("%1,%2,%3").arg(canvas_back_color.red()).arg(canvas_back_color.green()).arg(canvas_back_color.blue()));
    Write(file, kApp, "hardware_zoom", hardware_zoom);
    Write(file, kApp, "gps_map_vendor", gps_map_vendor);
    Write(file, kApp, "toolbar_dock", toolbar_dock);
    Write(file, kApp, "language_id", language_id);
    Write(file, kApp, "show_delete_confirm", show_delete_confirm);
    Write(file, kApp, "mouse_wheel_action", mouse_wheel_action);
    Write(file, kApp, "show_wheel_favorite", show_wheel_favorite);
    Write(file, kApp, "double_click_action", double_click_action);
    Write(file, kApp, "view_folder_loop", view_folder_loop);
    Write(file, kApp, "rotate_auto_save", rotate_auto_save);
    Write(file, kApp, "long_image_mode", long_image_mode);
    Write(file, kApp, "save_jpeg_quality", save_jpeg_quality);
    Write(file, kApp, "preload_enable", preload_enable);
    // A constant with no member behind it, so each save puts 3 back whatever the file held.
    Write(file, kApp, "preload_thread", 3);
    Write(file, kApp, "orientation_by_tag", orientation_by_tag);
    Write(file, kApp, "ignore_embedded_icc", ignore_embedded_icc);
    Write(file, kApp, "only_one_instance", only_one_instance);
    Write(file, kApp, "set_default_viewer", set_default_viewer);
    Write(file, kApp, "default_viewer_start_tip", default_viewer_start_tip);
    Write(file, kApp, "completely_exit", completely_exit);
    Write(file, kApp, "user_set_default_viewer", user_set_default_viewer);

    // Read from the file on disk, not from the pending edit. The lock screen keys are written once
    // a value differs from the loaded one; the marker stored with them makes every later save
    // write them too, even if the values return to what was loaded. Until then those keys stay out
    // of the edit.
    const Read changed = ReadKey(path, kLockscreen, "user_changed_setting");
    if ((changed.present && changed.number != 0) || lockscreen_enable != loaded_lockscreen_enable ||
        lockscreen_time != loaded_lockscreen_time) {
        Write(file, kLockscreen, "enable", lockscreen_enable);
        Write(file, kLockscreen, "time", lockscreen_time);
        Write(file, kLockscreen, "user_changed_time", lockscreen_user_changed_time);
        Write(file, kLockscreen, "user_changed_setting", 1);
        Write(file, kLockscreen, "default_opt_time", lockscreen_default_opt_time);
    }
    // Nothing set above reaches the file before this call.
    file.Commit();
}

// Rereads just the two wheel keys, so changes to other members that are not saved yet survive. The
// order and the override by 99 match LoadFrom.
void CAppConfig::ReloadWheelSettings() {
    const QString file = ConfigPath();
    ReadBool(file, kApp, "show_wheel_favorite", show_wheel_favorite);
    const Read wheel = ReadKey(file, kApp, "mouse_wheel_action");
    if (wheel.present) mouse_wheel_action = wheel.number == 99 ? 99 : (wheel.number != 0 ? 1 : 0);
    if (show_wheel_favorite) mouse_wheel_action = 99;
}

// Reads the file on each call and keeps no copy. An absent key, an empty value and a text without
// digits all give 0.
int CAppConfig::ReadSnipHotkey() {
    const QString text = platform::GetProfileString("Default", "sniptool_hotkey", QString(), 32, ConfigPath());
    return text.isEmpty() ? 0 : static_cast<int>(static_cast<quint32>(ParseInt64Prefix(text)));
}

QString CAppConfig::MapLinkFor(const QString& coordinates) const {
    // Encoded so that a comma or "&" in the coordinates cannot split the query: "39.9,116.4"
    // becomes "39.9%2C116.4".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(coordinates));
    QString link;
    if (gps_map_vendor) {
        link = "https://" + map_host_1 + "/marker?" +
               QStringLiteral("location=%1&title=Here&content=拍摄地&output=html&coord_type=wgs84&src=VaraZevoz").arg(encoded);
    } else {
        link = "https://" + map_host_0 + "/uri/v1/marker?" +
               QStringLiteral("marker=coord:%1;title:Here&coord_type=1&referer=VaraZevoz").arg(encoded);
    }
    return link;
}

void CAppConfig::OpenMapAt(const QString& coordinates) {
    QDesktopServices::openUrl(QUrl(MapLinkFor(coordinates), QUrl::TolerantMode));
}

void CAppConfig::StorePosition(QWidget* window) {
    if (!window) return;
    if (window->isMaximized()) {
        // Has no underscores, so RestorePosition finds a single part and maximizes the window.
        last_position = QStringLiteral("MAX");
        return;
    }
    const QRect r = window->frameGeometry();
    // Edges are summed from position and size because QRect's own right() and bottom() are one
    // less.
    last_position = RectText(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void CAppConfig::RestorePosition(QWidget* window) {
    if (!window) return;
    const QRect work = WorkArea(window);
    if (last_position.isEmpty()) {
        // With no stored position the window leaves a sixth of the width and a tenth of the height
        // free on each side. A work area of 1920 x 1080 at the origin gives "320_108_1600_972".
        const int dx = work.width() / 6, dy = work.height() / 10;
        last_position = RectText(work.left() + dx, work.top() + dy, work.left() + work.width() - dx,
                                 work.top() + work.height() - dy);
    }
    const QStringList parts = last_position.split('_');
    if (parts.size() != 4) {
        window->showMaximized();
        return;
    }
    // Parts that are no numbers become 0, which leads to an empty rectangle and so to the
    // maximized window further down.
    int left = StrToInt(parts[0]), top = StrToInt(parts[1]), right = StrToInt(parts[2]), bottom = StrToInt(parts[3]);
    const int workRight = work.left() + work.width(), workBottom = work.top() + work.height();
    // Intersect with a work-area-sized rectangle at the window's own corner: no larger than the work area.
    right = std::min(right, left + work.width());
    bottom = std::min(bottom, top + work.height());
    // A window past the right edge is moved, not narrowed: with a work area from 0 to 1920, edges
    // 1000 and 2200 become 720 and 1920.
    if (right > workRight) {
        left -= right - workRight;
        right = workRight;
    } else if (left < 0) {
        // The right edge is moved first, while left still holds the offset: -50 and 1150 become 0
        // and 1200.
        right -= left;
        left = 0;
    }
    // The same shift vertically, again keeping the height.
    if (bottom > workBottom) {
        top -= bottom - workBottom;
        bottom = workBottom;
    } else if (top < 0) {
        bottom -= top;
        top = 0;
    }
    // Checked after the fitting, so a work area narrower than 700 or lower than 500 also ends in a
    // maximized window.
    if (right - left < 700 || bottom - top < 500) {
        window->showMaximized();
        return;
    }
    window->setGeometry(left, top, right - left, bottom - top);
}
