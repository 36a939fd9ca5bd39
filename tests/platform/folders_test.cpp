/*
 * Checks where data, cache and runtime files go, and that a runtime folder others could tamper
 * with is not used. The tests arrange environment variables, permissions, links and owners, ask
 * for the folder, and then examine both the answer and what was left on disk. The runtime folder
 * is sought in steps: below the test root or in the session's folder, then in the cache folder,
 * then in the temporary folder. Environment and message handler belong to the whole process, so
 * small scope objects put them back, and these tests must not run on parallel threads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/folders.h"
#include "support/temp_root.h"

namespace {

// Restores environment variables a test changes.
class SavedEnvironment {
public:
    // Keeps the name pointers without copying the text, so pass string literals or something that
    // lives as long. An unset variable is stored as nullopt, which keeps it apart from one set to
    // an empty value.
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names)
            m_saved.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    ~SavedEnvironment() {
        // A variable that was unset is removed again, as an empty one could be read differently by
        // the code under test.
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// Warnings the folder code logs while one of these lives.
class CapturedWarnings {
public:
    // The handler is installed while m_previous is being initialised, and then the lines of an
    // earlier capture are dropped. A second object made while one is alive would therefore clear
    // the first one's lines.
    CapturedWarnings() : m_previous(qInstallMessageHandler(&Capture)) { Lines().clear(); }
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    // Static because Qt's message handler is a plain function pointer and cannot carry an object
    // along.
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }
    static bool Mention(const QString& text) {
        for (const QString& line : Lines())
            if (line.contains(text)) return true;
        return false;
    }

private:
    // Records messages of all types and passes none on, so nothing appears in the test output
    // while a capture is alive.
    static void Capture(QtMsgType, const QMessageLogContext&, const QString& message) { Lines() << message; }
    QtMessageHandler m_previous;
};

// What lstat says about a path. A path that cannot be examined gives ok = false and zeros, so two
// looks at a missing path compare equal.
struct Mode {
    bool ok = false;
    uid_t uid = 0;
    mode_t bits = 0;
    bool isDir = false;
};

// Describes the entry itself, not what a link points to. Trailing slashes are removed first
// because lstat on "link/" would follow the link and report the folder behind it; the root "/" is
// kept.
Mode Lstat(const QString& path) {
    struct stat st {};
    QString p = path;
    while (p.size() > 1 && p.endsWith('/')) p.chop(1);
    if (::lstat(QFile::encodeName(p).constData(), &st) != 0) return {};
    // The mask 07777 keeps the set-id and sticky bits along with the permissions, so 01777 stays
    // distinct from 0777.
    return {true, st.st_uid, mode_t(st.st_mode & 07777), S_ISDIR(st.st_mode)};
}

// Sets the bits exactly, whereas the mode of a newly made folder is reduced by the umask. A failed
// ASSERT in a helper leaves only the helper; the test carries on with the failure recorded.
void Chmod(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

void Symlink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// What a runtime folder passed the checks must be.
void ExpectPrivateOwnFolder(const QString& folder) {
    // The folder names end in a slash, which Lstat strips, so a link would show up here as not
    // being a folder.
    const Mode m = Lstat(folder);
    ASSERT_TRUE(m.ok) << folder.toStdString();
    EXPECT_TRUE(m.isDir) << folder.toStdString();
    EXPECT_EQ(m.uid, ::getuid());
    // 077 covers the group's and others' bits: 0700 & 077 is 0, while 0755 & 077 is 055 and fails.
    EXPECT_EQ(m.bits & 077, 0u) << folder.toStdString();
}

}  // namespace

TEST(Folders, OverrideMovesDataRuntimeAndCacheBelowOneRoot) {
    TempRoot root;
    EXPECT_EQ(platform::DataFolder(), root.path() + "/data/Glimmora/");
    EXPECT_EQ(platform::CacheFolder(), root.path() + "/cache/");
    const QString run = platform::RuntimeFolder();
    EXPECT_EQ(run, root.path() + "/run/");
    struct stat st {};
    // RuntimeFolder has to create the folder, not just name it, so it is examined on disk; for
    // data and cache only the names are compared.
    ASSERT_EQ(::stat(QFile::encodeName(run).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, WithoutOverrideFollowsXdgVariables) {
    SavedEnvironment saved{"GLIMMORA_ROOT", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"};
    qunsetenv("GLIMMORA_ROOT");
    qputenv("XDG_DATA_HOME", "/somewhere/data");
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(platform::DataFolder(), "/somewhere/data/Glimmora/");
    EXPECT_EQ(platform::CacheFolder(), "/somewhere/cache/");
    // A relative XDG path does not count, so the data folder falls back to .local/share below
    // HOME, which is why HOME is set as well.
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(platform::DataFolder(), "/home/someone/.local/share/Glimmora/");
}

// The runtime folder we make ourselves (run/ below the test root) found in a state someone
// else may have left: used when it is private or can be closed up with nothing let in,
// otherwise refused for the checked fallback in the cache folder.
TEST(Folders, ARuntimeFolderThatIsNotPrivateIsClosedUpOrRefused) {
    enum Outcome { Used, Refused };
    struct Case {
        const char* name;
        // Called before run or elsewhere exists, so each case builds the exact state it needs.
        std::function<void(const QString& run, const QString& elsewhere)> make;
        Outcome outcome;
        bool needsRoot;
    };
    // The plain folders differ in whether group or others may write. 0755 & 022 is 0, so nobody
    // else could have put anything inside and removing the extra bits is enough. 0770 & 022 is
    // 020, so entries may already have been planted, and tightening the bits afterwards would not
    // remove them. The sticky bit of 01777 only limits deleting, not adding.
    const Case cases[] = {
        {"0700", [](const QString& run, const QString&) { QDir().mkpath(run); Chmod(run, 0700); }, Used, false},
        {"0755: readable only", [](const QString& run, const QString&) { QDir().mkpath(run); Chmod(run, 0755); }, Used, false},
        {"0711: enterable only", [](const QString& run, const QString&) { QDir().mkpath(run); Chmod(run, 0711); }, Used, false},
        {"0777: anyone can add entries", [](const QString& run, const QString&) { QDir().mkpath(run); Chmod(run, 0777); }, Refused, false},
        {"0770: the group can add entries", [](const QString& run, const QString&) { QDir().mkpath(run); Chmod(run, 0770); }, Refused, false},
        {"1777: sticky like /tmp", [](const QString& run, const QString&) { QDir().mkpath(run); Chmod(run, 01777); }, Refused, false},
        {"a symlink to a private folder", [](const QString& run, const QString& elsewhere) {
             QDir().mkpath(elsewhere);
             Chmod(elsewhere, 0700);
             Symlink(elsewhere, run);
         }, Refused, false},
        {"a dangling symlink", [](const QString& run, const QString& elsewhere) { Symlink(elsewhere, run); }, Refused, false},
        {"a file", [](const QString& run, const QString&) {
             QFile f(run);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }, Refused, false},
        {"another user's 0700 folder", [](const QString& run, const QString&) {
             QDir().mkpath(run);
             Chmod(run, 0700);
             // This case runs as root, so 65534 stands for an owner different from the caller. The
             // bits are private, which leaves ownership as the sole reason to refuse.
             ASSERT_EQ(::chown(QFile::encodeName(run).constData(), 65534, 65534), 0);
         }, Refused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::getuid() != 0) continue;  // only root can give a folder away
        TempRoot root;
        CapturedWarnings warnings;
        const QString run = root.path() + "/run";
        const QString elsewhere = root.path() + "/elsewhere";
        c.make(run, elsewhere);
        // Taken before the call, because the call may tighten the folder's bits.
        const Mode before = Lstat(run);
        const QString folder = platform::RuntimeFolder();
        // Holds for both outcomes: whichever folder is chosen, it must be a real one, owned by the
        // caller and closed to the rest.
        ExpectPrivateOwnFolder(folder);
        if (c.outcome == Used) {
            EXPECT_EQ(folder, run + "/");
            // Used does not mean untouched: the 0755 and 0711 folders must have become 0700.
            EXPECT_EQ(Lstat(run).bits, 0700u);
        } else {
            EXPECT_TRUE(folder.startsWith(root.path() + "/cache/glimmora-runtime-")) << folder.toStdString();
            EXPECT_EQ(platform::RuntimeFolder(), folder) << "every call finds the same fallback";
            EXPECT_TRUE(CapturedWarnings::Mention(run)) << "the refusal is logged";
            const Mode after = Lstat(run);
            EXPECT_EQ(after.bits, before.bits) << "a refused folder is left as it was";
            EXPECT_EQ(after.uid, before.uid);
            // isEmpty is also true for a folder that does not exist, so the line can serve the
            // cases that never made one.
            EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing is made through a refused link";
        }
    }
}

// Without a test root: the session's runtime folder is used only when it passes as it is;
// it belongs to the system, so it is never changed, and the fallback lives in the cache folder.
TEST(Folders, ASessionRuntimeFolderThatFailsTheCheckIsLeftAloneForTheCacheFallback) {
    struct Case {
        const char* name;
        std::function<QByteArray(const QString& base)> make;  // returns XDG_RUNTIME_DIR
        bool used;
    };
    // A session folder with 0755 is refused, although run/ with the same bits was closed up and
    // used in the test before. The trailing slash case makes sure that the result ends in one
    // slash, not two.
    const Case cases[] = {
        {"private", [](const QString& b) { QDir().mkpath(b + "/xdg"); Chmod(b + "/xdg", 0700); return QFile::encodeName(b + "/xdg"); }, true},
        {"private, trailing slash", [](const QString& b) { QDir().mkpath(b + "/xdg"); Chmod(b + "/xdg", 0700); return QFile::encodeName(b + "/xdg/"); }, true},
        {"0777", [](const QString& b) { QDir().mkpath(b + "/xdg"); Chmod(b + "/xdg", 0777); return QFile::encodeName(b + "/xdg"); }, false},
        {"0755", [](const QString& b) { QDir().mkpath(b + "/xdg"); Chmod(b + "/xdg", 0755); return QFile::encodeName(b + "/xdg"); }, false},
        {"a symlink to a private folder", [](const QString& b) {
             QDir().mkpath(b + "/real");
             Chmod(b + "/real", 0700);
             Symlink(b + "/real", b + "/xdg");
             return QFile::encodeName(b + "/xdg");
         }, false},
        {"missing", [](const QString& b) { return QFile::encodeName(b + "/none"); }, false},
        {"relative", [](const QString&) { return QByteArray("xdg"); }, false},
        {"unset", [](const QString&) { return QByteArray(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedEnvironment saved{"GLIMMORA_ROOT", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"};
        // Made after `saved` and so destroyed before it, which means the variables end up with the
        // values they had before this case.
        TempRoot scratch;
        // A living TempRoot redirects all folders below itself; without removing that override the
        // XDG variables would not be looked at.
        qunsetenv("GLIMMORA_ROOT");
        const QString base = scratch.path();
        // This folder is named but never created here, so its existence at the end would prove
        // that the code had written to the home folder.
        qputenv("HOME", QFile::encodeName(base + "/home"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + "/cache"));
        const QByteArray session = c.make(base);
        // An empty result from make stands for a variable that is not set at all.
        if (session.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", session);
        // In the missing, relative and unset cases there is no xdg folder, so both looks give
        // zeros; a folder created there would change the bits.
        const Mode before = Lstat(base + "/xdg");
        const QString folder = platform::RuntimeFolder();
        ExpectPrivateOwnFolder(folder);
        if (c.used) {
            EXPECT_EQ(folder, base + "/xdg/");
        } else {
            EXPECT_TRUE(folder.startsWith(base + "/cache/glimmora-runtime-")) << folder.toStdString();
            // The sample path has one name below cache and a closing slash. An equal number of
            // slashes means the fallback lies directly in the cache folder, not deeper.
            EXPECT_EQ(folder.count('/'), (base + "/cache/x/").count('/')) << folder.toStdString();
            EXPECT_EQ(Lstat(base + "/xdg").bits, before.bits) << "the session's folder is not changed";
        }
        EXPECT_FALSE(QFileInfo::exists(base + "/home")) << "nothing is made in the home folder";
    }
}

// When the cache fallback cannot be trusted either, the process gets a folder of its own in
// the temporary folder: private for certain, if shared with nobody.
TEST(Folders, AnUntrustworthyCacheFallbackLeavesAPrivateFolderOfThisProcess) {
    struct Case {
        const char* name;
        // Spoils the fallback folder (already made once) or the cache folder holding it.
        std::function<void(const QString& fallback, const QString& cache)> spoil;
        bool needsRoot;
    };
    // The first case leaves the fallback itself private and opens the folder around it, where
    // others could then rename or replace it. The link case points to a private folder of the same
    // user, so being a link is the only thing wrong with it.
    const Case cases[] = {
        {"cache folder writable by others", [](const QString&, const QString& cache) { Chmod(cache, 0777); }, false},
        {"fallback replaced by a symlink", [](const QString& fallback, const QString& cache) {
             ASSERT_TRUE(QDir(fallback).removeRecursively());
             QDir().mkpath(cache + "/elsewhere");
             Chmod(cache + "/elsewhere", 0700);
             Symlink(cache + "/elsewhere", fallback);
         }, false},
        {"fallback open to all", [](const QString& fallback, const QString&) { Chmod(fallback, 0777); }, false},
        {"fallback given to another user", [](const QString& fallback, const QString&) {
             ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::getuid() != 0) continue;
        TempRoot root;
        CapturedWarnings warnings;
        const QString run = root.path() + "/run";
        QDir().mkpath(run);
        // A run/ open to all is refused, as tested above, which pushes the first call on to the
        // cache fallback.
        Chmod(run, 0777);
        const QString fallback = platform::RuntimeFolder();
        ASSERT_TRUE(fallback.startsWith(root.path() + "/cache/glimmora-runtime-")) << fallback.toStdString();
        // Without its final slash the path names the entry itself, which is needed to put a link
        // in its place.
        c.spoil(fallback.chopped(1), root.path() + "/cache");
        // The same process asks again and must get a different answer, so an earlier result may
        // not be reused without checking it anew.
        const QString own = platform::RuntimeFolder();
        EXPECT_FALSE(own.startsWith(root.path())) << own.toStdString();
        EXPECT_TRUE(own.startsWith(QDir::tempPath() + "/glimmora-runtime-")) << own.toStdString();
        ExpectPrivateOwnFolder(own);
        // The last resort has to be stable too: a new folder per call would separate files that
        // belong together.
        EXPECT_EQ(platform::RuntimeFolder(), own);
        EXPECT_TRUE(CapturedWarnings::Mention(fallback.chopped(1))) << "the refusal is logged";
        EXPECT_TRUE(QDir(root.path() + "/cache/elsewhere").isEmpty());
    }
}

// The location depends on where the tests were built, so just the form is checked: an existing
// folder, given with a closing slash.
TEST(Folders, ProgramFolderIsTheFolderOfTheRunningBinary) {
    const QString folder = platform::ProgramFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
