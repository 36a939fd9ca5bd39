/*
 * Puts the shown picture on the clipboard as pixels and, when its file exists, as a file reference
 * too. CopyToClipboard checks the size, obtains the full bitmap and lends its memory to an image
 * object; the effect run over that image does the clipboard work. The outcome comes back through
 * the effect's result, which stays NothingToCopy unless a size or memory refusal or a success
 * replaces it.
 */
#include "basic_lib/clipboard_copy.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "decode/current_image_state.h"
#include "image/obj_image.h"
#include "log/my_log.h"
#include "view_render/async_task_queue.h"

namespace {

// A size equal to the bound passes: 16384 x 8192 x 4 is exactly 536,870,912 bytes. Two int sides
// of at most 2^31 - 1 stay just under 2^64 here, so the product cannot wrap.
bool FitsBound(std::uint64_t width, std::uint64_t height, std::uint64_t maxBytes) {
    return width * height * 4 <= maxBytes;
}

}  // namespace

void FCEffectCopyToClipboard::DoWholeImage(FCObjImage& image, FCProgressObserver*) {
    m_result = ClipboardCopyResult::NothingToCopy;
    if (image.ColorBits() != 32 || !image.GetBits(0)) return;
    if (!FitsBound(std::uint64_t(image.Width()), std::uint64_t(image.Height()), m_maxBytes)) {
        m_result = ClipboardCopyResult::TooLarge;
        return;
    }
    // The clipboard keeps its own copy: the pixels run over are released when the copy is done.
    const QImage view(image.GetBits(0), image.Width(), image.Height(), qsizetype(image.GetPitch()),
                      QImage::Format_ARGB32);
    const QImage owned = view.copy();
    // A null copy means its memory could not be had; nothing has been set yet, so the old
    // clipboard content stays.
    if (owned.isNull()) {
        m_result = ClipboardCopyResult::TooLarge;
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    auto* data = new QMimeData;
    data->setImageData(owned);
    const QFileInfo file(m_path);
    if (!m_path.isEmpty() && file.exists()) {
        const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
        data->setUrls({url});
        data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    }
    // The clipboard takes ownership of `data`, so it is not deleted here.
    clipboard->setMimeData(data);
    m_result = ClipboardCopyResult::Copied;
}

ClipboardCopyResult CopyToClipboard(std::uint64_t maxBytes) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    const CWICImageLoaderPtr picture = state.GetPicture();
    if (!picture) return ClipboardCopyResult::NothingToCopy;
    state.GetQueue().WaitRunning();
    const imaging::Size shown = picture->GetDisplaySize();
    if (!FitsBound(std::uint64_t(std::max(shown.width, 0)), std::uint64_t(std::max(shown.height, 0)), maxBytes)) {
        MYLOG_INFO(QStringLiteral("copy refused: %1x%2 is beyond the clipboard's bound").arg(shown.width).arg(shown.height));
        return ClipboardCopyResult::TooLarge;
    }
    const imaging::MemoryBitmapPtr full = picture->GetFullBitmap(true);
    if (!full) {
        // Too large when its memory cannot be had (asked for again, untouched pages cost nothing);
        // otherwise its pixels could not be decoded, and there is nothing to copy.
        const bool fits = imaging::MemoryBitmap::Create(shown.width, shown.height, imaging::PixelFormat::BGRA32) != nullptr;
        return fits ? ClipboardCopyResult::NothingToCopy : ClipboardCopyResult::TooLarge;
    }
    const imaging::Size size = full->GetSize();
    // AttachPixels is given no stride, so the rows must be packed: a width of 3 needs exactly 12
    // bytes per row.
    if (full->GetPixelFormat() != imaging::PixelFormat::BGRA32 || full->Stride() != std::size_t(size.width) * 4 ||
        !full->Data())
        return ClipboardCopyResult::NothingToCopy;
    FCObjImage image;
    // The image borrows the pixels of `full`, which must stay alive until DetachPixels has run.
    if (!image.AttachPixels(size.width, -size.height, 32, full->Data())) return ClipboardCopyResult::NothingToCopy;
    FCEffectCopyToClipboard effect(state.GetPath(), maxBytes);
    image.RunEffect(effect);
    image.DetachPixels();
    return effect.Result();
}
