#pragma once
// Texts the settings dialog sets itself: section "SETTING_TEXT" of the language files, each with
// its Chinese wording built in (cn_simp.ini repeats it exactly), shown when the file lacks the key.
#include <QString>

enum class SettingText { ScreenshotPage, HotKeyPress, HotKeyClick, Count };

QString GetSettingText(SettingText id);
QString SettingTextKey(SettingText id);
QString SettingTextBuiltIn(SettingText id);
