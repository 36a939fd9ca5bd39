// glimmora-tool save: the staged tool writes the new file as the viewer would, and refuses or
// fails cleanly, leaving nothing half-written behind.
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#include <sys/mount.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray err;
};

// A run that exceeds 60 seconds is killed and reaped, and returns the defaults: exit code -1 and
// an empty `err`. A crash also gives -1 but keeps what the tool wrote to its error output.
ToolRun RunTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool"), QStringList{QStringLiteral("save")} + args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
}

class SaveCommandTest : public ::testing::Test {
protected:
    // Runs before each test with a fresh root; a failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        input = root.path() + "/in.png";
        ASSERT_TRUE(fixture::WriteFile(input, fixture::Encode(fixture::Gradient(120, 80), "PNG")));
    }
    TempRoot root;
    QString input;
};

TEST_F(SaveCommandTest, WritesTheTypeTheExtensionNamesAtTheQualityAsked) {
    qint64 bytes[2] = {};
    const int qualities[2] = {10, 95};
    for (int i = 0; i < 2; ++i) {
        const QString out = root.path() + QString("/q%1.jpg").arg(qualities[i]);
        const ToolRun run = RunTool({input, out, "--quality", QString::number(qualities[i])});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        QImageReader reader(out);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.read().size(), QSize(120, 80));
        bytes[i] = QFileInfo(out).size();
    }
    // Both files hold the same 120x80 picture, so the smaller size at quality 10 than at 95 shows
    // that the option reaches the encoder.
    EXPECT_LT(bytes[0], bytes[1]);
}

TEST_F(SaveCommandTest, RefusesOrFailsWithAMessageAndLeavesNothingBehind) {
    // Text under a .png name: it serves as the undecodable input below, and its content is
    // compared at the end to show that the failed run left it alone.
    const QString taken = root.writeFile("taken.png", "keep me");
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* message;
        QString mustNotExist;
    };
    // The exit codes separate the causes: 1 for a bad option value, 2 for an input that cannot be
    // decoded, 3 for an output that cannot be written. Quality 101 is the first value above the
    // accepted range.
    const Case cases[] = {
        {"type not written", {input, root.path() + "/x.webp"}, 3, "writes only", root.path() + "/x.webp"},
        {"missing folder", {input, root.path() + "/no/such/out.png"}, 3, "cannot write", root.path() + "/no/such/out.png"},
        {"undecodable input", {taken, root.path() + "/out.png"}, 2, "cannot decode", root.path() + "/out.png"},
        {"quality too high", {input, root.path() + "/q.jpg", "--quality", "101"}, 1, "0 to 100", root.path() + "/q.jpg"},
        {"quality not a number", {input, root.path() + "/q.jpg", "--quality", "high"}, 1, "0 to 100", root.path() + "/q.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
        if (!c.mustNotExist.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.mustNotExist));
        }
    }
    EXPECT_EQ(fixture::ReadFile(taken), QByteArray("keep me"));
}

TEST_F(SaveCommandTest, AnExistingOutputIsReplacedWhole) {
    const QString taken = root.writeFile("taken.png", "an older file");
    // The output path already holds text, so reading a PNG back from it proves that the old
    // content was replaced.
    const ToolRun run = RunTool({input, taken});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QImageReader reader(taken);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_FALSE(reader.read().isNull());
    EXPECT_EQ(QDir(root.path()).entryList({"tmp*"}, QDir::Files), QStringList());
}

TEST_F(SaveCommandTest, AFullDiskFailsAndTheCutShortFileIsRemoved) {
    const QString big = root.path() + "/big.png";
    QImage noise(400, 400, QImage::Format_RGB32);
    // The fixed seed gives the same noise on every run; the unsigned arithmetic wraps by
    // definition, and the shift leaves 24 bits for the three colour channels.
    unsigned seed = 3;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
    ASSERT_TRUE(fixture::WriteFile(big, fixture::Encode(noise, "PNG")));
    const QString folder = root.path() + "/small";
    // The folder must exist first, as it becomes the mount point.
    QDir().mkpath(folder);
    // Mounting needs privileges that an ordinary user lacks, so the test is skipped there instead
    // of failing.
    if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no permission to mount a small file system";
    // A 400x400 bitmap takes about 480000 bytes even at 24 bits a pixel, far more than the 65536
    // the file system holds, so the write runs out of space part way. The input lies outside the
    // mount and is not affected by the limit.
    const ToolRun run = RunTool({big, folder + "/out.bmp"});
    // Must be read before the unmount: afterwards the path shows the empty folder underneath, and
    // the check would pass even if a cut-short file had been left.
    const bool left = QFileInfo::exists(folder + "/out.bmp");
    ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains("cannot write")) << run.err.constData();
    EXPECT_FALSE(left);
}

}  // namespace
