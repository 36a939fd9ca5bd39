#include "basic_lib/picture_actions.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

#include "basic_lib/win32_system.h"
#include "decode/current_image_state.h"
#include "decode/picture_encode.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "platform/system/folders.h"
#include "popup_dialog/message_box.h"
#include "view_render/async_task_queue.h"

namespace basic_lib {

namespace {

// Writes `picture` as a JPEG through a fresh file beside `path`, then puts it in place with
// one rename: a reader sees the old picture or the new one, never a part of it.
bool WriteJpegInPlace(const CWICImageLoader& picture, const QString& path) {
    QString writing;
    {
        // Only the unique name is wanted; the encoder writes the file itself.
        QTemporaryFile name(path + QStringLiteral(".XXXXXX.jpg"));
        name.setAutoRemove(false);
        if (!name.open()) return false;
        writing = name.fileName();
    }
    if (!decode::Encode(picture, writing, 90)) {
        QFile::remove(writing);
        return false;
    }
    if (std::rename(QFile::encodeName(writing).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(writing);
        return false;
    }
    return true;
}

}  // namespace

void SetAsWallpaper(QWidget* owner) {
    CCurrentImageState& image = CCurrentImageState::Instance();
    const CWICImageLoaderPtr picture = image.GetPicture();
    if (!picture) return;
    image.GetQueue().WaitRunning();
    const QString temp = platform::DataFolder() + QStringLiteral("temp/");
    platform::MakeFolder(temp);
    const QString path = temp + QStringLiteral("wallpaper.jpg");
    // Turned but not colour managed: the profile goes into the file with the pixels.
    const imaging::MemoryBitmapPtr bitmap = picture->GetFullBitmap(false);
    const bool written = bitmap && WriteJpegInPlace(CWICImageLoader(bitmap, picture->color_context()), path);
    if (!written) {
        MYLOG_INFO(QStringLiteral("Encode failed,result:-1"));
        ShowMessageBox(owner, GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR")));
        return;
    }
    if (!SetWallpaper(path, kWallpaperStyleKeepAspect))
        ShowMessageBox(owner, GetLanguageText(QStringLiteral("PRINT_WALLPAPER"), QStringLiteral("NO_WALLPAPER_DESKTOP")));
}

}  // namespace basic_lib
