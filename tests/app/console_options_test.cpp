// glimmora --version and --help, through the staged program: they print in the session's
// language and end at once, without starting the viewer (no log, no window, no hand-over).
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/temp_root.h"

namespace {

struct Answer {
    bool finished = false;
    int exitCode = -1;
    QString out;
};

Answer RunViewer(const QStringList& args, const QString& lang) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", lang);
    // No display at all: an answer that needed a window would fail here.
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GLIMMORA_STAGE_DIR "/glimmora"), args);
    Answer a;
    a.finished = p.waitForFinished(60000);
    if (!a.finished) {
        p.kill();
        p.waitForFinished();
        return a;
    }
    a.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = QString::fromUtf8(p.readAllStandardOutput());
    return a;
}

TEST(ConsoleOptions, VersionAndHelpPrintInTheSessionLanguageAndEnd) {
    struct Case {
        QStringList args;
        const char* lang;
        const char* expected;
    } cases[] = {
        {{"--version"}, "en_US.UTF-8", "Glimmora " GLIMMORA_VERSION_TEXT "\n"},
        {{"--help"}, "en_US.UTF-8", "Usage: glimmora [PICTURE | FOLDER] [OPTION]"},
        {{"-h"}, "en_US.UTF-8", "--version"},
        {{"--help"}, "de_DE.UTF-8", "Aufruf: glimmora [BILD | ORDNER] [OPTION]"},
        {{"--help"}, "de_DE.UTF-8", "  BILD | ORDNER "},
        {{"--help"}, "zh_CN.UTF-8", "用法：glimmora [图片 | 文件夹] [选项]"},
        {{"--help"}, "ja_JP.UTF-8", "このヘルプを表示して終了します。"},
    };
    for (const Case& c : cases) {
        TempRoot root;
        const Answer a = RunViewer(c.args, QString::fromLatin1(c.lang));
        ASSERT_TRUE(a.finished) << c.args.join(' ').toStdString();
        EXPECT_EQ(a.exitCode, 0);
        EXPECT_TRUE(a.out.contains(QString::fromUtf8(c.expected))) << a.out.toStdString();
        // The viewer itself never started: it would have made its data folder and log.
        EXPECT_FALSE(QDir(root.dataFolder()).exists()) << c.args.join(' ').toStdString();
    }
}

TEST(ConsoleOptions, HelpNamesEveryOptionOnItsOwnLine) {
    TempRoot root;
    const Answer a = RunViewer({"--help"}, "en_US.UTF-8");
    ASSERT_TRUE(a.finished);
    const QStringList lines = a.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    for (const char* option : {"PICTURE | FOLDER", "--setting", "--version", "--help"}) {
        int found = 0;
        for (const QString& line : lines) found += line.trimmed().startsWith(QLatin1String(option)) ? 1 : 0;
        EXPECT_EQ(found, 1) << option;
    }
}

}  // namespace
