/*
 * Picks one language file under locales/ and reads interface texts out of it by section and key.
 * The locale name comes from the environment, is brought to a dashed form and is matched against
 * an ordered list of rules to give a file name. ChooseLanguageFile checks a name and stores it in
 * g_current, which GetLanguageText reads back through CurrentLanguageFile on each lookup. Until a
 * choice is made, en.ini is in use.
 */
#include "lang/language.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

#include "platform/system/folders.h"
#include "platform/system/profile_file.h"

namespace {

std::mutex g_currentLock;
QString g_current = QStringLiteral("en.ini");

bool StartsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}
bool Is(const QString& text, const char* other) {
    return text.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

// Only a plain file name may select a language file: a name with a folder part
// ("../x.ini") would read a file outside locales/.
bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != "." && name != "..";
}

}  // namespace

QString LocalesFolder() {
    static const QString folder = platform::ProgramFolder() + "locales/";
    return folder;
}

QString GetLocalePath(const QString& fileName) { return LocalesFolder() + fileName; }

QString GetLanguageText(const QString& section, const QString& key) {
    const QString file = GetLocalePath(CurrentLanguageFile());
    const QString missing = QStringLiteral("\n");
    // A newline is passed as the default, so getting it back means the key was not found. A result
    // of 249 or more characters may have been cut by the 256 limit and is read again with 4096.
    QString text = platform::GetProfileString(section, key, missing, 256, file);
    if (text == missing) return {};
    if (text.size() >= 249) text = platform::GetProfileString(section, key, missing, 4096, file);
    return text;
}

QString SystemLocaleName() {
    QString name;
    // The first variable that is not empty decides, so LC_ALL=C gives en-US even when LANG names
    // another locale.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = qEnvironmentVariable(var);
        if (!name.isEmpty()) break;
    }
    // The cut comes before the test for "C", so "C.UTF-8" also ends as en-US; "de_DE@euro" becomes
    // "de-DE".
    const int cut = name.indexOf(QRegularExpression("[.@]"));
    if (cut >= 0) name.truncate(cut);
    if (name.isEmpty() || name == "C" || name == "POSIX") return QStringLiteral("en-US");
    name.replace('_', '-');
    return name;
}

QString LanguageFileForLocale(const QString& n) {
    if (StartsWith(n, "zh-CN") || StartsWith(n, "zh-SG") || Is(n, "zh-Hans") || Is(n, "zh")) return "cn_simp.ini";
    // Reached only by Chinese names the line above did not take, such as "zh-TW"; swapping the two
    // would send "zh-CN" here.
    if (StartsWith(n, "zh")) return "cn_trad.ini";
    if (StartsWith(n, "fr-")) return "fr.ini";
    if (StartsWith(n, "de-")) return "de.ini";
    if (StartsWith(n, "es-")) return "es.ini";
    if (StartsWith(n, "pt-")) return "pt.ini";
    if (StartsWith(n, "ru")) return "ru.ini";
    if (StartsWith(n, "ar")) return "ar.ini";
    if (StartsWith(n, "it")) return "it.ini";
    if (StartsWith(n, "ja")) return "ja.ini";
    if (StartsWith(n, "ko")) return "ko.ini";
    return "en.ini";
}

QString DefaultLanguageFile() { return LanguageFileForLocale(SystemLocaleName()); }

QString ChooseLanguageFile(const QString& candidate) {
    std::lock_guard lock(g_currentLock);
    if (candidate.contains(".ini", Qt::CaseInsensitive) && candidate.size() <= 31 && IsPlainFileName(candidate) &&
        QFileInfo(GetLocalePath(candidate)).isFile())
        g_current = candidate;
    else
        g_current = QStringLiteral("en.ini");
    return g_current;
}

QString CurrentLanguageFile() {
    std::lock_guard lock(g_currentLock);
    return g_current;
}

bool IsChineseLanguage(const QString& id) { return id == "cn_simp.ini" || id == "cn_trad.ini"; }

bool IsCjkLanguage(const QString& id) { return IsChineseLanguage(id) || id == "ja.ini" || id == "ko.ini"; }
