#pragma once
// Qt's own texts (file dialogs, standard buttons, edit menus) in the run's language: the
// translations Qt ships (Debian: qt6-translations-l10n) for the current language file.
#include <QString>

class QTranslator;

// The Qt locale name of a language file ("de.ini" -> "de", "cn_simp.ini" -> "zh_CN"); empty
// for a file that is not one of the twelve.
QString QtLocaleOfLanguageFile(const QString& languageFile);

// Loads Qt's translation for a language file into `translator`; false when there is none.
bool LoadQtTranslation(QTranslator& translator, const QString& languageFile);

// Loads qtbase_<locale>.qm from Qt's translations folder for the current language file and
// installs it in the application; false when there is none (Qt's English texts then stay).
// The application stays left to right whatever the language.
// Call once, after the application object exists.
bool InstallQtTranslations();
