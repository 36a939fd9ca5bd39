// The Trash: a file goes to $XDG_DATA_HOME/Trash with its .trashinfo, and where no Trash can be
// made (a memory-backed system folder) it stays where it was, with a reason to show.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/shell/trash.h"
#include "support/temp_root.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// GIO reads XDG_DATA_HOME once per process: one data folder for all tests.
class TrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = new TempRoot;
        qputenv("XDG_DATA_HOME", Home().toLocal8Bit());
    }
    static void TearDownTestSuite() { delete s_root; }
    static QString Home() { return s_root->path() + "/xdg-data"; }

    static inline TempRoot* s_root = nullptr;
};

}  // namespace

TEST_F(TrashTest, AFileGoesToTheUsersTrashWithItsOriginalPathAndDate) {
    const QString picture = s_root->writeFile("pics/a picture #1.jpg", "pixels");
    QString error;
    ASSERT_TRUE(platform::MoveToTrash(picture, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_EQ(ReadAll(Home() + "/Trash/files/a picture #1.jpg"), QByteArray("pixels"));
    const QString info = QString::fromUtf8(ReadAll(Home() + "/Trash/info/a picture #1.jpg.trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    // The path is written URI-escaped; the date as local ISO time.
    const QRegularExpression pathLine(QStringLiteral("^Path=(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pathLine.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(m.captured(1).toUtf8()), picture);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"))))
        << info.toStdString();
}

TEST_F(TrashTest, WhereNoTrashCanBeMadeTheFileStaysAndTheReasonIsGiven) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/glimmora-test-XXXXXX"));
    if (!shm.isValid()) GTEST_SKIP() << "no /dev/shm here";
    const QString picture = shm.path() + "/b.png";
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("pixels") == 6);
    f.close();

    QString error;
    EXPECT_FALSE(platform::MoveToTrash(picture, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(picture), QByteArray("pixels"));
    // Nothing was moved anywhere else either: not to the user's Trash, not below the working folder.
    EXPECT_FALSE(QFileInfo::exists(Home() + "/Trash/files/b.png"));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/files/b.png"));
}

TEST_F(TrashTest, AFileThatIsGoneIsReportedNotTrashed) {
    QString error;
    EXPECT_FALSE(platform::MoveToTrash(s_root->path() + "/pics/missing.jpg", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Home() + "/Trash/files/missing.jpg"));
}
