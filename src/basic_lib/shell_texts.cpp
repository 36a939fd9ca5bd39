/*
 * Fetches a message from the language files by key and falls back to the built-in UTF-8 wording
 * when the lookup gives an empty text. The reason goes in last, so a text from either source can
 * carry the placeholder.
 */
#include "basic_lib/shell_texts.h"

#include "lang/language.h"

namespace {

struct Entry {
    const char* key;
    const char* builtIn;
};

Entry EntryOf(ShellActionText id) {
    switch (id) {
    case ShellActionText::ClipboardTooLarge: return {"CLIPBOARD_TOO_LARGE", "图片过大, 放入剪切板失败。请重试！"};
    case ShellActionText::TrashFailed: return {"TRASH_FAILED", "图片无法移到回收站：%s"};
    case ShellActionText::ShowFolderFailed: return {"SHOW_FOLDER_FAILED", "没有可以显示文件夹的程序。"};
    case ShellActionText::LaunchFailed: return {"LAUNCH_FAILED", "程序无法启动：%s"};
    }
    return {"", ""};
}

}  // namespace

QString GetShellActionText(ShellActionText id, const QString& reason) {
    const Entry entry = EntryOf(id);
    QString text = GetLanguageText(QStringLiteral("SHELL_ACTIONS"), QString::fromLatin1(entry.key));
    if (text.isEmpty()) text = QString::fromUtf8(entry.builtIn);
    // A text without the mark comes back unchanged.
    return text.replace(QStringLiteral("%s"), reason);
}
