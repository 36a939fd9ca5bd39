// Saves over an existing picture killed at random moments: the target name must always hold the
// old file or the whole new one, byte for byte, and a finished save leaves nothing else behind.
#include <gtest/gtest.h>

#include "decode/exif_fixture.h"
#include "support/temp_root.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <chrono>
#include <random>
#include <thread>

namespace {

const QString kTool = QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora-tool");

// A picture that takes the encoder a while: noise compresses badly.
QImage Noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    return image;
}

bool Save(const QString& source, const QString& target) {
    QProcess p;
    p.start(kTool, {QStringLiteral("save"), source, target});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST(InterruptedSave, TheTargetIsAlwaysTheOldOrTheWholeNewFile) {
    TempRoot root;
    const QString folder = root.path() + "/pics";
    const QString reference = root.path() + "/reference";
    QDir().mkpath(folder);
    QDir().mkpath(reference);
    const QString source = folder + "/source.png";
    ASSERT_TRUE(fixture::WriteFile(source, fixture::Encode(Noise(900, 700), "PNG")));
    const QString target = folder + "/target.jpg";
    const QByteArray oldBytes = fixture::Encode(fixture::Gradient(64, 48), "JPG");

    // The whole new file, and how long a save takes from start to end.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(Save(source, reference + "/new.jpg"));
    const qint64 fullRunMs = std::max<qint64>(timer.elapsed(), 5);
    const QByteArray newBytes = fixture::ReadFile(reference + "/new.jpg");
    ASSERT_FALSE(newBytes.isEmpty());
    ASSERT_NE(newBytes, oldBytes);

    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", a save takes " << fullRunMs << " ms");
    std::mt19937 rng(seed);
    std::uniform_int_distribution<qint64> delayUs(0, fullRunMs * 1200);
    // Under the sanitizers, a run killed during the leak check at exit would be reported as a failure of
    // the check itself; the killed runs are not what is checked for leaks.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    int sawOld = 0, sawNew = 0, completed = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        if (fixture::ReadFile(target) != oldBytes) ASSERT_TRUE(fixture::WriteFile(target, oldBytes));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kTool, {QStringLiteral("save"), source, target});
        ASSERT_TRUE(p.waitForStarted(10000));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        p.kill();  // SIGKILL: no chance to clean up
        ASSERT_TRUE(p.waitForFinished(60000));
        const bool finished = p.exitStatus() == QProcess::NormalExit;
        if (finished) ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

        const QByteArray now = fixture::ReadFile(target);
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "the target is " << now.size() << " bytes, neither file";
        (now == oldBytes ? sawOld : sawNew)++;

        QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        others.removeAll(QStringLiteral("source.png"));
        others.removeAll(QStringLiteral("target.jpg"));
        if (finished) {
            ++completed;
            EXPECT_EQ(others, QStringList()) << "a finished save leaves no working file";
        }
        // A killed save may leave its working file; it never has the target's name.
        for (const QString& name : others) {
            EXPECT_TRUE(name.startsWith(QLatin1String("tmp")) && name.endsWith(QLatin1String(".jpg"))) << name.toStdString();
            QFile::remove(folder + u'/' + name);
        }
    }
    // The delays spread over the whole save: some runs were cut off, some replaced the file.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    RecordProperty("completed", completed);
}

}  // namespace
