#include "decode/current_image_state.h"

#include "app_config.h"
#include "decode/picture_save.h"
#include "decode/picture_type.h"
#include "decode/save_target.h"
#include "image/obj_image.h"
#include "platform/imaging/flip_rotator.h"
#include "view_render/async_task_queue.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <utility>

namespace decode {

bool IsLongImageSize(imaging::Size displayed) {
    // A width of 1000 needs a height of at least 4001; the empty size 0 x 0 is never long.
    return displayed.width > 0 && displayed.width < 1280 && qint64(displayed.width) * 4 < displayed.height;
}

}  // namespace decode

CCurrentImageState& CCurrentImageState::Instance() {
    static CCurrentImageState state;
    return state;
}

CCurrentImageState::CCurrentImageState() = default;

CCurrentImageState::~CCurrentImageState() { Close(); }

void CCurrentImageState::CancelWork() {
    if (m_queue) m_queue->CancelAll();
    if (m_standInQueue) m_standInQueue->CancelAll();
}

void CCurrentImageState::SetPicture(const QString& path, CWICImageLoaderPtr picture) {
    CWICImageLoaderPtr old;
    {
        std::lock_guard lock(m_shareLock);
        m_path = path;
        old = std::exchange(m_picture, std::move(picture));
    }
    // The old picture goes outside the lock: a worker's snapshot never waits for its release.
}

void CCurrentImageState::Open(const QString& path) {
    CancelWork();
    // The previous picture is released before the next one is decoded.
    SetPicture(path, nullptr);
    m_inMemory = false;
    m_inMemorySource.reset();

    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // Lexical clean-up only ("a/./b/../c" -> "a/c"); links stay as the user named them.
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        SetPicture(clean, decode::OpenDecodedPicture(clean));
    }

    const imaging::Size size = m_picture ? m_picture->GetDisplaySize() : imaging::Size{};
    if (m_titleHook) m_titleHook(m_path, m_picture ? &m_picture->metadata() : nullptr, size);
}

void CCurrentImageState::Close() {
    CancelWork();
    m_inMemory = false;
    m_inMemorySource.reset();
    SetPicture(m_path, nullptr);
    // The queue's destructor waits for a running task before it goes.
    m_queue.reset();
    m_standInQueue.reset();
}

CAsyncTaskQueue& CCurrentImageState::GetQueue() {
    // After Close has deleted the queue, the next call makes a new one.
    if (!m_queue) m_queue = std::make_unique<CAsyncTaskQueue>();
    return *m_queue;
}

CAsyncTaskQueue& CCurrentImageState::GetStandInQueue() {
    if (!m_standInQueue) m_standInQueue = std::make_unique<CAsyncTaskQueue>();
    return *m_standInQueue;
}

void CCurrentImageState::WaitForFileReaders() {
    GetQueue().WaitRunning();
    if (m_standInQueue) m_standInQueue->WaitRunning();
}

void CCurrentImageState::SetInMemorySource(const FCObjImage* bitmap) {
    // Set before the checks below, so IsInMemory can be true while GetInMemorySource is still
    // null.
    m_inMemory = true;
    if (!bitmap || !bitmap->IsValid()) return;
    if (bitmap->ColorBits() != 24 && bitmap->ColorBits() != 32) return;
    if (m_inMemorySource && bitmap->Width() <= m_inMemorySource->GetSize().width) return;
    // Alpha is ignored: the frame is opaque over the canvas.
    const imaging::PixelFormat format =
        bitmap->ColorBits() == 32 ? imaging::PixelFormat::BGR32 : imaging::PixelFormat::BGR24;
    auto copy = imaging::MemoryBitmap::Create(bitmap->Width(), bitmap->Height(), format);
    // If no copy can be made, an earlier replacement stays in place.
    if (!copy) return;
    // Counts pixel bytes only, without row padding: 101 pixels at 24 bits copy 303 bytes.
    const std::size_t rowBytes = std::size_t(bitmap->Width()) * std::size_t(bitmap->ColorBits() / 8);
    for (int y = 0; y < bitmap->Height(); ++y) {
        std::memcpy(copy->Row(y), bitmap->GetBits(y), rowBytes);
        if (format == imaging::PixelFormat::BGR32)
            for (int x = 0; x < bitmap->Width(); ++x) copy->Row(y)[x * 4 + 3] = 255;
    }
    m_inMemorySource = std::move(copy);
}

bool CCurrentImageState::IsLongImage() const {
    // Judged by the decoded picture's size, not by the in-memory replacement; false when no
    // picture is open.
    return m_picture && decode::IsLongImageSize(m_picture->GetDisplaySize());
}

bool CCurrentImageState::SaveAs(const QString& path, int quality) {
    const CWICImageLoaderPtr picture = m_picture;
    if (!picture) return false;
    // No background work reads the file while it changes.
    WaitForFileReaders();
    const bool same = decode::IsSameFile(path, m_path);
    const int orientation = picture->metadata().orientation;
    bool closed = false;
    const bool ok = decode::SavePicture(*picture, path, quality, same, [&] {
        if (!same) return;
        std::lock_guard lock(m_shareLock);
        picture->CloseFile();
        closed = true;
    });
    if (closed) {
        std::lock_guard lock(m_shareLock);
        picture->Load(m_path);
        // A failed save left the old file: the turn shown on screen is kept, not the file's.
        if (!ok) picture->metadata().orientation = orientation;
    }
    if (!ok && m_saveErrorHook) m_saveErrorHook();
    return ok;
}

bool CCurrentImageState::SaveResized(int width, int height, const QString& path, bool* same) {
    if (same) *same = false;
    imaging::BitmapSourcePtr source;
    QByteArray profile;
    int orientation = 0;
    QString shown;
    {
        std::lock_guard lock(m_shareLock);
        if (!m_picture || !m_picture->source()) return false;
        source = m_picture->source();
        profile = m_picture->color_context();
        orientation = m_picture->metadata().orientation;
        shown = m_path;
    }
    // A picture of our own over the same pixels: the window thread may turn, re-read or replace
    // the shown one meanwhile, and the lazy source may be read from any thread.
    CWICImageLoader snapshot(source, profile);
    snapshot.metadata().orientation = orientation;
    QByteArray scaledProfile;
    const imaging::BitmapSourcePtr scaled = snapshot.CreateScaledSource(width, height, &scaledProfile);
    if (!scaled) return false;
    const bool isShown = decode::IsSameFile(path, shown);
    if (same) *same = isShown;
    // No decoder, so no metadata is copied; its orientation is 0.
    const CWICImageLoader resized(scaled, scaledProfile);
    const int quality = CAppConfig::Instance().save_jpeg_quality;
    return decode::SavePicture(resized, path, quality, isShown);
}

void CCurrentImageState::Rotate(bool clockwise) {
    if (!m_picture) return;
    if (m_inMemorySource) {
        if (imaging::MemoryBitmapPtr turned =
                imaging::FlipRotateBitmap(*m_inMemorySource, clockwise ? imaging::kTransformRotate90
                                                                       : imaging::kTransformRotate270))
            m_inMemorySource = std::move(turned);
    }
    int orientation = 0;
    {
        std::lock_guard lock(m_shareLock);
        orientation = m_picture->RotateOrientation(clockwise);
    }
    const int type = GetPictureType(m_path);
    if (!CAppConfig::Instance().rotate_auto_save || !decode::IsStandardPictureType(type)) return;
    // A save writes one page: the other pages of a multi-page TIFF would be lost, so its turn
    // stays on screen.
    if (type == decode::kTiff && m_picture->metadata().pages > 1) return;
    WaitForFileReaders();
    // Only the tag changes: the compressed pixels stay as they are.
    if (type == decode::kJpeg && CExifInfo::WriteOrientationInPlace(m_path, orientation)) return;
    SaveAs(m_path, 95);
}
