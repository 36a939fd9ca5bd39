// glimmora-tool folder: the stepping order of a folder as the viewer sees it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "support/qt_print.h"
#include "support/temp_root.h"
#include "support/viewer_process.h"

namespace {
struct Listed {
    int exitCode = -1;
    QStringList lines;
};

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

TEST(ToolFolder, PrintsThePositionThenThePicturesInNaturalOrder) {
    TempRoot root;
    for (const char* name : {"a10.jpg", "a2.jpg", "a1.jpg", "A3.PNG", "notes.txt", "b.gif", "cut, x.jpg"})
        root.writeFile(QString("pics/") + name, "x");
    QDir().mkpath(root.path() + "/pics/folder.jpg");
    const Listed listed = ListFolder(root.path() + "/pics/a2.jpg");
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.lines, (QStringList{"2/6", "a1.jpg", "a2.jpg", "A3.PNG", "a10.jpg", "b.gif", "cut, x.jpg"}));
}

TEST(ToolFolder, AFolderThatIsNotThereIsAnError) {
    TempRoot root;
    EXPECT_EQ(ListFolder(root.path() + "/gone/a.jpg").exitCode, 2);
}
