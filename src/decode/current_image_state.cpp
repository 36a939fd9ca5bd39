/*
 * Keeps the opened picture together with the work queued for it and the pixels that may replace
 * it. Open and Close both cancel queued work before they drop the old picture and its replacement.
 * Open then decodes and reports to the title hook, while Close also destroys the queue.
 * SetInMemorySource fills the replacement until the next Open or Close clears it.
 */
#include "decode/current_image_state.h"

#include "image/obj_image.h"
#include "view_render/async_task_queue.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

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
    // Without a queue there is nothing to cancel, and none is made just for that.
    if (m_queue) m_queue->CancelAll();
}

void CCurrentImageState::Open(const QString& path) {
    CancelWork();
    // A path that does not exist stays as given, so the title hook still receives it.
    m_path = path;
    m_picture.reset();
    m_inMemory = false;
    m_inMemorySource.reset();

    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // Lexical clean-up only ("a/./b/../c" -> "a/c"); links stay as the user named them.
        m_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        m_picture = decode::OpenDecodedPicture(m_path);
    }

    const imaging::Size size = m_picture ? m_picture->GetDisplaySize() : imaging::Size{};
    if (m_titleHook) m_titleHook(m_path, m_picture ? &m_picture->metadata() : nullptr, size);
}

void CCurrentImageState::Close() {
    CancelWork();
    m_inMemory = false;
    m_inMemorySource.reset();
    m_picture.reset();
    // The queue's destructor waits for a running task before it goes.
    m_queue.reset();
}

CAsyncTaskQueue& CCurrentImageState::GetQueue() {
    // After Close has deleted the queue, the next call makes a new one.
    if (!m_queue) m_queue = std::make_unique<CAsyncTaskQueue>();
    return *m_queue;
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
