// glimmora-tool folder: the stepping order of a folder as the viewer sees it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "support/qt_print.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {
// An exitCode still at -1 means the tool did not finish in time, which matches none of the codes
// expected below.
struct Listed {
    int exitCode = -1;
    QStringList lines;
};

// Empty lines are dropped, so the position is lines[0] and the names follow in printed order.
Listed ListFolder(const QString& path) {
    QProcess p;
    p.setProcessEnvironment(ViewerEnvironment());
    p.start(StagedProgram("glimmora-tool"), {"folder", path});
    Listed result;
    if (!p.waitForFinished(30000)) return result;
    result.exitCode = p.exitCode();
    result.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return result;
}
}  // namespace

// Six of the seven files are pictures, as notes.txt does not count. Natural order puts a2 before
// a10 and ignores case for A3.PNG, which makes a2.jpg the second of six: "2/6".
TEST(ToolFolder, PrintsThePositionThenThePicturesInNaturalOrder) {
    TempRoot root;
    for (const char* name : {"a10.jpg", "a2.jpg", "a1.jpg", "A3.PNG", "notes.txt", "b.gif", "cut, x.jpg"})
        root.writeFile(QString("pics/") + name, "x");
    // A directory with a picture's name must be neither listed nor counted.
    QDir().mkpath(root.path() + "/pics/folder.jpg");
    const Listed listed = ListFolder(root.path() + "/pics/a2.jpg");
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.lines, (QStringList{"2/6", "a1.jpg", "a2.jpg", "A3.PNG", "a10.jpg", "b.gif", "cut, x.jpg"}));
}

TEST(ToolFolder, AFolderThatIsNotThereIsAnError) {
    TempRoot root;
    // Expecting exactly 2 keeps a time-out, which gives -1, from passing as the error.
    EXPECT_EQ(ListFolder(root.path() + "/gone/a.jpg").exitCode, 2);
}

namespace {
// Reads a printed name back: a line in double quotes holds escapes, any other line is the name.
QString Unquote(const QString& line) {
    // The size check stops a single quote character from serving as both the opening and the
    // closing quote.
    if (line.size() < 2 || !line.startsWith('"') || !line.endsWith('"')) return line;
    // Works on UTF-8 bytes because one \x escape stands for one byte: \xC2\x85 has to be joined
    // again before it decodes to a single character.
    const QByteArray in = line.mid(1, line.size() - 2).toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char e = in[++i];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'r') out += '\r';
        else if (e == 'x' && i + 2 < in.size()) {
            // Here i is on the x, so the digits are the next two bytes: \x1B gives byte 27.
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            // Stops on the second digit; the loop's own increment then moves past it.
            i += 2;
        } else out += e;
    }
    return QString::fromUtf8(out);
}
}  // namespace

// One name is always one line: names with control characters, backslashes or a quote at an
// edge come out quoted with escapes, every other name as it is.
TEST(ToolFolder, NamesThatWouldBreakTheLineAreQuotedAndReadBackWhole) {
    struct Case {
        QString name;
        QByteArray printed;
    };
    // The first three names print unchanged, including the one whose quote is not at an edge; the
    // others must come out quoted.
    const Case cases[] = {
        {"plain name.jpg", "plain name.jpg"},
        {QString::fromUtf8("看图 é😀.jpg"), "看图 é😀.jpg"},
        {"inner\"quote.jpg", "inner\"quote.jpg"},
        {"line\nbreak.jpg", "\"line\\nbreak.jpg\""},
        {"tab\there.jpg", "\"tab\\there.jpg\""},
        {"cr\r.jpg", "\"cr\\r.jpg\""},
        {"back\\slash.jpg", "\"back\\\\slash.jpg\""},
        {"\"edge.jpg", "\"\\\"edge.jpg\""},
        {"esc\x1b[31mred.jpg", "\"esc\\x1B[31mred.jpg\""},
        {"\x01" "abc.jpg", "\"\\x01abc.jpg\""},
        {"del\x7f.jpg", "\"del\\x7F.jpg\""},
        {QString::fromUtf8("c1\xc2\x85.jpg"), "\"c1\\xC2\\x85.jpg\""},
        {QString::fromUtf8("sep\xe2\x80\xa8.jpg"), "\"sep\\xE2\\x80\\xA8.jpg\""},
        {QString::fromUtf8("mixed\n看\\.jpg"), "\"mixed\\n看\\\\.jpg\""},
    };
    TempRoot root;
    QStringList names;
    for (const Case& c : cases) {
        root.writeFile("pics/" + c.name, "x");
        names << c.name;
    }
    QProcess p;
    p.setProcessEnvironment(ViewerEnvironment());
    p.start(StagedProgram("glimmora-tool"), {"folder", root.path() + "/pics/plain name.jpg"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    // Split without dropping empty parts, unlike ListFolder, so the closing line break appears as
    // an empty last element and a stray one would change the count.
    QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.takeLast().isEmpty()) << "the output ends with a line break";
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)) + 1) << "one line a name after the position";
    // Only the total, "/14", is checked, since the number before it depends on the sort order.
    EXPECT_TRUE(lines.takeFirst().endsWith("/" + QByteArray::number(qsizetype(std::size(cases)))));
    for (const Case& c : cases) EXPECT_TRUE(lines.contains(c.printed)) << c.printed.constData();
    QStringList readBack;
    for (const QByteArray& line : lines) readBack << Unquote(QString::fromUtf8(line));
    // The tool prints in its own order, so both lists are sorted alike to compare just the set of
    // names.
    readBack.sort();
    names.sort();
    EXPECT_EQ(readBack, names);
}
