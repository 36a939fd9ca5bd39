/*
 * Checks the way from a system locale to the texts on screen: the environment gives a locale name,
 * the name gives a language file, and the chosen file supplies texts by section and key. The
 * mapping tests are plain tables. The LanguageFile fixture writes a real file, because
 * ChooseLanguageFile accepts only files that exist, and GetLanguageText reads from whichever file
 * was chosen last.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "lang/language.h"
#include "platform/system/folders.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

TEST(Language, LocaleNamesPickTheirFileByTheFirstRuleThatApplies) {
    struct Case { const char* locale; const char* file; };
    // Only the listed Chinese forms map to cn_simp.ini, so the longer zh-Hans-CN falls to
    // cn_trad.ini. French and German need a region, as "fr" and "de" alone give English, while
    // "ru" is enough by itself. Letter case is ignored.
    const Case cases[] = {
        {"zh-CN", "cn_simp.ini"}, {"zh-SG", "cn_simp.ini"}, {"zh-Hans", "cn_simp.ini"}, {"zh", "cn_simp.ini"},
        {"ZH-cn", "cn_simp.ini"},
        {"zh-TW", "cn_trad.ini"}, {"zh-HK", "cn_trad.ini"}, {"zh-Hans-CN", "cn_trad.ini"},
        {"fr-FR", "fr.ini"}, {"fr", "en.ini"}, {"de-AT", "de.ini"}, {"de", "en.ini"},
        {"es-MX", "es.ini"}, {"pt-BR", "pt.ini"}, {"ru", "ru.ini"}, {"ru-RU", "ru.ini"},
        {"ar-EG", "ar.ini"}, {"it-IT", "it.ini"}, {"ja-JP", "ja.ini"}, {"ko-KR", "ko.ini"},
        {"en-US", "en.ini"}, {"nl-NL", "en.ini"}, {"", "en.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageFileForLocale(c.locale), c.file) << c.locale;
}

TEST(Language, SystemLocaleComesFromTheEnvironmentInItsOrder) {
    struct Case { const char* lcAll; const char* lcMessages; const char* lang; const char* expected; };
    // LC_ALL goes before LC_MESSAGES and that before LANG; an empty value counts as unset. The
    // part from the dot or @ on is dropped, and C and POSIX stand for en-US.
    const Case cases[] = {
        {"", "", "zh_CN.UTF-8", "zh-CN"},
        {"", "de_DE@euro", "zh_CN.UTF-8", "de-DE"},
        {"fr_FR.UTF-8", "de_DE", "zh_CN", "fr-FR"},
        {"C", "", "", "en-US"},
        {"", "", "POSIX", "en-US"},
        {"", "", "", "en-US"},
        {"C.UTF-8", "", "", "en-US"},
    };
    for (const Case& c : cases) {
        // All three are set for each case, so neither the session's values nor the previous case's
        // can show through.
        qputenv("LC_ALL", c.lcAll);
        qputenv("LC_MESSAGES", c.lcMessages);
        qputenv("LANG", c.lang);
        EXPECT_EQ(SystemLocaleName(), c.expected) << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
    }
}

TEST(Language, ChineseAndCjkFilesAreRecognisedExactly) {
    EXPECT_TRUE(IsChineseLanguage("cn_simp.ini"));
    EXPECT_TRUE(IsChineseLanguage("cn_trad.ini"));
    EXPECT_FALSE(IsChineseLanguage("CN_SIMP.ini"));
    EXPECT_FALSE(IsChineseLanguage("ja.ini"));
    EXPECT_TRUE(IsCjkLanguage("ja.ini"));
    EXPECT_TRUE(IsCjkLanguage("ko.ini"));
    EXPECT_FALSE(IsCjkLanguage("en.ini"));
}

// Language files live beside the program: this test writes its own into the test
// program's locales folder and removes it again.
class LanguageFile : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(LocalesFolder());
        // The process id in the name keeps test programs running at the same time from sharing a
        // file.
        m_name = QStringLiteral("zz_%1.ini").arg(QCoreApplication::applicationPid());
        m_path = GetLocalePath(m_name);
        // f closes when SetUp returns, which puts the text on disk before the test body reads it.
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[app]\nNAME=Glimmora\nLONG=" + QByteArray(249, 'a') + "\nHUGE=" + QByteArray(5000, 'b') +
                "\n[TITLE]\n40=(\n");
    }
    void TearDown() override {
        QFile::remove(m_path);
        // The choice outlives the fixture, so it is turned back from the file just removed.
        ChooseLanguageFile("en.ini");
    }
    QString m_name;
    QString m_path;
};

TEST_F(LanguageFile, TextsAreReadWholeUpToTheLargeBuffer) {
    ASSERT_EQ(ChooseLanguageFile(m_name), m_name);
    EXPECT_EQ(GetLanguageText("app", "NAME"), "Glimmora");
    EXPECT_EQ(GetLanguageText("app", "LONG").size(), 249);
    // The 5000 characters are cut to 4095, one less than 4096.
    EXPECT_EQ(GetLanguageText("app", "HUGE").size(), 4095);
    EXPECT_EQ(GetLanguageText("TITLE", "40"), "(");
    EXPECT_EQ(GetLanguageText("TITLE", "99"), "");
    EXPECT_EQ(GetLanguageText("nope", "NAME"), "");
}

TEST_F(LanguageFile, OnlyPlainNamesOfExistingIniFilesAreChosen) {
    EXPECT_EQ(ChooseLanguageFile(m_name.toUpper()).toLower(), "en.ini") << "file names are case-sensitive on disk";
    // This path is refused for its folder part; the plain name of the same file is accepted below.
    EXPECT_EQ(ChooseLanguageFile("../locales/" + m_name), "en.ini");
    EXPECT_EQ(ChooseLanguageFile("de.ini-missing.ini"), "en.ini");
    EXPECT_EQ(ChooseLanguageFile(QString(40, 'x') + ".ini"), "en.ini");
    EXPECT_EQ(ChooseLanguageFile(m_name), m_name);
    EXPECT_EQ(CurrentLanguageFile(), m_name);
}
