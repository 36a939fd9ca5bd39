#include "lock_screen_rotator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <climits>

#include "lock_screen_setting.h"
#include "platform/shell/natural_compare.h"
#include "platform/system/file_replace.h"
#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

Q_LOGGING_CATEGORY(lcLockScreen, "glimmora.tray.lockscreen")

namespace tray_tools {

namespace {

// What the desktops' lock screens can show.
const QStringList kPictureNames = {"*.jpg", "*.jpeg", "*.jpe", "*.jfif", "*.png",
                                   "*.bmp", "*.gif",  "*.tif", "*.tiff", "*.webp"};

QString CopyFolder() { return platform::DataFolder() + QStringLiteral("lockscreen/"); }

// The pictures of a folder in the file browser's name order.
QStringList PicturesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(kPictureNames, QDir::Files | QDir::Readable);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return platform::StrCmpLogical(a, b) < 0; });
    return names;
}

}  // namespace

LockScreenRotator::LockScreenRotator(QObject* parent, std::chrono::milliseconds minute)
    : QObject(parent), m_minute(minute) {
    connect(&m_timer, &QTimer::timeout, this, [this] { ShowNext(); });
}

int LockScreenRotator::ClampMinutes(int minutes) {
    if (minutes <= 0) return kDefaultMinutes;
    return std::min(minutes, kMaxMinutes);
}

void LockScreenRotator::SetEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    if (!on) {
        m_timer.stop();
        return;
    }
    ShowNext();
    Restart();
}

void LockScreenRotator::SetIntervalMinutes(int minutes) {
    m_minutes = ClampMinutes(minutes);
    if (m_enabled) Restart();
}

void LockScreenRotator::SetFolder(const QString& folder) { m_folder = folder; }

void LockScreenRotator::Restart() {
    // The longest interval still fits the timer's milliseconds with a minute of 60000.
    const auto interval = std::min<std::chrono::milliseconds::rep>(m_minute.count() * m_minutes, INT_MAX);
    m_timer.start(std::chrono::milliseconds(interval));
}

QString LockScreenRotator::SourceFolder() const {
    if (!m_folder.isEmpty()) return m_folder;
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString LockScreenRotator::CopyIntoDataFolder(const QString& source) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || !platform::MakeFolder(CopyFolder())) return QString();
    // Two names in turn: the setting changes its text each time, so the desktop reloads it,
    // and the copy it names now (maybe since an earlier run) is never the one being written.
    const bool firstInUse = QFileInfo(CurrentLockScreenPicture()).completeBaseName() == QLatin1String("picture_0");
    const QString copy = CopyFolder() + (firstInUse ? QStringLiteral("picture_1.") : QStringLiteral("picture_0.")) +
                         QFileInfo(source).suffix().toLower();
    return platform::WriteFileAtomically(copy, bytes) ? copy : QString();
}

QString LockScreenRotator::ShowNext() {
    if (!HasLockScreenSetting()) {
        if (!m_noSettingLogged) qCInfo(lcLockScreen) << "this desktop has no lock-screen picture setting";
        m_noSettingLogged = true;
        return QString();
    }
    const QString folder = SourceFolder();
    const QStringList names = folder.isEmpty() ? QStringList() : PicturesOf(folder);
    if (names.isEmpty()) {
        qCInfo(lcLockScreen) << "no pictures for the lock screen in" << folder;
        return QString();
    }
    const auto after = std::find_if(names.begin(), names.end(), [this](const QString& name) {
        return m_lastName.isEmpty() || platform::StrCmpLogical(name, m_lastName) > 0;
    });
    const QString name = after == names.end() ? names.first() : *after;
    const QString copy = CopyIntoDataFolder(QDir(folder).filePath(name));
    if (copy.isEmpty()) {
        qCWarning(lcLockScreen) << "the picture" << name << "could not be copied for the lock screen";
        m_lastName = name;  // the next turn tries the next picture
        return QString();
    }
    switch (SetLockScreenPicture(copy)) {
    case LockScreenSetResult::Set: break;
    case LockScreenSetResult::NoSetting:
    case LockScreenSetResult::Failed:
        qCWarning(lcLockScreen) << "the desktop refused the lock-screen picture";
        platform::RemoveFile(copy);
        return QString();
    }
    m_lastName = name;
    // Copies of other types from earlier turns are of no use now.
    for (const QFileInfo& old : QDir(CopyFolder()).entryInfoList(QDir::Files))
        if (old.absoluteFilePath() != QFileInfo(copy).absoluteFilePath() && old.fileName().startsWith("picture_") &&
            old.completeBaseName() == QFileInfo(copy).completeBaseName())
            platform::RemoveFile(old.absoluteFilePath());
    emit PictureSet(copy);
    return copy;
}

QString LockScreenFolderSetting(const QString& configFile) {
    const QString folder = platform::GetProfileString(QStringLiteral("lockscreen"), QStringLiteral("picture_folder"),
                                                      QString(), 4096, configFile);
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QString();
}

}  // namespace tray_tools
