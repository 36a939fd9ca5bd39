/*
 * Runs one screenshot at a time, from Start() to exactly one of Deliver() or Cancel(), which close
 * the overlays and emit the closing signal. The picture comes either from the portal's callback or
 * from the first overlay that reports a selection. m_active guards both ends, so a late second
 * report is ignored.
 */
#include "region_screenshot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>

#include "lang/language.h"
#include "region_overlay.h"
#include "screen_grab.h"
#include "screenshot_file.h"

Q_DECLARE_LOGGING_CATEGORY(lcScreenGrab)

namespace tray_tools {

RegionScreenshot::RegionScreenshot(QObject* parent) : QObject(parent) {}

// Closes the overlays without emitting Cancelled.
RegionScreenshot::~RegionScreenshot() { CloseOverlays(); }

void RegionScreenshot::Start() {
    if (m_active) return;
    m_active = true;
    if (ScreenNeedsPortal()) {
        // The portal may answer after this object is gone, so the callback holds a guarded pointer
        // rather than a bare this.
        QPointer<RegionScreenshot> alive(this);
        PortalScreenshot([alive](const QImage& picture, bool) {
            if (!alive) return;
            if (picture.isNull())
                alive->Cancel();
            else
                alive->Deliver(picture);
        });
        return;
    }
    // Taken before any overlay shows, so the overlays never appear in the picture.
    const std::vector<ScreenPicture> screens = GrabScreens();
    if (screens.empty()) {
        Cancel();
        return;
    }
    const QString hint = GetLanguageText(QStringLiteral("SNIP_TOOL"), QStringLiteral("HINT"));
    for (const ScreenPicture& shot : screens) {
        // Has no parent: it lives until CloseOverlays() closes it.
        auto* overlay = new RegionOverlay(shot.screen, shot.picture);
        overlay->SetHint(hint);
        connect(overlay, &RegionOverlay::Selected, this, [this](const QPixmap& region) { Deliver(region.toImage()); });
        connect(overlay, &RegionOverlay::Cancelled, this, &RegionScreenshot::Cancel);
        m_overlays.append(overlay);
    }
    for (const QPointer<RegionOverlay>& overlay : std::as_const(m_overlays)) overlay->Open();
}

void RegionScreenshot::CloseOverlays() {
    // The member list is emptied first, so a nested call finds nothing left to close.
    const auto overlays = std::exchange(m_overlays, {});
    for (const QPointer<RegionOverlay>& overlay : overlays) {
        if (!overlay) continue;
        overlay->releaseKeyboard();
        overlay->close();  // deletes itself
    }
}

void RegionScreenshot::Cancel() {
    if (!m_active) return;
    CloseOverlays();
    m_active = false;
    emit Cancelled();
}

void RegionScreenshot::Deliver(const QImage& picture) {
    if (!m_active) return;
    CloseOverlays();
    // Copied before saving, so a failed save still leaves the picture on the clipboard.
    QGuiApplication::clipboard()->setImage(picture);
    const QString folder = ScreenshotFolder();
    const QString path = SaveScreenshot(picture, folder, QDateTime::currentDateTime());
    if (path.isEmpty())
        qCWarning(lcScreenGrab) << "the screenshot could not be saved in"
                                << (folder.isEmpty() ? "the pictures folder" : folder);
    // Cleared before the signal, so a slot may call Start() again at once.
    m_active = false;
    emit Finished(path);
}

}  // namespace tray_tools
