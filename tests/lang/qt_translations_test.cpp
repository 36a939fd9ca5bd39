// Qt's own texts follow the run's language file; the layout stays left to right.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTranslator>

#include <string>

#include "lang/language.h"
#include "lang/qt_translations.h"
#include "support/qt_print.h"
#include "support/test_app.h"

TEST(QtTranslations, EveryLanguageFileHasItsQtLocale) {
    const struct {
        const char* file;
        const char* locale;
    } cases[] = {{"cn_simp.ini", "zh_CN"}, {"cn_trad.ini", "zh_TW"}, {"pt.ini", "pt_BR"}, {"de.ini", "de"},
                 {"ar.ini", "ar"},         {"en.ini", "en"},         {"xx.ini", ""},      {"DE.ini", ""}};
    for (const auto& c : cases) EXPECT_EQ(QtLocaleOfLanguageFile(c.file), c.locale) << c.file;
}

// Runs beside copies of the language files (see CMakeLists.txt); installs a translator for the
// rest of the process, so it is the only test of this program that does.
TEST(QtTranslations, ArabicRunGetsQtsArabicTextsButStaysLeftToRight) {
    TestApp();
    ASSERT_EQ(ChooseLanguageFile(QStringLiteral("ar.ini")), QStringLiteral("ar.ini"));
    const QString english = QStringLiteral("File &name:");
    ASSERT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), english);
    ASSERT_TRUE(InstallQtTranslations());
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), english);
    QCoreApplication::processEvents();  // the language change event, where Qt picks a direction
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(InstallQtTranslations()) << "a second call keeps the installed translator";
    ChooseLanguageFile(QStringLiteral("en.ini"));
}
