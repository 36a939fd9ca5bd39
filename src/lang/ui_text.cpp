/*
 * Supplies the program's own texts, each tied by its UiText id to a language-file key and a
 * built-in wording. GetUiText asks the current language file first and falls back to the built-in
 * text.
 */
#include "lang/ui_text.h"

#include <iterator>

#include "lang/language.h"

namespace {

struct Entry {
    UiText id;
    const char* key;
    const char* builtIn;  // UTF-8
};

const Entry kEntries[] = {
    {UiText::MsgBoxOk, "MSGBOX_OK", "确定"},
    {UiText::MsgBoxCancel, "MSGBOX_CANCEL", "取消"},
    {UiText::MsgBoxYes, "MSGBOX_YES", "是"},
    {UiText::MsgBoxNo, "MSGBOX_NO", "否"},
    {UiText::ContextFit, "CTX_FIT", "缩小以适应窗口"},
    {UiText::ContextActual, "CTX_ACTUAL", "1:1显示图片"},
    {UiText::MissingArchive, "MISSING_ARCHIVE", "图片查看失败，请重新下载看图软件"},
    {UiText::AboutVersion, "ABOUT_VERSION", "版本信息：%s"},
    {UiText::AboutCopyright, "ABOUT_COPYRIGHT", "Copyright © 2026 Glimmora. 保留所有权利。"},
    {UiText::GifNoConvert, "GIF_NO_CONVERT", "GIF图片格式暂不支持格式转换哦~"},
    {UiText::GifGotIt, "GIF_GOT_IT", "我知道了"},
    {UiText::ViewSaving, "VIEW_SAVING", "保存图片中"},
    {UiText::ViewFileMissing, "VIEW_FILE_MISSING", "当前文件不存在"},
    {UiText::ConvertJpeg, "CONVERT_JPEG", "JPEG格式 (*.jpg)"},
    {UiText::ConvertPng, "CONVERT_PNG", "PNG格式 (*.png)"},
    {UiText::ConvertTiff, "CONVERT_TIFF", "TIFF格式 (*.tiff)"},
    {UiText::ConvertBmp, "CONVERT_BMP", "BMP格式 (*.bmp)"},
    {UiText::WelcomeSlogan, "WELCOME_SLOGAN", "看图，就这么轻快"},
    {UiText::WelcomeOpen, "WELCOME_OPEN", "打开图片"},
};
// Compares only the number of rows with the enum, so a new text needs a row that carries its own
// id.
static_assert(std::size(kEntries) == std::size_t(UiText::Count), "every text needs its entry");

const Entry& EntryOf(UiText id) {
    // Rows are found by id, not by position, so their order is free; an id without a row gets the
    // first entry.
    for (const Entry& e : kEntries)
        if (e.id == id) return e;
    return kEntries[0];
}

}  // namespace

QString UiTextSection() { return QStringLiteral("UI_TEXT"); }

QString UiTextKey(UiText id) { return QString::fromLatin1(EntryOf(id).key); }

QString UiTextBuiltIn(UiText id) { return QString::fromUtf8(EntryOf(id).builtIn); }

QString GetUiText(UiText id) {
    const QString text = GetLanguageText(UiTextSection(), UiTextKey(id));
    // A key present with an empty value is treated like a missing one.
    return text.isEmpty() ? UiTextBuiltIn(id) : text;
}
