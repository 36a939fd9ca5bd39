#include "lang/qt_translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "lang/language.h"

QString QtLocaleOfLanguageFile(const QString& file) {
    static const struct {
        const char* file;
        const char* locale;
    } kLocales[] = {
        {"cn_simp.ini", "zh_CN"}, {"cn_trad.ini", "zh_TW"}, {"fr.ini", "fr"}, {"de.ini", "de"},
        {"es.ini", "es"},         {"pt.ini", "pt_BR"},      {"ru.ini", "ru"}, {"ar.ini", "ar"},
        {"it.ini", "it"},         {"ja.ini", "ja"},         {"ko.ini", "ko"}, {"en.ini", "en"},
    };
    for (const auto& l : kLocales)
        if (file == QLatin1String(l.file)) return QString::fromLatin1(l.locale);
    return {};
}

bool LoadQtTranslation(QTranslator& translator, const QString& languageFile) {
    const QString locale = QtLocaleOfLanguageFile(languageFile);
    if (locale.isEmpty()) return false;
    // QLocale's fallbacks find qtbase_pt_BR for "pt_BR" and qtbase_de for "de_DE" alike.
    return translator.load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool InstallQtTranslations() {
    if (!QCoreApplication::instance()) return false;
    // Owned by the application; a second call adds nothing.
    static QPointer<QTranslator> translator;
    if (translator) return !translator->isEmpty();
    translator = new QTranslator(QCoreApplication::instance());
    if (!LoadQtTranslation(*translator, CurrentLanguageFile())) return false;
    // The skins and the drawn windows are laid out left to right; Qt's Arabic translation
    // would otherwise turn the whole application right to left and misplace their texts.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return QCoreApplication::installTranslator(translator);
}
