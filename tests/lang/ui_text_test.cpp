// The program's own texts: every one has its key, and cn_simp.ini repeats the built-in wording.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "lang/language.h"
#include "lang/ui_text.h"
#include "support/qt_print.h"

namespace {

// The value of section/key in a shipped language file, read the plain way (one line per key).
QString ShippedValue(const QString& file, const QString& section, const QString& key) {
    QFile f(QStringLiteral(GLIMMORA_SOURCE_DIR "/resources/locales/") + file);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<cannot open %1>").arg(file);
    bool inSection = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith('[')) inSection = line == '[' + section + ']';
        else if (inSection && line.startsWith(key + '=')) return line.mid(key.size() + 1);
    }
    return QStringLiteral("<no %1>").arg(key);
}

}  // namespace

TEST(UiText, ChineseFileHoldsTheBuiltInWordingAndOthersTranslateIt) {
    for (int i = 0; i < int(UiText::Count); ++i) {
        const auto id = UiText(i);
        SCOPED_TRACE(UiTextKey(id).toStdString());
        EXPECT_FALSE(UiTextKey(id).isEmpty());
        EXPECT_EQ(ShippedValue("cn_simp.ini", UiTextSection(), UiTextKey(id)), UiTextBuiltIn(id));
        for (const char* other : {"en.ini", "de.ini", "ru.ini"})
            EXPECT_NE(ShippedValue(other, UiTextSection(), UiTextKey(id)), UiTextBuiltIn(id)) << other;
    }
}

TEST(UiText, KeysAreDistinct) {
    for (int i = 0; i < int(UiText::Count); ++i)
        for (int j = i + 1; j < int(UiText::Count); ++j) EXPECT_NE(UiTextKey(UiText(i)), UiTextKey(UiText(j)));
}

TEST(UiText, WithoutTheKeyTheBuiltInWordingIsShown) {
    // The test program's folder has no language files: every lookup misses.
    ChooseLanguageFile(QStringLiteral("en.ini"));
    ASSERT_FALSE(QFile::exists(GetLocalePath(QStringLiteral("en.ini"))));
    for (int i = 0; i < int(UiText::Count); ++i) EXPECT_EQ(GetUiText(UiText(i)), UiTextBuiltIn(UiText(i)));
}
