#pragma once
// The lock-screen slideshow: while enabled, the lock screen shows the pictures of a folder in
// turn, the next one every interval. Each picture is first copied into the data folder
// ("lockscreen/"), so the desktop's setting never names a file the user may move or delete.
// Window thread only.
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace tray_tools {

class LockScreenRotator : public QObject {
    Q_OBJECT
public:
    // The interval a non-positive time stands for: the settings' default.
    static constexpr int kDefaultMinutes = 210;
    // The longest interval a timer can count (about 24 days).
    static constexpr int kMaxMinutes = 35791;

    // `minute` is the length of one interval minute; tests pass a short one.
    explicit LockScreenRotator(QObject* parent = nullptr, std::chrono::milliseconds minute = std::chrono::minutes(1));

    // On: shows the next picture at once, then one every interval. Off: stops; the lock screen
    // keeps the picture it has.
    void SetEnabled(bool on);
    // The interval in minutes: a non-positive one means the default, one above kMaxMinutes is
    // cut to it. A running slideshow starts counting the new interval now.
    void SetIntervalMinutes(int minutes);
    // The folder whose pictures are shown; empty means the user's pictures folder.
    void SetFolder(const QString& folder);

    bool IsEnabled() const { return m_enabled; }
    int IntervalMinutes() const { return m_minutes; }
    static int ClampMinutes(int minutes);

    // Sets the picture after the last one shown (in the folder's name order, from the start
    // again after the last); the copy the desktop now names, or empty when nothing was set.
    QString ShowNext();

signals:
    void PictureSet(const QString& copy);

private:
    QString SourceFolder() const;
    QString CopyIntoDataFolder(const QString& source);
    void Restart();

    QTimer m_timer;
    std::chrono::milliseconds m_minute;
    int m_minutes = kDefaultMinutes;
    bool m_enabled = false;
    QString m_folder;
    QString m_lastName;  // the file name of the picture shown last
    bool m_noSettingLogged = false;
};

// The slideshow's folder from config.ini: section "lockscreen", key "picture_folder" (absolute
// path; missing or empty means the pictures folder).
QString LockScreenFolderSetting(const QString& configFile);

}  // namespace tray_tools
