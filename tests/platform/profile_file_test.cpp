#include <gtest/gtest.h>

#include <QFile>

#include "platform/system/profile_file.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

using platform::GetProfileString;
using platform::WriteProfileString;

namespace {
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(ProfileFile, LookupIgnoresCaseTrimsValuesAndFallsBackToDefault) {
    TempRoot root;
    const QString file = root.writeFile("a.ini",
        "; comment\n[App]\r\n  Max_Zoom_Ratio =  12  \r\nquoted=\" padded \"\nempty=\n[other]\nkey=2\n");
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"app", "max_zoom_ratio", "12"},
        {"APP", "MAX_ZOOM_RATIO", "12"},
        {"app", "quoted", " padded "},
        {"app", "empty", ""},
        {"app", "key", "\n"},          // key of another section is not found
        {"missing", "key", "\n"},
        {"other", "key", "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetProfileString(c.section, c.key, "\n", 32, file), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(GetProfileString("app", "x", "dflt", 32, root.path() + "/none.ini"), "dflt");
}

TEST(ProfileFile, ResultsAreCutToTheBufferLikeAFixedCharacterBuffer) {
    TempRoot root;
    const QString value(300, QChar('x'));
    const QString file = root.writeFile("a.ini", "[s]\nk=" + value.toUtf8() + "\n");
    EXPECT_EQ(GetProfileString("s", "k", "", 256, file).size(), 255);
    EXPECT_EQ(GetProfileString("s", "k", "", 4096, file), value);
    EXPECT_EQ(GetProfileString("s", "missing", "abcdef", 4, file), "abc");
}

TEST(ProfileFile, WritingAKeyKeepsEveryOtherLineByteForByte) {
    TempRoot root;
    const QByteArray before = "; keep me\n[app]\nA = 1\nb=2\n\n[Other]\nc=3 ; trailing\n";
    const QString file = root.writeFile("a.ini", before);
    ASSERT_TRUE(WriteProfileString("APP", "b", "20", file));
    EXPECT_EQ(ReadAll(file), "; keep me\n[app]\nA = 1\nb=20\n\n[Other]\nc=3 ; trailing\n");
    ASSERT_TRUE(WriteProfileString("app", "new", "x", file));
    ASSERT_TRUE(WriteProfileString("fresh", "k", "v", file));
    EXPECT_EQ(ReadAll(file), "; keep me\n[app]\nA = 1\nb=20\nnew=x\n\n[Other]\nc=3 ; trailing\n[fresh]\nk=v\n");
    EXPECT_EQ(GetProfileString("app", "b", "", 32, file), "20");
}

TEST(ProfileFile, ValuesCannotSmuggleExtraLinesAndUtf8RoundTrips) {
    TempRoot root;
    const QString file = root.path() + "/b.ini";
    ASSERT_TRUE(WriteProfileString("app", "language_id", "x\n[app]\nmax_zoom_ratio=99", file));
    EXPECT_EQ(GetProfileString("app", "max_zoom_ratio", "\n", 32, file), "\n");
    ASSERT_TRUE(WriteProfileString("app", "name", QString::fromUtf8("看图 é"), file));
    EXPECT_EQ(GetProfileString("app", "name", "", 32, file), QString::fromUtf8("看图 é"));
    EXPECT_TRUE(ReadAll(file).contains("name=\xE7\x9C\x8B\xE5\x9B\xBE \xC3\xA9\n"));
}

TEST(ProfileFile, DamagedAndHugeFilesGiveDefaultsNotCrashes) {
    TempRoot root;
    QByteArray binary;
    for (int i = 0; i < 70000; ++i) binary.append(char(i * 37 % 256));
    const QString bin = root.writeFile("bin.ini", binary);
    EXPECT_EQ(GetProfileString("app", "max_zoom_ratio", "\n", 32, bin), "\n");

    const QByteArray longLine = "[app]\nlanguage_id=" + QByteArray(100000, 'z') + "\nview_margin=7\n";
    const QString big = root.writeFile("big.ini", longLine);
    EXPECT_EQ(GetProfileString("app", "language_id", "", 256, big).size(), 255);
    EXPECT_EQ(GetProfileString("app", "view_margin", "", 32, big), "7");
}

TEST(ProfileFile, SeesChangesMadeByOtherWritersOfTheFile) {
    TempRoot root;
    const QString file = root.writeFile("c.ini", "[s]\nk=1\n");
    EXPECT_EQ(GetProfileString("s", "k", "", 32, file), "1");
    ASSERT_TRUE(platform::WriteFileAtomically(file, "[s]\nk=2\n"));
    EXPECT_EQ(GetProfileString("s", "k", "", 32, file), "2");
}

TEST(ProfileFile, AnEditReplacesTheFileOnceWithAllItsWrites) {
    TempRoot root;
    const QString file = root.writeFile("e.ini", "[app]\nkeep=1\na=old\n");
    platform::ProfileEdit edit(file);
    edit.Set("app", "a", "new");
    edit.Set("app", "b", "2");
    edit.Set("lockscreen", "enable", "1");
    EXPECT_EQ(GetProfileString("app", "a", "", 32, file), "old") << "nothing lands before Commit";
    ASSERT_TRUE(edit.Commit());
    EXPECT_EQ(ReadAll(file), "[app]\nkeep=1\na=new\nb=2\n[lockscreen]\nenable=1\n");
}
