#include <gtest/gtest.h>

#include <QFileInfo>
#include <sys/stat.h>

#include "platform/system/folders.h"
#include "support/temp_root.h"

TEST(Folders, OverrideMovesDataRuntimeAndCacheBelowOneRoot) {
    TempRoot root;
    EXPECT_EQ(platform::DataFolder(), root.path() + "/data/Glimmora/");
    EXPECT_EQ(platform::CacheFolder(), root.path() + "/cache/");
    const QString run = platform::RuntimeFolder();
    EXPECT_EQ(run, root.path() + "/run/");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(run).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, WithoutOverrideFollowsXdgVariables) {
    qunsetenv("GLIMMORA_ROOT");
    qputenv("XDG_DATA_HOME", "/somewhere/data");
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(platform::DataFolder(), "/somewhere/data/Glimmora/");
    EXPECT_EQ(platform::CacheFolder(), "/somewhere/cache/");
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(platform::DataFolder(), "/home/someone/.local/share/Glimmora/");
}

TEST(Folders, ProgramFolderIsTheFolderOfTheRunningBinary) {
    const QString folder = platform::ProgramFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
