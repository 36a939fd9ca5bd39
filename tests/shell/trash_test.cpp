// The Trash: a file goes to $XDG_DATA_HOME/Trash with its .trashinfo, and where no Trash can be
// made it stays where it was, with a reason to show.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "platform/shell/trash.h"
#include "support/temp_root.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Trash, AFileGoesToTheUsersTrashWithItsOriginalPathAndDate) {
    TempRoot root;
    const QString home = root.path() + "/xdg-data";
    qputenv("XDG_DATA_HOME", home.toLocal8Bit());
    const QString picture = root.writeFile("pics/a picture #1.jpg", "pixels");

    QString error;
    ASSERT_TRUE(platform::MoveToTrash(picture, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_EQ(ReadAll(home + "/Trash/files/a picture #1.jpg"), QByteArray("pixels"));
    const QString info = QString::fromUtf8(ReadAll(home + "/Trash/info/a picture #1.jpg.trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    // The path is written URI-escaped; the date as local ISO time.
    const QRegularExpression pathLine(QStringLiteral("^Path=(.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pathLine.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(m.captured(1).toUtf8()), picture);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"))))
        << info.toStdString();
}

TEST(Trash, WhereNoTrashCanBeMadeTheFileStaysAndTheReasonIsGiven) {
    TempRoot root;
    // The data folder lies below a plain file: no Trash folder can be made there, not even by root.
    const QString blocker = root.writeFile("not-a-folder", "x");
    qputenv("XDG_DATA_HOME", (blocker + "/data").toLocal8Bit());
    const QString picture = root.writeFile("pics/b.png", "pixels");

    QString error;
    EXPECT_FALSE(platform::MoveToTrash(picture, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(picture), QByteArray("pixels"));
    // Nothing was moved anywhere else either (e.g. into a "files" folder of the working folder).
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/files/b.png"));
}

TEST(Trash, AFileThatIsGoneIsReportedNotTrashed) {
    TempRoot root;
    qputenv("XDG_DATA_HOME", (root.path() + "/xdg-data").toLocal8Bit());
    QString error;
    EXPECT_FALSE(platform::MoveToTrash(root.path() + "/pics/missing.jpg", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/xdg-data/Trash/files/missing.jpg"));
}
