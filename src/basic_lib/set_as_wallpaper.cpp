#include "basic_lib/picture_actions.h"

#include "basic_lib/win32_system.h"
#include "decode/current_image_state.h"
#include "decode/picture_save.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "platform/system/folders.h"
#include "popup_dialog/message_box.h"
#include "view_render/async_task_queue.h"

namespace basic_lib {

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
    // Written beside and renamed into place: the desktop never reads a half-written picture.
    const bool written = bitmap && decode::SavePicture(CWICImageLoader(bitmap, picture->color_context()), path, 90);
    if (!written) {
        MYLOG_INFO(QStringLiteral("Encode failed,result:-1"));
        ShowMessageBox(owner, GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR")));
        return;
    }
    if (!SetWallpaper(path, kWallpaperStyleKeepAspect))
        ShowMessageBox(owner, GetLanguageText(QStringLiteral("PRINT_WALLPAPER"), QStringLiteral("NO_WALLPAPER_DESKTOP")));
}

}  // namespace basic_lib
