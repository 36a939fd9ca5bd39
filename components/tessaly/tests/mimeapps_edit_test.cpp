// Editing the user's defaults: every line the change does not own stays as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <thread>
#include <vector>

#include "defaults_edit.h"
#include "desktop_entry.h"
#include "mimeapps_list.h"
#include "support/temp_root.h"

using tessaly::DefaultsEdit;
using tessaly::MimeappsList;
using tessaly::Places;

namespace {

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison can
// tell a missing file from an empty one.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates the parent folders first, since opening a file for writing does not. A failed ASSERT
// here leaves only this helper; the calling test runs on.
void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

class DefaultsEditTest : public ::testing::Test {
protected:
    Places places() const {
        return {m_root.path() + "/config/mimeapps.list", m_root.path() + "/data/taken_over.list",
                m_root.path() + "/run/tessaly.lock"};
    }
    // One whole change, as each export makes it.
    bool Change(const std::function<void(DefaultsEdit&)>& edit) const {
        // A new DefaultsEdit for each change, so whatever a later change knows of an earlier one
        // has to come from the files under the root. When Open() fails, the edit is not run and
        // nothing is committed.
        DefaultsEdit change(places());
        if (!change.Open()) return false;
        edit(change);
        return change.Commit();
    }
    // GoogleTest builds a new fixture for each test, so no test sees another's files.
    TempRoot m_root;
};

// Mixes what an edit could easily flatten: CRLF and LF endings, spaces around "=", a value that
// holds "=" itself, and image/png under two groups, so that a change to one group can be seen to
// spare the other.
const QByteArray kUserFile =
    "# my own notes\r\n"
    "[Default Applications]\r\n"
    "image/png=other.desktop;\r\n"
    "text/plain = editor.desktop\r\n"
    "\r\n"
    "[Added Associations]\n"
    "image/png=other.desktop;paint.desktop;\n"
    "\n"
    "[X-Other Tool]\n"
    "key=value with = sign\n";

}  // namespace

TEST(MimeappsList, UntouchedFileComesOutByteForByte) {
    // Besides the sample: an empty file, a last line without a newline, and blank lines at both
    // ends, which must be neither added nor dropped.
    const QByteArray files[] = {kUserFile, "", "[A]\nk=v", "\n\n# c\n[A]\nk=v\n\n"};
    for (const QByteArray& file : files) {
        const MimeappsList list(file);
        EXPECT_FALSE(list.Changed());
        EXPECT_EQ(list.Content(), file);
    }
}

TEST(MimeappsList, EditsOnlyTheKeyItWasAskedFor) {
    MimeappsList list(kUserFile);
    // A new key goes after the group's last entry and before the blank line that closes the group,
    // so image/jpeg lands below text/plain.
    list.Set("Default Applications", "image/jpeg", "glimmora.desktop;");
    // A replaced line is written anew and ends in LF, though the old one ended in CRLF; its
    // neighbours keep their CRLF.
    list.Set("Default Applications", "image/png", "glimmora.desktop;other.desktop;");
    list.Remove("Added Associations", "image/png");
    // A group that does not exist yet is added at the end, set off by a blank line.
    list.Set("New Group", "a", "b");
    EXPECT_EQ(list.Content(),
              "# my own notes\r\n"
              "[Default Applications]\r\n"
              "image/png=glimmora.desktop;other.desktop;\n"
              "text/plain = editor.desktop\r\n"
              "image/jpeg=glimmora.desktop;\n"
              "\r\n"
              "[Added Associations]\n"
              "\n"
              "[X-Other Tool]\n"
              "key=value with = sign\n"
              "\n"
              "[New Group]\n"
              "a=b\n");
    // Value() drops the spaces around "=", while Content() above still has them.
    EXPECT_EQ(list.Value("Default Applications", "text/plain"), "editor.desktop");
    EXPECT_FALSE(list.Value("Added Associations", "image/png").has_value());
    // Only the first "=" separates key from value.
    EXPECT_EQ(list.Value("X-Other Tool", "key"), "value with = sign");
}

TEST(MimeappsList, LinesNoReaderCouldParseAreKeptAsComments) {
    const struct {
        const char* what;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"text without =", "[Default Applications]\nimage/png=a.desktop\ngarbage here\n",
         "[Default Applications]\nimage/png=a.desktop\n# garbage here\n"},
        {"a key before any group", "image/png=a.desktop\n[Default Applications]\n",
         "# image/png=a.desktop\n[Default Applications]\n"},
        {"an empty key", "[A]\n=value\n", "[A]\n# =value\n"},
        {"an unclosed header", "[A\nk=v\n", "# [A\n# k=v\n"},
    };
    // Parsing alone makes these lists count as changed; no Set or Remove is called. In the last
    // case k=v becomes a comment too, because the broken header opened no group for it.
    for (const auto& c : cases) {
        const MimeappsList list(c.in);
        EXPECT_TRUE(list.Changed()) << c.what;
        EXPECT_EQ(list.Content(), c.out) << c.what;
    }
}

TEST_F(DefaultsEditTest, TakingOverAndGivingBackRestoresTheUsersFile) {
    Write(places().mimeapps, kUserFile);
    // One type with a default and one without: image/png keeps other.desktop behind the viewer,
    // image/jpeg gets the viewer alone.
    ASSERT_TRUE(Change([](DefaultsEdit& e) {
        e.TakeOver("image/png");
        e.TakeOver("image/jpeg");
    }));
    const QByteArray taken = Read(places().mimeapps);
    EXPECT_TRUE(taken.contains("image/png=glimmora.desktop;other.desktop;\n")) << taken.constData();
    EXPECT_TRUE(taken.contains("image/jpeg=glimmora.desktop;\n")) << taken.constData();
    EXPECT_TRUE(taken.contains("[X-Other Tool]\nkey=value with = sign\n")) << taken.constData();
    EXPECT_TRUE(taken.contains("text/plain = editor.desktop\r\n")) << taken.constData();

    // Taking over again must not note the viewer itself as what came before.
    ASSERT_TRUE(Change([](DefaultsEdit& e) { e.TakeOver("image/png"); }));
    // Three take-overs of two types so far, so two are owned: repeating image/png adds no second
    // record.
    ASSERT_TRUE(Change([](DefaultsEdit& e) {
        EXPECT_EQ(e.TypesOwned().size(), 2);
        for (const QByteArray& type : e.TypesOwned()) e.GiveBack(type);
    }));
    // Compared line by line, not with the whole of kUserFile: the image/png line was rewritten and
    // now ends in LF instead of CRLF.
    const QByteArray back = Read(places().mimeapps);
    EXPECT_TRUE(back.contains("image/png=other.desktop;\n")) << back.constData();
    EXPECT_TRUE(back.contains("[Added Associations]\nimage/png=other.desktop;paint.desktop;\n")) << back.constData();
    EXPECT_FALSE(back.contains("glimmora")) << back.constData();
    EXPECT_FALSE(back.contains("image/jpeg")) << "a type without a default of its own has none again";
}

TEST_F(DefaultsEditTest, AProgramTheUserChoseAfterwardsIsLeftAlone) {
    // No mimeapps.list exists yet, so this also shows that a missing file, unlike an unreadable
    // one, does not stop a change.
    ASSERT_TRUE(Change([](DefaultsEdit& e) { e.TakeOver("image/gif"); }));
    // Edits the file without DefaultsEdit, as another program would, so the record of the
    // take-over still names image/gif when GiveBack runs.
    MimeappsList now(Read(places().mimeapps));
    now.Set("Default Applications", "image/gif", "chosen-later.desktop;");
    Write(places().mimeapps, now.Content());
    ASSERT_TRUE(Change([](DefaultsEdit& e) { e.GiveBack("image/gif"); }));
    EXPECT_EQ(MimeappsList(Read(places().mimeapps)).Value("Default Applications", "image/gif"), "chosen-later.desktop;");
}

TEST_F(DefaultsEditTest, AFileThatCannotBeReadIsNeverWritten) {
    const QString folder = m_root.path() + "/config/mimeapps.list.d";
    QDir().mkpath(folder);
    // A folder cannot be opened as a file even by root, so this half runs before the skip below.
    Places asFolder = places();
    asFolder.mimeapps = folder;
    DefaultsEdit onFolder(asFolder);
    EXPECT_FALSE(onFolder.Open()) << "a folder in place of the file";
    EXPECT_FALSE(onFolder.Commit());

    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
    Write(places().mimeapps, kUserFile);
    // Write-only: a write that went ahead despite the failed read could succeed, and the last
    // check would show the lost content.
    ASSERT_EQ(::chmod(QFile::encodeName(places().mimeapps).constData(), 0200), 0);
    DefaultsEdit edit(places());
    EXPECT_FALSE(edit.Open());
    EXPECT_FALSE(edit.Commit());
    ::chmod(QFile::encodeName(places().mimeapps).constData(), 0600);
    EXPECT_EQ(Read(places().mimeapps), kUserFile);
}

TEST_F(DefaultsEditTest, ALinkedFileStaysALinkAndItsTargetChanges) {
    const QString target = m_root.path() + "/dotfiles/mimeapps.list";
    Write(target, kUserFile);
    QDir().mkpath(m_root.path() + "/config");
    // A relative target is resolved from the link's own folder, here config.
    ASSERT_TRUE(QFile::link("../dotfiles/mimeapps.list", places().mimeapps));
    ASSERT_TRUE(Change([](DefaultsEdit& e) { e.TakeOver("image/jpeg"); }));
    // Renaming a new file over the link's path would leave a plain file here and the target
    // unchanged.
    EXPECT_TRUE(QFileInfo(places().mimeapps).isSymLink());
    EXPECT_TRUE(Read(target).contains("image/jpeg=glimmora.desktop;")) << Read(target).constData();
    EXPECT_TRUE(Read(target).startsWith("# my own notes\r\n"));
}

TEST_F(DefaultsEditTest, WritersRacingEachOtherLoseNothing) {
    Write(places().mimeapps, kUserFile);
    const QList<QByteArray> types = {"image/a", "image/b", "image/c", "image/d", "image/e", "image/f"};
    std::vector<std::thread> writers;
    // Each thread has its own type, so a change that overwrote another's from a stale read would
    // show as a missing type. The type is captured by value.
    for (const QByteArray& type : types)
        writers.emplace_back([&, type] {
            for (int round = 0; round < 5; ++round)
                Change([&](DefaultsEdit& e) {
                    // Ends taken whatever the state before, so after every round the type should
                    // belong to the viewer.
                    e.TakeOver(type);
                    e.GiveBack(type);
                    e.TakeOver(type);
                });
        });
    for (std::thread& t : writers) t.join();
    const MimeappsList result(Read(places().mimeapps));
    // The viewer stands alone and once: these types had no earlier default, and repeated rounds
    // must not pile up entries.
    for (const QByteArray& type : types)
        EXPECT_EQ(result.Value("Default Applications", type), "glimmora.desktop;") << type.constData();
    EXPECT_EQ(result.Value("X-Other Tool", "key"), "value with = sign");
}

TEST(DesktopEntry, ExecLineKeepsEveryCharacterOfThePath) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/glimmora/glimmora", "/opt/glimmora/glimmora %F"},
        {"/opt/100%/glimmora", "/opt/100%%/glimmora %F"},
        {"/home/a b/100%/glimmora", "\"/home/a b/100%%/glimmora\" %F"},
        {"/x/$HOME`id`\"q\"/glimmora", "\"/x/\\\\$HOME\\\\`id\\\\`\\\\\"q\\\\\"/glimmora\" %F"},
        {"/x/back\\slash/glimmora", "\"/x/back\\\\\\\\slash/glimmora\" %F"},
    };
    for (const auto& c : cases) EXPECT_EQ(tessaly::ExecLine(QString::fromUtf8(c.path)), c.exec) << c.path;
}
