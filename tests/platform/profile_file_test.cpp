/*
 * Checks reading and writing of settings files made of sections and key=value lines. The tests put
 * exact bytes into a temporary root, call the single-key functions or a ProfileEdit, then compare
 * both the looked-up values and the raw file. Raw comparison matters because a write must leave
 * unrelated lines as they were. The later tests reach the file through symbolic links and also
 * check the folders for anything left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/profile_file.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

using platform::GetProfileString;
using platform::WriteProfileString;

namespace {
// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with content that is not empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// lstat looks at the link itself where stat would follow it, so dangling and circular links are
// still recognised. A missing path gives false.
bool IsLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QByteArray LinkText(const QString& path) {
    char buf[4096];
    // readlink adds no terminating zero, so the result is built from the returned length.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

bool Link(const QByteArray& target, const QString& link) {
    // Makes the folder of the link only, never that of the target, so a test can create a link
    // that leads nowhere. A relative target is stored as given and is resolved from the link's own
    // folder.
    QDir().mkpath(QFileInfo(link).absolutePath());
    return ::symlink(target.constData(), QFile::encodeName(link).constData()) == 0;
}

// Names in a folder other than the ones expected: a temporary file left behind shows here.
QStringList Entries(const QString& folder) {
    // The System filter is needed to list links whose target does not exist, and Hidden to show
    // dot files. Sorting by name lets the result be compared with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
}  // namespace

TEST(ProfileFile, LookupIgnoresCaseTrimsValuesAndFallsBackToDefault) {
    TempRoot root;
    // LF and CRLF line ends are mixed on purpose. Spaces around a plain value are dropped, while
    // quotes are removed and keep the spaces inside them.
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
    // The default is a line break, which no value read from a single line can contain. An empty
    // value (\"\") can therefore be told from a key that was not found.
    for (const Case& c : cases)
        EXPECT_EQ(GetProfileString(c.section, c.key, "\n", 32, file), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(GetProfileString("app", "x", "dflt", 32, root.path() + "/none.ini"), "dflt");
}

TEST(ProfileFile, ResultsAreCutToTheBufferLikeAFixedCharacterBuffer) {
    TempRoot root;
    const QString value(300, QChar('x'));
    const QString file = root.writeFile("a.ini", "[s]\nk=" + value.toUtf8() + "\n");
    // The size counts a place for the terminating zero, so 256 leaves room for 255 of the 300
    // characters.
    EXPECT_EQ(GetProfileString("s", "k", "", 256, file).size(), 255);
    EXPECT_EQ(GetProfileString("s", "k", "", 4096, file), value);
    // The default is cut by the same rule: a size of 4 gives 3 characters.
    EXPECT_EQ(GetProfileString("s", "missing", "abcdef", 4, file), "abc");
}

TEST(ProfileFile, WritingAKeyKeepsEveryOtherLineByteForByte) {
    TempRoot root;
    const QByteArray before = "; keep me\n[app]\nA = 1\nb=2\n\n[Other]\nc=3 ; trailing\n";
    const QString file = root.writeFile("a.ini", before);
    // The section is found without regard to case, and its header keeps its own spelling: [app] is
    // not rewritten as [APP].
    ASSERT_TRUE(WriteProfileString("APP", "b", "20", file));
    EXPECT_EQ(ReadAll(file), "; keep me\n[app]\nA = 1\nb=20\n\n[Other]\nc=3 ; trailing\n");
    ASSERT_TRUE(WriteProfileString("app", "new", "x", file));
    ASSERT_TRUE(WriteProfileString("fresh", "k", "v", file));
    // A new key goes after the last entry of its section, before the blank line that follows it. A
    // new section goes to the end of the file.
    EXPECT_EQ(ReadAll(file), "; keep me\n[app]\nA = 1\nb=20\nnew=x\n\n[Other]\nc=3 ; trailing\n[fresh]\nk=v\n");
    EXPECT_EQ(GetProfileString("app", "b", "", 32, file), "20");
}

TEST(ProfileFile, ValuesCannotSmuggleExtraLinesAndUtf8RoundTrips) {
    TempRoot root;
    const QString file = root.path() + "/b.ini";
    ASSERT_TRUE(WriteProfileString("app", "language_id", "x\n[app]\nmax_zoom_ratio=99", file));
    // Had the line breaks been written as they are, the file would hold a real max_zoom_ratio line
    // and this would return 99. Getting the default back shows that no such line came into being.
    EXPECT_EQ(GetProfileString("app", "max_zoom_ratio", "\n", 32, file), "\n");
    ASSERT_TRUE(WriteProfileString("app", "name", QString::fromUtf8("看图 é"), file));
    EXPECT_EQ(GetProfileString("app", "name", "", 32, file), QString::fromUtf8("看图 é"));
    // The expected bytes are spelled out, so this checks the encoding in the file itself and not
    // just that reading undoes writing.
    EXPECT_TRUE(ReadAll(file).contains("name=\xE7\x9C\x8B\xE5\x9B\xBE \xC3\xA9\n"));
}

TEST(ProfileFile, DamagedAndHugeFilesGiveDefaultsNotCrashes) {
    TempRoot root;
    QByteArray binary;
    // 37 is odd, so i * 37 % 256 runs through all 256 byte values before it repeats. The data thus
    // holds zeros, line breaks, brackets and equals signs.
    for (int i = 0; i < 70000; ++i) binary.append(char(i * 37 % 256));
    const QString bin = root.writeFile("bin.ini", binary);
    EXPECT_EQ(GetProfileString("app", "max_zoom_ratio", "\n", 32, bin), "\n");

    const QByteArray longLine = "[app]\nlanguage_id=" + QByteArray(100000, 'z') + "\nview_margin=7\n";
    const QString big = root.writeFile("big.ini", longLine);
    EXPECT_EQ(GetProfileString("app", "language_id", "", 256, big).size(), 255);
    // The key after the 100000-character line must still be found, so an overlong line may neither
    // end the parsing nor spill into the next line.
    EXPECT_EQ(GetProfileString("app", "view_margin", "", 32, big), "7");
}

TEST(ProfileFile, SeesChangesMadeByOtherWritersOfTheFile) {
    TempRoot root;
    const QString file = root.writeFile("c.ini", "[s]\nk=1\n");
    EXPECT_EQ(GetProfileString("s", "k", "", 32, file), "1");
    ASSERT_TRUE(platform::WriteFileAtomically(file, "[s]\nk=2\n"));
    // The first lookup has already read k=1, so an answer remembered from then would fail here.
    EXPECT_EQ(GetProfileString("s", "k", "", 32, file), "2");
}

TEST(ProfileFile, AnEditReplacesTheFileOnceWithAllItsWrites) {
    TempRoot root;
    const QString file = root.writeFile("e.ini", "[app]\nkeep=1\na=old\n");
    platform::ProfileEdit edit(file);
    // Set only collects the change; the file is replaced when Commit is called.
    edit.Set("app", "a", "new");
    edit.Set("app", "b", "2");
    edit.Set("lockscreen", "enable", "1");
    EXPECT_EQ(GetProfileString("app", "a", "", 32, file), "old") << "nothing lands before Commit";
    ASSERT_TRUE(edit.Commit());
    // The existing key changes in its place, the new key joins the end of its section and the new
    // section comes last, as with single writes.
    EXPECT_EQ(ReadAll(file), "[app]\nkeep=1\na=new\nb=2\n[lockscreen]\nenable=1\n");
}

// A settings file kept elsewhere (a dotfiles repository) and linked into place: a write goes
// to the file the links lead to, atomically in that file's folder, and every link stays.
TEST(ProfileFile, WritingThroughASymbolicLinkUpdatesItsTargetAndKeepsTheLink) {
    struct Case {
        const char* name;
        // Makes data/config.ini lead to dotfiles/config.ini; returns the links made, in order.
        std::function<QStringList(const QString& root)> make;
    };
    // In each case the first link returned is data/config.ini, the path the test writes through,
    // and the last hop leads to dotfiles/config.ini.
    const Case cases[] = {
        {"absolute link", [](const QString& r) {
             EXPECT_TRUE(Link(QFile::encodeName(r + "/dotfiles/config.ini"), r + "/data/config.ini"));
             return QStringList{r + "/data/config.ini"};
         }},
        {"relative link", [](const QString& r) {
             EXPECT_TRUE(Link("../dotfiles/config.ini", r + "/data/config.ini"));
             return QStringList{r + "/data/config.ini"};
         }},
        {"chain of a relative and an absolute link", [](const QString& r) {
             // The second hop starts in the middle folder, so links have to be resolved one at a
             // time, each from the folder it lies in.
             EXPECT_TRUE(Link("../middle/settings.ini", r + "/data/config.ini"));
             EXPECT_TRUE(Link(QFile::encodeName(r + "/dotfiles/config.ini"), r + "/middle/settings.ini"));
             return QStringList{r + "/data/config.ini", r + "/middle/settings.ini"};
         }},
        {"chain of relative links in one folder", [](const QString& r) {
             // A bare name is looked up beside the link, here data/hop.ini, and not in the working
             // directory.
             EXPECT_TRUE(Link("hop.ini", r + "/data/config.ini"));
             EXPECT_TRUE(Link("../dotfiles/config.ini", r + "/data/hop.ini"));
             return QStringList{r + "/data/config.ini", r + "/data/hop.ini"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        const QString target = root.writeFile("dotfiles/config.ini", "; mine\n[app]\nmax_zoom_ratio=12\n");
        // A narrow mode is set so that a replacement file created with wider default permissions
        // shows up in the check below.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
        const QStringList links = c.make(root.path());
        // The link texts are noted before writing, so a link that was remade with another target
        // is noticed too.
        QMap<QString, QByteArray> linkTexts;
        for (const QString& link : links) linkTexts[link] = LinkText(link);
        const QString file = links.front();

        // Both ways of writing go through the link: the single write appends language_id, then the
        // edit changes max_zoom_ratio from 12 to 16 in place.
        ASSERT_TRUE(WriteProfileString("app", "language_id", "2052", file));
        platform::ProfileEdit edit(file);
        edit.Set("app", "max_zoom_ratio", "16");
        ASSERT_TRUE(edit.Commit());

        for (const QString& link : links) {
            EXPECT_TRUE(IsLink(link)) << link.toStdString();
            EXPECT_EQ(LinkText(link), linkTexts[link]) << link.toStdString();
        }
        EXPECT_EQ(ReadAll(target), "; mine\n[app]\nmax_zoom_ratio=16\nlanguage_id=2052\n");
        EXPECT_EQ(GetProfileString("app", "max_zoom_ratio", "", 32, file), "16");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mask drops the file type bits and keeps the permission bits, including set-id and
        // sticky.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "the target keeps its permissions";
        // A temporary file used for the replacement would show up here if it stayed in the
        // target's folder.
        EXPECT_EQ(Entries(root.path() + "/dotfiles"), QStringList{"config.ini"});
        for (const QString& name : Entries(root.path() + "/data"))
            EXPECT_TRUE(IsLink(root.path() + "/data/" + name)) << "left behind: " << name.toStdString();
    }
}

TEST(ProfileFile, ADanglingLinkGetsItsTargetCreatedAndLinksThatGoRoundChangeNothing) {
    TempRoot root;
    const QString dangling = root.path() + "/data/config.ini";
    ASSERT_TRUE(Link("../dotfiles/config.ini", dangling));
    // The target's folder exists but the file does not, which is enough for the write to create
    // it.
    QDir().mkpath(root.path() + "/dotfiles");
    ASSERT_TRUE(WriteProfileString("app", "k", "v", dangling));
    EXPECT_TRUE(IsLink(dangling));
    EXPECT_EQ(ReadAll(root.path() + "/dotfiles/config.ini"), "[app]\nk=v\n");

    // A dangling link into a folder that is not there: nothing is made, the link stays.
    const QString nowhere = root.path() + "/data/other.ini";
    ASSERT_TRUE(Link("../gone/other.ini", nowhere));
    EXPECT_FALSE(WriteProfileString("app", "k", "v", nowhere));
    EXPECT_TRUE(IsLink(nowhere));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/gone"));

    // a.ini leads to b.ini and b.ini back to a.ini, so following them never reaches a file. The
    // write has to give up and return false.
    const QString a = root.path() + "/loop/a.ini", b = root.path() + "/loop/b.ini";
    ASSERT_TRUE(Link("b.ini", a));
    ASSERT_TRUE(Link("a.ini", b));
    EXPECT_FALSE(WriteProfileString("app", "k", "v", a));
    EXPECT_TRUE(IsLink(a));
    EXPECT_TRUE(IsLink(b));
    // Neither link was replaced by a plain file, and no temporary file remains next to them.
    EXPECT_EQ(Entries(root.path() + "/loop"), (QStringList{"a.ini", "b.ini"}));
}
