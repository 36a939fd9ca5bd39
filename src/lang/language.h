#pragma once
// Interface texts from the language files in the program's locales/ folder.
// One file is chosen per run while the settings load, and never changes during the run;
// texts are looked up by section and key each time they are needed.
#include <QString>

// The program folder followed by "locales/".
QString LocalesFolder();
// The locales folder followed by `fileName`.
QString GetLocalePath(const QString& fileName);

// The text of section/key in the current language file, or the empty string when missing.
QString GetLanguageText(const QString& section, const QString& key);

// The user's locale name in the "ll-CC" form, from LC_ALL, then LC_MESSAGES, then LANG
// ("zh_CN.UTF-8" reads as "zh-CN"; "C", "POSIX" and an empty environment as "en-US").
QString SystemLocaleName();
// The language file for a locale name (the first rule that applies decides).
QString LanguageFileForLocale(const QString& localeName);
// The language file chosen from the system locale.
QString DefaultLanguageFile();

// Makes `candidate` the current language file when it is a usable file name in the locales
// folder, otherwise "en.ini"; returns the name now in use.
QString ChooseLanguageFile(const QString& candidate);
QString CurrentLanguageFile();

// Whether a configured language file (the `language_id` setting) is a Chinese or a CJK one.
bool IsChineseLanguage(const QString& languageId);
bool IsCjkLanguage(const QString& languageId);

// Base of the dialogs whose texts live in one section under numbered keys.
class CMultiLanguageLoader {
public:
    explicit CMultiLanguageLoader(QString section) : m_section(std::move(section)) {}
    virtual ~CMultiLanguageLoader() = default;
    QString GetText(int n) const { return GetLanguageText(m_section, QString::number(n)); }

private:
    QString m_section;
};
