// Checks the shipped language files: readable, complete and consistent with en.ini,
// so that a translation can never drop a text, break a format string or a value list.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/qt_print.h"

namespace {

// Parses each language file under resources/locales of the source tree and compares it with
// en.ini. LoadLocale reads the bytes and hands them to ParseIni, which fills an IniFile or stops
// at the first problem and describes it in error. The LocaleFileTest fixture loads en.ini and the
// file under test before each test body, so the bodies can rely on both being well formed. The
// tests without the fixture hold en.ini to a fixed list of keys and run ParseIni and Placeholders
// on inline samples. Since en.ini is in this list too, it is also compared with itself.
const char* const kLanguageFiles[] = {"cn_simp.ini", "cn_trad.ini", "fr.ini", "de.ini", "es.ini", "pt.ini",
                                      "ru.ini",      "ar.ini",      "it.ini", "ja.ini", "ko.ini", "en.ini"};

// ParseIni adds every key to both containers: values serves lookups and order keeps the sequence
// of the file, which the sorted QMap loses. Key lookups in values are case-sensitive.
struct Section {
    QString name;
    QMap<QString, QString> values;
    QStringList order;
};

// Test error before using sections: after a failure they may still hold what was parsed ahead of
// the bad line.
struct IniFile {
    QString error;  // empty when the file is well formed
    std::vector<Section> sections;

    // The match is case-sensitive, unlike the duplicate check in ParseIni. The pointer refers into
    // sections, so it must not outlive this object or a change to that vector.
    const Section* find(const QString& name) const {
        for (const Section& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
    // A missing section or key gives nullopt, while a key that is present without text gives an
    // empty string, so callers can tell the two apart.
    std::optional<QString> value(const QString& section, const QString& key) const {
        const Section* s = find(section);
        if (!s || !s->values.contains(key)) return std::nullopt;
        return s->values.value(key);
    }
};

// A strict reading of the format the viewer's profile reader accepts. Anything the
// reader would silently reinterpret (padding blanks, outer quotes, a second copy of a
// key, CR line ends) is reported, because the text shown would then differ from the file.
IniFile ParseIni(const QByteArray& bytes) {
    IniFile file;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.error = "starts with a byte order mark";
        return file;
    }
    // This has to come before the lines are trimmed: a CR after a header or comment would vanish
    // in trimmed(), and one after a value would be reported as a blank.
    if (bytes.contains('\r')) {
        file.error = "contains CR line ends";
        return file;
    }
    // Stateless makes a multi-byte sequence cut off at the end of the data an error instead of a
    // remainder kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() converts only when its result is assigned to the QString, so hasError() has no
    // meaning before this statement has run.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        file.error = "is not valid UTF-8";
        return file;
    }
    const QStringList lines = text.split('\n');
    QSet<QString> sectionNames;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString where = QString("line %1: ").arg(i + 1);
        // The trimmed copy only decides what kind of line this is. Key and value are cut from the
        // untrimmed line, otherwise padding could not be detected below.
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';')) continue;
        if (t.startsWith('[')) {
            // The shortest valid header is "[a]", three characters; the size test rejects "[]",
            // whose name would be empty.
            if (!t.endsWith(']') || t.size() < 3) {
                file.error = where + "malformed section header";
                return file;
            }
            const QString name = t.mid(1, t.size() - 2);
            // Names are compared in lower case, so [app] followed by [APP] counts as a repeated
            // section.
            if (sectionNames.contains(name.toLower())) {
                file.error = where + "section [" + name + "] appears twice";
                return file;
            }
            sectionNames.insert(name.toLower());
            file.sections.push_back(Section{name, {}, {}});
            continue;
        }
        const int eq = line.indexOf('=');
        // Covers both a line without '=' (-1) and one with an empty key (0). Only the first '='
        // separates, so later ones belong to the value.
        if (eq <= 0) {
            file.error = where + "neither a section, a key nor a comment";
            return file;
        }
        // Needed before sections.back() below, which is undefined on an empty vector.
        if (file.sections.empty()) {
            file.error = where + "key before the first section";
            return file;
        }
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key != key.trimmed() || value != value.trimmed()) {
            file.error = where + "blanks around the key or value would be dropped by the reader";
            return file;
        }
        // The size test keeps front() and back() off an empty value and lets a single quote
        // character pass, as it would otherwise match itself.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            file.error = where + "outer quotes would be dropped by the reader";
            return file;
        }
        Section& section = file.sections.back();
        // values.contains() would miss a copy in other letter case, so NAME and name are compared
        // here one by one.
        for (const QString& existing : section.order) {
            if (existing.compare(key, Qt::CaseInsensitive) == 0) {
                file.error = where + "key " + key + " appears twice in [" + section.name + "]";
                return file;
            }
        }
        section.order.push_back(key);
        section.values.insert(key, value);
    }
    return file;
}

// The printf conversions of a text, in order. A '%' that starts no valid conversion is
// kept as well, so a stray percent sign in a translation is caught like a changed one.
QStringList Placeholders(const QString& text) {
    static const QRegularExpression conversion(
        "%(?:%|[-+ #0]*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?(?:hh|h|ll|l|I64|I32|L|z|j|t)?[diouxXeEfFgGaAcsSp])");
    QStringList found;
    for (int pos = text.indexOf('%'); pos >= 0;) {
        // The match is anchored at pos; without that, a stray '%' would be skipped in favour of a
        // valid conversion further on.
        const QRegularExpressionMatch m =
            conversion.match(text, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            found.push_back(m.captured());
            // Continues behind the whole match, so the second '%' of "%%" starts nothing new. In
            // "100%% done" the match covers positions 3 and 4 and the search goes on from 5.
            pos = text.indexOf('%', m.capturedEnd());
        } else {
            // No valid conversion begins with "%<", so this marker cannot equal a captured one.
            found.push_back("%<stray>");
            pos = text.indexOf('%', pos + 1);
        }
    }
    return found;
}

// The items of a "/"-separated value-name list, empty pieces dropped (as the
// information window reads them).
QStringList ListItems(const QString& text) { return text.split('/', Qt::SkipEmptyParts); }

// Writes *error only when the file cannot be opened, so the caller must pass an empty string. An
// empty file returns no bytes and no error.
QByteArray ReadLocaleFile(const QString& name, QString* error) {
    QFile f(QStringLiteral(GLIMMORA_SOURCE_DIR "/resources/locales/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot open " + f.fileName();
        return {};
    }
    return f.readAll();
}

// A file that cannot be opened ends up in the same error field as a malformed one, so callers have
// one thing to test.
IniFile LoadLocale(const QString& name) {
    QString error;
    const QByteArray bytes = ReadLocaleFile(name, &error);
    if (!error.isEmpty()) {
        IniFile file;
        file.error = error;
        return file;
    }
    return ParseIni(bytes);
}

std::string S(const QString& s) { return s.toStdString(); }

class LocaleFileTest : public ::testing::TestWithParam<const char*> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test compares
    // half-parsed files.
    void SetUp() override {
        english = LoadLocale("en.ini");
        ASSERT_TRUE(english.error.isEmpty()) << "en.ini " << S(english.error);
        file = LoadLocale(GetParam());
        ASSERT_TRUE(file.error.isEmpty()) << GetParam() << " " << S(file.error);
    }
    IniFile english;
    IniFile file;
};

TEST_P(LocaleFileTest, HasExactlyTheSectionsAndKeysOfEnglish) {
    for (const Section& reference : english.sections) {
        const Section* section = file.find(reference.name);
        // Must be an ASSERT, because the pointer is dereferenced right below.
        ASSERT_NE(section, nullptr) << GetParam() << " lacks section [" << S(reference.name) << "]";
        for (const QString& key : reference.order)
            EXPECT_TRUE(section->values.contains(key))
                << GetParam() << " lacks [" << S(reference.name) << "] " << S(key);
        // The reverse direction finds surplus keys. A key that differs only in letter case is
        // reported twice, once as lacking and once as surplus.
        for (const QString& key : section->order)
            EXPECT_TRUE(reference.values.contains(key))
                << GetParam() << " has [" << S(reference.name) << "] " << S(key) << ", which en.ini lacks";
    }
    for (const Section& section : file.sections)
        EXPECT_NE(english.find(section.name), nullptr)
            << GetParam() << " has section [" << S(section.name) << "], which en.ini lacks";
}

// ParseIni accepts "KEY=" as a key with an empty value, so that case is caught here.
TEST_P(LocaleFileTest, HasNoEmptyValues) {
    for (const Section& section : file.sections)
        for (const QString& key : section.order)
            EXPECT_FALSE(section.values.value(key).isEmpty()) << GetParam() << " [" << S(section.name) << "] " << S(key);
}

TEST_P(LocaleFileTest, KeepsThePlaceholdersOfEnglish) {
    for (const Section& reference : english.sections) {
        const Section* section = file.find(reference.name);
        if (!section) continue;  // reported by the key-set test
        for (const QString& key : reference.order) {
            if (!section->values.contains(key)) continue;
            // The lists are compared element by element, so swapping "%s" and "%d" fails even
            // though the same conversions are present.
            EXPECT_EQ(Placeholders(section->values.value(key)), Placeholders(reference.values.value(key)))
                << GetParam() << " [" << S(reference.name) << "] " << S(key) << " = "
                << S(section->values.value(key));
        }
    }
}

TEST_P(LocaleFileTest, NamesTheProductGlimmora) {
    // value_or turns a missing key into an empty string, which fails the comparison instead of
    // reading an empty optional.
    EXPECT_EQ(file.value("app", "NAME").value_or(QString()), QString("Glimmora"));
}

// The information window shows a value-name list only when it has exactly this many items.
TEST_P(LocaleFileTest, ExifValueListsHaveTheRequiredItemCounts) {
    const struct {
        const char* key;
        int items;
    } lists[] = {{"80", 7}, {"81", 2}, {"82", 2}, {"83", 9}};
    for (const auto& list : lists) {
        const std::optional<QString> text = file.value("EXIF", list.key);
        ASSERT_TRUE(text.has_value()) << GetParam() << " lacks [EXIF] " << list.key;
        const QStringList items = ListItems(*text);
        EXPECT_EQ(items.size(), list.items) << GetParam() << " [EXIF] " << list.key << " = " << S(*text);
        // ParseIni checks blanks only at the two ends of the whole value; "a / b" passes there but
        // splits into "a " and " b".
        for (const QString& item : items)
            EXPECT_EQ(item, item.trimmed()) << GetParam() << " [EXIF] " << list.key << " has a padded item";
    }
}

// The open dialog's filter string separates its fields with '|'; one inside the name
// would split the filter and hide the picture patterns.
TEST_P(LocaleFileTest, OpenDialogFilterNameHasNoFieldSeparator) {
    const std::optional<QString> name = file.value("FILE", "SUPPORT_FILE");
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->contains('|')) << GetParam() << " " << S(*name);
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, LocaleFileTest, ::testing::ValuesIn(kLanguageFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut: "cn_simp.ini" becomes "cn_simp".
                             return name.substr(0, name.find('.'));
                         });

// en.ini is the reference for the others, so it must itself hold every text the viewer asks for.
TEST(EnglishLocaleFile, HasEveryTextTheViewerLooksUp) {
    const IniFile english = LoadLocale("en.ini");
    ASSERT_TRUE(english.error.isEmpty()) << S(english.error);
    // The key numbers have gaps, for instance TOOLBAR goes from 13 to 15, so the keys are listed
    // singly. Keys of en.ini that are absent here are not reported.
    const QMap<QString, QStringList> needed = {
        {"app", {"NAME", "LOAD_IMAGE_ERROR_TIP"}},
        {"FILE", {"SUPPORT_FILE", "SAVE_ERROR"}},
        {"TITLE", {"10", "11", "12", "13", "30", "31", "32", "40", "41"}},
        {"TOOLBAR", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "15", "16", "17", "18"}},
        {"EXIF", {"80", "81", "82", "83"}},
        {"DLG_SETTING", {"1",   "2",   "3",   "10",  "11",  "12",  "13",  "14",  "15",  "16",
                         "19",  "20",  "21",  "100", "101", "102", "103", "104", "105", "106",
                         "107", "108", "109", "110", "113", "114", "115"}},
    };
    for (auto it = needed.begin(); it != needed.end(); ++it)
        for (const QString& key : it.value())
            EXPECT_TRUE(english.value(it.key(), key).has_value()) << "[" << S(it.key()) << "] " << S(key);
}

// The checks above are only as good as the reader; make sure it rejects what it must.
TEST(LocaleFileParser, RejectsWhatTheViewerWouldMisread) {
    const struct {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"byte order mark", QByteArray("\xEF\xBB\xBF[app]\nNAME=x\n")},
        {"CR line ends", QByteArray("[app]\r\nNAME=x\r\n")},
        {"invalid UTF-8", QByteArray("[app]\nNAME=\xC3\x28\n")},
        {"key before any section", QByteArray("NAME=x\n[app]\n")},
        {"duplicate key", QByteArray("[app]\nNAME=x\nname=y\n")},
        {"duplicate section", QByteArray("[app]\nNAME=x\n[APP]\nB=y\n")},
        {"padded value", QByteArray("[app]\nNAME= x\n")},
        {"quoted value", QByteArray("[app]\nNAME=\"x\"\n")},
        {"line without '='", QByteArray("[app]\nNAME\n")},
        {"unclosed section", QByteArray("[app\nNAME=x\n")},
    };
    // Only the presence of an error is checked, not its wording, so each sample should contain
    // just the one defect it is named for.
    for (const auto& c : bad) EXPECT_FALSE(ParseIni(c.bytes).error.isEmpty()) << c.what;

    const IniFile good = ParseIni("; comment\n[app]\nNAME=Glimmora\n\n[TITLE]\n40=第\n");
    ASSERT_TRUE(good.error.isEmpty()) << S(good.error);
    EXPECT_EQ(good.value("app", "NAME").value_or(QString()), QString("Glimmora"));
    EXPECT_EQ(good.value("TITLE", "40").value_or(QString()), QString("第"));
    // NAME exists under [app] only, which shows that a lookup does not cross into another section.
    EXPECT_FALSE(good.value("TITLE", "NAME").has_value());
}

TEST(LocaleFileParser, FindsPlaceholdersInOrder) {
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"%s%d/%d%s", {"%s", "%d", "%d", "%s"}},
        {"%dM %s", {"%d", "%s"}},
        {"%.4d-%.2d and %I64d", {"%.4d", "%.2d", "%I64d"}},
        {"100%% done", {"%%"}},
        {"50 % off", {"% o"}},  // a blank flag then 'o': a real conversion
        {"100 %", {"%<stray>"}},
        {"no placeholders", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Placeholders(QString::fromUtf8(c.text)), c.expected) << c.text;
}

}  // namespace
