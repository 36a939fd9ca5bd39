/*
 * Looks a dialog text up in the language files by its key and falls back to the built-in wording
 * when the lookup gives an empty text.
 */
#include "popup_dialog/setting_texts.h"

#include <iterator>

#include "lang/language.h"

namespace {

struct Entry {
    const char* key;
    const char* builtIn;  // UTF-8
};

// In the order of SettingText.
const Entry kEntries[] = {
    {"SHOTSCREEN", "截图功能"},
    {"HOTKEY_PRESS", "请按键盘进行设置"},
    {"HOTKEY_CLICK", "点击设置"},
};
// Checks the number of entries, not their order: the enum value is the index, so reorder both
// together.
static_assert(std::size(kEntries) == std::size_t(SettingText::Count), "every text needs its entry");

}  // namespace

QString SettingTextKey(SettingText id) { return QString::fromLatin1(kEntries[int(id)].key); }

QString SettingTextBuiltIn(SettingText id) { return QString::fromUtf8(kEntries[int(id)].builtIn); }

QString GetSettingText(SettingText id) {
    const QString text = GetLanguageText(QStringLiteral("SETTING_TEXT"), SettingTextKey(id));
    return text.isEmpty() ? SettingTextBuiltIn(id) : text;
}
