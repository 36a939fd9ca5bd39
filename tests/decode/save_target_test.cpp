// Replacing files through a working file: what the folder holds during and after a save, what
// the replaced file keeps, and that every failure leaves the old file whole and nothing behind.
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "decode/save_target.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Plain text is enough, as the bytes come from the tests' own writers and not from an encoder. The
// lengths differ, so a file that was only partly overwritten matches neither.
const QByteArray kOld("the old picture");
const QByteArray kNew("the new picture, longer than the old one");

class SaveTargetTest : public ::testing::Test {
protected:
    QString Folder(const QString& name) {
        const QString path = root.path() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }
    // Every name in `folder` but the given ones.
    static QStringList Others(const QString& folder, const QStringList& expected) {
        // Hidden and System also bring in dot files and links that lead nowhere, so a leftover of
        // that kind, or one half of a link loop, is listed too.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // An expected name that is absent goes unnoticed here, so the tests check separately that
        // the target is there and holds the right bytes.
        for (const QString& name : expected) names.removeAll(name);
        return names;
    }
    static mode_t Mode(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Drops the file type and keeps the permission bits together with setuid, setgid and
        // sticky.
        return st.st_mode & 07777;
    }

    TempRoot root;
};

// A writer that records where it wrote and what the folder looked like meanwhile.
struct Writer {
    QString working;
    bool targetExistedDuringWrite = false;
    // Must be set before the save; the call operator checks whether this path exists while the new
    // file is being written.
    QString target;
    QByteArray bytes = kNew;
    bool succeed = true;
    bool operator()(const QString& path) {
        working = path;
        targetExistedDuringWrite = QFileInfo::exists(target);
        EXPECT_TRUE(QFileInfo(path).isFile()) << "the working file is made before the encoder runs";
        // The working file is an empty placeholder at this point: its name is taken, but none of
        // the old picture's bytes are in it.
        EXPECT_EQ(QFileInfo(path).size(), 0);
        // The bytes are written even when succeed is false, so a failing save has a filled working
        // file to remove.
        fixture::WriteFile(path, bytes);
        return succeed;
    }
};

TEST_F(SaveTargetTest, NewTargetIsWrittenThroughATemporaryNameThatIsGoneAfterwards) {
    const QString folder = Folder("new");
    const QString target = folder + "/b.png";
    Writer writer{.target = target};
    // std::ref lets the call fill in this very object. A copy would keep the recorded paths to
    // itself, and the checks below would see empty fields.
    ASSERT_TRUE(decode::SaveThroughTarget(target, std::ref(writer)));
    EXPECT_FALSE(writer.targetExistedDuringWrite) << "no half-written file under the target name";
    // The same folder means the same file system, where a rename can put the finished file in
    // place in one step.
    EXPECT_EQ(QFileInfo(writer.working).path(), folder);
    // The working name keeps the extension of the target, which matters because
    // CreateEncoderForPath picks the type by the path it is given.
    EXPECT_TRUE(QRegularExpression("^tmp[0-9]+\\.png$").match(QFileInfo(writer.working).fileName()).hasMatch())
        << writer.working.toStdString();
    EXPECT_EQ(fixture::ReadFile(target), kNew);
    EXPECT_EQ(Others(folder, {"b.png"}), QStringList());
    // A new file gets the permissions any new file gets here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can be read only by setting it, hence the two calls above. With a mask of 022 the
    // result is 0666 & ~022 = 0644.
    EXPECT_EQ(Mode(target), 0666 & ~mask);
}

TEST_F(SaveTargetTest, ExistingTargetIsReplacedAndKeepsItsPermissionBitsAndOwner) {
    const QString folder = Folder("existing");
    // 0444 shows that a read-only file can be replaced: a rename needs write permission on the
    // folder, not on the file.
    for (const mode_t mode : {mode_t(0640), mode_t(0444), mode_t(0604)}) {
        SCOPED_TRACE(mode);
        const QString target = folder + "/a.jpg";
        // The file of the round before may be read-only, and an ordinary user could not write kOld
        // into it. Removing it needs rights on the folder alone.
        QFile::remove(target);
        ASSERT_TRUE(fixture::WriteFile(target, kOld));
        // The superuser saving someone else's picture leaves it theirs.
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
        Writer writer{.target = target};
        ASSERT_TRUE(decode::SaveThroughTarget(target, std::ref(writer)));
        EXPECT_TRUE(writer.targetExistedDuringWrite) << "the old file stays until the new one is whole";
        EXPECT_EQ(fixture::ReadFile(target), kNew);
        // A different file now stands under the name, so the old mode is there only if the save
        // carried it over.
        EXPECT_EQ(Mode(target), mode);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, asRoot ? uid_t(65534) : ::geteuid());
        EXPECT_EQ(Others(folder, {"a.jpg"}), QStringList());
    }
}

TEST_F(SaveTargetTest, SymbolicLinksAreSavedThroughAndStayLinks) {
    const QString real = Folder("real");
    const QString links = Folder("links");
    ASSERT_TRUE(fixture::WriteFile(real + "/pic.png", kOld));
    // An absolute link, a relative one into another folder, and a link to that link.
    ASSERT_TRUE(QFile::link(real + "/pic.png", links + "/absolute.png"));
    // A relative link is resolved from the folder the link is in, not from the working directory
    // of the test.
    ASSERT_EQ(::symlink("../real/pic.png", QFile::encodeName(links + "/relative.png").constData()), 0);
    ASSERT_EQ(::symlink("relative.png", QFile::encodeName(links + "/chain.png").constData()), 0);
    for (const char* name : {"absolute.png", "relative.png", "chain.png"}) {
        SCOPED_TRACE(name);
        // Puts the old bytes back, so that kNew from the link before cannot pass for the result of
        // this one.
        ASSERT_TRUE(fixture::WriteFile(real + "/pic.png", kOld));
        const QString link = links + u'/' + QLatin1String(name);
        Writer writer{.target = link};
        ASSERT_TRUE(decode::SaveThroughTarget(link, std::ref(writer)));
        EXPECT_EQ(QFileInfo(writer.working).path(), real) << "written beside the file the link points to";
        // Renaming the working file onto the link's own name would have replaced the link with a
        // plain file and left the picture in the other folder old.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(fixture::ReadFile(real + "/pic.png"), kNew);
        EXPECT_EQ(Others(real, {"pic.png"}), QStringList());
        EXPECT_EQ(Others(links, {"absolute.png", "relative.png", "chain.png"}), QStringList());
    }
}

TEST_F(SaveTargetTest, FailuresLeaveTheOriginalWholeAndNoWorkingFile) {
    struct Case {
        const char* name;
        // Prepares the folder; returns the target path to save to.
        std::function<QString(const QString& folder)> prepare;
        // Left empty where the prepared folder makes the save fail by itself; the writer would
        // then report success if it were called.
        std::function<void(Writer&)> sabotage;
    };
    const std::vector<Case> cases = {
        {"the encoder fails",
         [](const QString& f) {
             fixture::WriteFile(f + "/a.jpg", kOld);
             return f + "/a.jpg";
         },
         [](Writer& w) { w.succeed = false; }},
        {"the target is a folder",
         [](const QString& f) {
             QDir().mkpath(f + "/a.jpg");
             return f + "/a.jpg";
         },
         {}},
        {"a link loop",
         [](const QString& f) {
             ::symlink("loop2.jpg", QFile::encodeName(f + "/loop1.jpg").constData());
             ::symlink("loop1.jpg", QFile::encodeName(f + "/loop2.jpg").constData());
             return f + "/loop1.jpg";
         },
         {}},
        {"the folder is missing", [](const QString& f) { return f + "/missing/a.jpg"; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Folder(QString::fromLatin1(c.name).replace(u' ', u'_'));
        const QString target = c.prepare(folder);
        // Taken after prepare, with nothing excluded, so the folder or links made on purpose are
        // not counted as leftovers. In the last case it is empty, so creating the missing folder
        // would show up as well.
        const QStringList prepared = Others(folder, {});
        Writer writer{.target = target};
        if (c.sabotage) c.sabotage(writer);
        EXPECT_FALSE(decode::SaveThroughTarget(target, std::ref(writer)));
        EXPECT_EQ(Others(folder, prepared), QStringList()) << "nothing new in the folder";
        // Applies to the first case. In the second a.jpg is a folder, and the other two have no
        // a.jpg directly in the case folder.
        if (QFileInfo(folder + "/a.jpg").isFile()) EXPECT_EQ(fixture::ReadFile(folder + "/a.jpg"), kOld);
    }
}

TEST_F(SaveTargetTest, ARenameThatFailsLeavesTheTargetAsItWasAndRemovesTheWorkingFile) {
    // The target becomes a folder with content while the picture is written: the rename over it
    // fails, and the save must say so and clean up after itself.
    const QString folder = Folder("rename");
    const QString target = folder + "/a.jpg";
    ASSERT_TRUE(fixture::WriteFile(target, kOld));
    // Reports success after swapping the target for a folder, so the failure comes from the step
    // after the encoder. A plain file cannot be renamed onto a folder.
    auto write = [&](const QString& working) {
        fixture::WriteFile(working, kNew);
        QFile::remove(target);
        QDir().mkpath(target);
        fixture::WriteFile(target + "/inside", kOld);
        return true;
    };
    EXPECT_FALSE(decode::SaveThroughTarget(target, write));
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(fixture::ReadFile(target + "/inside"), kOld);
    EXPECT_EQ(Others(folder, {"a.jpg"}), QStringList());
}

TEST_F(SaveTargetTest, AReadOnlyFolderRefusesTheSaveAndKeepsTheOriginal) {
    const QString folder = Folder("readonly");
    const QString target = folder + "/a.jpg";
    ASSERT_TRUE(fixture::WriteFile(target, kOld));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // The root user writes into any folder: the save runs as an ordinary user then.
    const bool asRoot = ::geteuid() == 0;
    // The child may no longer be root, so it needs the right to pass through the parent folder.
    // Otherwise the save would fail for a reason other than the read-only folder.
    if (asRoot) ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    // Root rights given up cannot be taken back, so a child process gives them up and the
    // remaining tests keep theirs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. The
        // child ends with _exit, which skips the destructors and exit handlers that belong to the
        // parent.
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        bool wrote = false;
        // The assignment also returns true, so the flag tells a save refused at the start from one
        // that got as far as the writer.
        const bool saved = decode::SaveThroughTarget(target, [&](const QString&) { return wrote = true; });
        ::_exit(saved ? 1 : (wrote ? 2 : 0));
    }
    int status = 0;
    // The folder becomes writable again only after the child has ended; any sooner and its save
    // could succeed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved anyway, 2: a working file was made, 3: could not drop root";
    EXPECT_EQ(fixture::ReadFile(target), kOld);
    EXPECT_EQ(Others(folder, {"a.jpg"}), QStringList());
}

TEST_F(SaveTargetTest, WithoutReplacingATakenNameIsNeverWrittenOver) {
    const QString folder = Folder("keep");
    const QString taken = folder + "/taken.png";
    ASSERT_TRUE(fixture::WriteFile(taken, kOld));
    bool wrote = false;
    EXPECT_FALSE(decode::SaveThroughTarget(taken, [&](const QString&) { return wrote = true; }, false, {}, false));
    EXPECT_FALSE(wrote) << "refused before anything is written";
    EXPECT_EQ(fixture::ReadFile(taken), kOld);

    // Another program takes the name while the picture is written: its file stays.
    const QString racing = folder + "/racing.png";
    // The name is free when the save starts and taken before it ends, so a check at the start is
    // not enough: the last step must itself refuse an existing name.
    auto write = [&](const QString& working) {
        fixture::WriteFile(working, kNew);
        return fixture::WriteFile(racing, kOld);
    };
    EXPECT_FALSE(decode::SaveThroughTarget(racing, write, false, {}, false));
    EXPECT_EQ(fixture::ReadFile(racing), kOld);

    const QString fresh = folder + "/fresh.png";
    Writer writer{.target = fresh};
    EXPECT_TRUE(decode::SaveThroughTarget(fresh, std::ref(writer), false, {}, false));
    EXPECT_EQ(fixture::ReadFile(fresh), kNew);
    // The race got as far as a filled working file, so this also shows that it was removed after
    // the refusal.
    EXPECT_EQ(Others(folder, {"taken.png", "racing.png", "fresh.png"}), QStringList());
}

TEST(SameFile, PathsLinksAndHardLinks) {
    TempRoot root;
    const QString a = root.path() + "/a.png";
    ASSERT_TRUE(fixture::WriteFile(a, kOld));
    // Same bytes under another name: equal content does not make two paths one file.
    ASSERT_TRUE(fixture::WriteFile(root.path() + "/A.png", kOld));
    ASSERT_TRUE(QFile::link(a, root.path() + "/link.png"));
    // A hard link is a second name of equal standing, so resolving links leaves two different
    // paths. Only the identity of the file itself shows that they are one.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(root.path() + "/hard.png").constData()), 0);
    // No folder called sub is made here, so the path has to be tidied as text; the file system
    // would not get past the missing part.
    EXPECT_TRUE(decode::IsSameFile(a, root.path() + "/./sub/../a.png"));
    EXPECT_TRUE(decode::IsSameFile(a, root.path() + "/link.png"));
    EXPECT_TRUE(decode::IsSameFile(a, root.path() + "/hard.png"));
    EXPECT_FALSE(decode::IsSameFile(a, root.path() + "/A.png")) << "names differing in case are two files here";
    EXPECT_FALSE(decode::IsSameFile(a, root.path() + "/missing.png"));
    EXPECT_FALSE(decode::IsSameFile(a, QString()));
}

}  // namespace
