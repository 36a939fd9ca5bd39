/*
 * Turns whole command lines into a CCommandLine and checks how each token is sorted: switch with
 * or without a value, or positional argument. Lines are parsed through Parsed and then queried by
 * switch name, by position or through GetFilePath. The path cases create real files under a
 * TempRoot, because GetFilePath answers according to what exists on disk. The joining cases run
 * the other way round: JoinArguments builds the text, and parsing it must give back the same
 * switches and path.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/command_line.h"
#include "support/qt_print.h"
#include "support/temp_root.h"

namespace {
CCommandLine Parsed(const QString& text) {
    CCommandLine c;
    c.Parse(text);
    return c;
}
}  // namespace

TEST(CommandLine, SwitchesAndPositionalArgumentsAreClassified) {
    const CCommandLine c = Parsed("--setting /install -from=desk \"a b.jpg\" plain --x=\"with inner blanks\" -y=");
    EXPECT_EQ(c.RawText(), "--setting /install -from=desk \"a b.jpg\" plain --x=\"with inner blanks\" -y=");
    QString v;
    EXPECT_TRUE(c.GetSwitchValue("setting", v));
    EXPECT_EQ(v, "");
    EXPECT_TRUE(c.HasSwitch("install"));
    EXPECT_TRUE(c.GetSwitchValue("from", v));
    EXPECT_EQ(v, "desk");
    EXPECT_TRUE(c.GetSwitchValue("x", v));
    EXPECT_EQ(v, "with inner blanks");
    EXPECT_TRUE(c.GetSwitchValue("y", v));
    EXPECT_EQ(v, "");
    // Positional arguments keep their surrounding quotes, while the quoted value of --x lost them.
    // GetFilePath removes them when it returns a path.
    EXPECT_EQ(c.Positional(), (QStringList{"\"a b.jpg\"", "plain"}));
}

TEST(CommandLine, LookupAcceptsAnyPrefixButOneCharacterNamesOnlyAsGiven) {
    struct Case { const char* line; const char* name; bool found; };
    // A prefix on the name asked for does not matter, but "-" and "/" alone are looked up as
    // one-character names, not as a prefix with nothing behind it.
    const Case cases[] = {
        {"--setting", "--setting", true}, {"--setting", "/setting", true}, {"--setting", "setting", true},
        {"-setting", "--setting", true},  {"/setting", "-setting", true},  {"/x", "x", true},
        {"--x", "x", true},               {"--x", "-", false},             {"-x", "-x", true},
        {"--Setting", "setting", false},  // names are case-sensitive
        {"-a", "a", true},                {"-a", "/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.line).HasSwitch(c.name), c.found) << c.line << " ? " << c.name;
}

TEST(CommandLine, LaterSwitchReplacesEarlierAndQuotesKeepBlanksInsideTokens) {
    // Without the C++ escapes the third token is "x\" y": a quote after a backslash does not end
    // it, so its blank stays inside.
    const CCommandLine c = Parsed("-v=1 -v=2 \"x\\\" y\" --q=\"unterminated and more");
    QString v;
    ASSERT_TRUE(c.GetSwitchValue("v", v));
    EXPECT_EQ(v, "2");
    ASSERT_EQ(c.Positional().size(), 1);
    EXPECT_EQ(c.Positional()[0], "\"x\\\" y\"");
    ASSERT_TRUE(c.GetSwitchValue("q", v));
    EXPECT_EQ(v, "\"unterminated and more") << "an unterminated quote runs to the end, and is kept";
}

TEST(CommandLine, AbsolutePathsAreNotSwitches) {
    TempRoot root;
    const QString pic = root.writeFile("p.jpg", "x");
    // Both /install and the two paths start with a slash, yet only the first is a switch.
    const CCommandLine c = Parsed("/install " + pic + " /home/me/missing.jpg");
    EXPECT_TRUE(c.HasSwitch("install"));
    EXPECT_EQ(c.Positional(), (QStringList{pic, "/home/me/missing.jpg"}));
    EXPECT_EQ(c.GetFilePath(), pic);
}

TEST(CommandLine, FilePathSkipsMissingFilesAndLowerCaseExe) {
    TempRoot root;
    const QString exe = root.writeFile("tool.exe", "x");
    const QString upper = root.writeFile("TOOL.EXE", "x");
    const QString spaced = root.writeFile("my pics/a b.png", "x");
    // The existing tool.exe is passed over and the other path does not exist, so nothing is left
    // to return.
    EXPECT_EQ(Parsed(exe + " /nope/missing.jpg").GetFilePath(), "");
    // The ending is compared with case, so TOOL.EXE counts as a file to open.
    EXPECT_EQ(Parsed(exe + " " + upper).GetFilePath(), upper);
    EXPECT_EQ(Parsed("\"" + spaced + "\"").GetFilePath(), spaced);
}

TEST(CommandLine, RelativePathsComeBackAbsolute) {
    TempRoot root;
    root.writeFile("rel.png", "x");
    const QString old = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back below; EXPECT, unlike
    // ASSERT, lets the test reach that line.
    QDir::setCurrent(root.path());
    EXPECT_EQ(Parsed("rel.png").GetFilePath(), root.path() + "/rel.png");
    QDir::setCurrent(old);
}

TEST(CommandLine, JoinedArgumentsParseBackToTheSameMeaning) {
    TempRoot root;
    const QString spaced = root.writeFile("a b/c d.jpg", "x");
    const QString text = CCommandLine::JoinArguments({"--from=start menu", spaced, "--setting", "say \"hi\""});
    const CCommandLine c = Parsed(text);
    QString v;
    ASSERT_TRUE(c.GetSwitchValue("from", v));
    EXPECT_EQ(v, "start menu");
    EXPECT_TRUE(c.HasSwitch("setting"));
    EXPECT_EQ(c.GetFilePath(), spaced);
}

TEST(CommandLine, FileNamesWithQuotesSurviveJoiningAndParsing) {
    TempRoot root;
    for (const char* name : {"say \"hi\".jpg", "a\"b.png", "\"quoted\".gif", "end\".jpg"}) {
        const QString path = root.writeFile(QString::fromUtf8(name), "x");
        EXPECT_EQ(Parsed(CCommandLine::JoinArguments({path})).GetFilePath(), path) << name;
        EXPECT_EQ(Parsed(CCommandLine::JoinArguments({"--from=menu", path})).GetFilePath(), path) << name;
    }
}

TEST(CommandLine, AFolderOpensAtItsFirstPictureInSteppingOrder) {
    TempRoot root;
    root.writeFile("shots/a10.jpg", "x");
    // Numbers in names compare by value: a2 comes before a10, although plain text order would put
    // a10 first. a1.txt is no picture and is passed over.
    const QString first = root.writeFile("shots/a2.jpg", "x");
    root.writeFile("shots/a1.txt", "x");
    root.writeFile("shots/b1.png", "x");
    root.writeFile("empty/notes.txt", "x");
    EXPECT_EQ(Parsed(CCommandLine::JoinArguments({root.path() + "/shots"})).GetFilePath(), first);
    EXPECT_EQ(Parsed(CCommandLine::JoinArguments({root.path() + "/shots/"})).GetFilePath(), first);
    EXPECT_EQ(Parsed(CCommandLine::JoinArguments({root.path() + "/empty"})).GetFilePath(), "");
    const QString old = QDir::currentPath();
    QDir::setCurrent(root.path());
    EXPECT_EQ(Parsed("shots").GetFilePath(), first);
    QDir::setCurrent(old);
}
