#pragma once
// A screenshot of a part of the screen: the screens are taken as they are, an overlay over every
// screen lets the user drag the part, which is then copied to the clipboard and kept as a PNG in
// the pictures folder (screenshot_file.h). On Wayland the desktop portal's own tool takes the
// part instead. Window thread only.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QImage;

namespace tray_tools {

class RegionOverlay;

class RegionScreenshot : public QObject {
    Q_OBJECT
public:
    explicit RegionScreenshot(QObject* parent = nullptr);
    ~RegionScreenshot() override;

    // Begins a screenshot; a second call while one is under way does nothing.
    void Start();
    bool IsActive() const { return m_active; }

signals:
    // The part is on the clipboard and saved at `path`; `path` is empty when it could only be
    // put on the clipboard (the pictures folder takes no file).
    void Finished(const QString& path);
    // The user cancelled, or no screen could be read: nothing was copied or saved.
    void Cancelled();

private:
    void Deliver(const QImage& picture);
    void Cancel();
    void CloseOverlays();

    QList<QPointer<RegionOverlay>> m_overlays;
    bool m_active = false;
};

}  // namespace tray_tools
