#pragma once
// The process-wide store of the user's settings, loaded once from config.ini in the data folder.
// Members are public and read or assigned directly; whoever changes one calls Save.
// Members that are stored carry the name of their key.
#include <QBrush>
#include <QColor>
#include <QString>

#include <atomic>

class QWidget;

class CAppConfig {
public:
    // Made on first use (thread-safe); the constructor loads the file.
    static CAppConfig& Instance();

    // The user's settings file: the data folder followed by "config.ini".
    static QString ConfigPath();

    void Load();
    void Save();
    void ReloadWheelSettings();
    int ReadSnipHotkey();
    void OpenMapAt(const QString& coordinates);
    // The web-map link OpenMapAt opens, with the coordinate text URL-encoded.
    QString MapLinkFor(const QString& coordinates) const;
    void StorePosition(QWidget* window);
    void RestorePosition(QWidget* window);

    // Stored in section "app".
    QString last_position;
    int max_zoom_ratio = 8;
    int view_margin = 24;
    QColor canvas_back_color = QColor(39, 39, 39);
    bool hardware_zoom = false;
    bool gps_map_vendor = false;  // 1: the first map service, 0: the second; when not stored, from the language
    bool toolbar_dock = true;     // toolbar at the bottom
    QString language_id;
    bool show_delete_confirm = true;
    int mouse_wheel_action = 99;  // 99: not chosen yet; otherwise 0 or 1
    bool show_wheel_favorite = true;
    bool double_click_action = false;
    bool view_folder_loop = false;
    bool rotate_auto_save = false;
    bool long_image_mode = false;
    int save_jpeg_quality = 80;
    bool preload_enable = true;
    bool orientation_by_tag = false;
    bool ignore_embedded_icc = false;
    bool only_one_instance = false;
    bool completely_exit = false;
    bool set_default_viewer = false;
    bool default_viewer_start_tip = true;
    bool user_set_default_viewer = false;
    // Hosts of the two web-map services (section "app", keys map_host_1 and map_host_0).
    QString map_host_1 = QStringLiteral("api.map.baidu.com");
    QString map_host_0 = QStringLiteral("apis.map.qq.com");

    // Stored in section "lockscreen".
    bool lockscreen_enable = false;
    int lockscreen_time = 210;
    int lockscreen_default_opt_time = 210;
    bool lockscreen_user_changed_time = false;

    // Not stored.
    int quick_indexes = 1;
    bool loaded_lockscreen_enable = false;
    int loaded_lockscreen_time = 210;
    QBrush canvas_brush;
    // CurrentEffect: 0 none, 1 brighter, 2 colourful, 3 sharper. Written on the window thread,
    // read by the frame builders on any thread.
    std::atomic<int> current_effect{0};
    bool info_window_flag = false;
    bool fit_flag = true;

    CAppConfig(const CAppConfig&) = delete;
    CAppConfig& operator=(const CAppConfig&) = delete;

    // For tests: a fresh object loaded from the current data folder, as at start-up.
    static std::unique_ptr<CAppConfig> CreateForTest();

private:
    CAppConfig();
    void LoadFrom(const QString& file);
};

// Reads a decimal integer the way the settings file has always been read: leading blanks,
// an optional sign, digits; anything else ends the number; no digits gives 0; overflow saturates.
qint64 ParseInt64Prefix(const QString& text);
