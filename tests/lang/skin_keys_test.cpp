// The dialog skins and the language files agree: every text and tool tip of every skin names a
// language key, the key exists, and cn_simp.ini holds the skin's own wording for it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QXmlStreamReader>

#include <string>
#include <utility>

#include "support/qt_print.h"

namespace {

// section -> key -> value of a shipped language file.
QMap<QString, QMap<QString, QString>> ReadLocale(const QString& name) {
    QMap<QString, QMap<QString, QString>> out;
    QFile f(QStringLiteral(GLIMMORA_SOURCE_DIR "/resources/locales/") + name);
    // An unreadable file gives an empty map, which the assertions at the start of the test turn
    // into a failure.
    if (!f.open(QIODevice::ReadOnly)) return out;
    QString section;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) section = line.mid(1, line.size() - 2);
        else if (!line.startsWith(';') && line.indexOf('=') > 0)
            out[section].insert(line.left(line.indexOf('=')), line.mid(line.indexOf('=') + 1));
    }
    return out;
}

std::string S(const QString& s) { return s.toStdString(); }

// One text or tool tip found in a skin. The reference has the form "section:key" and is empty when
// the element names no key.
struct Use {
    QString skin, literal, reference;
};

}  // namespace

// Works in two passes: first all literals and their references are collected from the skins, then
// each reference is looked up in both language files.
TEST(SkinLanguageKeys, EveryTextOfEverySkinHasAKeyWhoseChineseIsTheSkinsOwn) {
    const auto english = ReadLocale(QStringLiteral("en.ini"));
    const auto chinese = ReadLocale(QStringLiteral("cn_simp.ini"));
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(chinese.isEmpty());
    const QDir folder(QStringLiteral(GLIMMORA_SOURCE_DIR "/resources/skins"));
    const QStringList skins = folder.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // The minimum counts here and for uses keep the test from passing with little or nothing
    // examined.
    ASSERT_GE(skins.size(), 10);
    QList<Use> uses;
    for (const QString& skin : skins) {
        QFile f(folder.filePath(skin));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << S(skin);
        QXmlStreamReader xml(&f);
        // A malformed skin also ends this loop, since atEnd() is true after an error; hasError()
        // below tells the two apart.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const QXmlStreamAttributes a = xml.attributes();
            for (const auto& [attr, keyAttr] : {std::pair{"text", "textkey"}, std::pair{"tooltip", "tooltipkey"}}) {
                const QString literal = a.value(QLatin1String(attr)).toString();
                if (literal.isEmpty()) continue;
                EXPECT_TRUE(a.hasAttribute(QLatin1String(keyAttr)))
                    << S(skin) << ": " << attr << " \"" << S(literal) << "\" names no language key";
                uses.append({skin, literal, a.value(QLatin1String(keyAttr)).toString()});
            }
        }
        EXPECT_FALSE(xml.hasError()) << S(skin) << ": " << S(xml.errorString());
    }
    ASSERT_GT(uses.size(), 40);
    for (const Use& u : uses) {
        // The missing key attribute has already been reported while collecting.
        if (u.reference.isEmpty()) continue;
        const QStringList parts = u.reference.split(':');
        // Guards parts[1], and also rejects a reference with a second colon, which would give
        // three parts.
        ASSERT_EQ(parts.size(), 2) << S(u.skin) << ": " << S(u.reference);
        EXPECT_TRUE(english.value(parts[0]).contains(parts[1])) << S(u.skin) << ": en.ini lacks " << S(u.reference);
        // A key that cn_simp.ini lacks yields an empty string here, which cannot equal the
        // literal, as empty literals were never collected.
        EXPECT_EQ(chinese.value(parts[0]).value(parts[1]), u.literal) << S(u.skin) << ": " << S(u.reference);
    }
}
