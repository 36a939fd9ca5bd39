// Brindle's parts on their own: the event file's lines, its bound and rotation, the wait for
// pending events, and the system description.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "event_recorder.h"
#include "os_version.h"
#include "support/temp_root.h"

namespace {

QList<QByteArray> Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

TEST(BrindleEventLine, OneLinePerEventWhateverTheTexts) {
    struct Case {
        std::string category, event, written;
    } cases[] = {
        {"main", "open", "\tmain\topen\n"},
        {"feature", "a\tb\nc", "\tfeature\ta%09b%0Ac\n"},
        {"100%", "x\r", "\t100%25\tx%0D\n"},
        {"feature", "r\xc3\xa9sum\xc3\xa9", "\tfeature\tr\xc3\xa9sum\xc3\xa9\n"},  // UTF-8 kept as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(brindle::EventLine("T", c.category, c.event), "T" + c.written) << c.event;
}

TEST(BrindleEventLine, TimeStampIsUtcWithMilliseconds) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    EXPECT_TRUE(form.match(QString::fromStdString(brindle::UtcTimeStamp())).hasMatch()) << brindle::UtcTimeStamp();
}

TEST(BrindleEventLine, LongTextsAreCutAtACharacterBoundary) {
    std::string text(brindle::kMaxTextBytes - 1, 'a');
    text += "\xc3\xa9\xc3\xa9";  // the cut would fall inside the first two-byte character
    const std::string cut = brindle::ShortenedText(text);
    EXPECT_EQ(cut, std::string(brindle::kMaxTextBytes - 1, 'a'));
    EXPECT_EQ(brindle::ShortenedText("short"), "short");
}

TEST(BrindleRecorder, PendingEventsAreWrittenInOrderBeforeTheWaitReturns) {
    TempRoot root;
    const QString file = root.path() + "/sub/events.log";  // the folder is made when missing
    brindle::EventRecorder recorder(file.toStdString(), 1 << 20);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(recorder.Post("feature", "e" + std::to_string(i)));
    EXPECT_TRUE(recorder.WaitIdle(10000));
    const QList<QByteArray> lines = Lines(file);
    ASSERT_EQ(lines.size(), 500);
    for (int i = 0; i < 500; ++i) EXPECT_TRUE(lines[i].endsWith("\tfeature\te" + QByteArray::number(i))) << lines[i].constData();
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(BrindleRecorder, EmptyTextsAreRefused) {
    TempRoot root;
    brindle::EventRecorder recorder((root.path() + "/events.log").toStdString(), 4096);
    EXPECT_FALSE(recorder.Post("", "open"));
    EXPECT_FALSE(recorder.Post("main", ""));
    EXPECT_TRUE(recorder.WaitIdle(0)) << "nothing was queued";
    EXPECT_FALSE(QFile::exists(root.path() + "/events.log"));
}

TEST(BrindleRecorder, EventsQueuedAtTheEndAreWrittenWhenTheRecorderGoes) {
    TempRoot root;
    const QString file = root.path() + "/events.log";
    {
        brindle::EventRecorder recorder(file.toStdString(), 1 << 20);
        for (int i = 0; i < 50; ++i) recorder.Post("main", "open");
    }
    EXPECT_EQ(Lines(file).size(), 50);
}

TEST(BrindleRecorder, TheFileStaysWithinItsLimitAndMovesAsideWhenFull) {
    TempRoot root;
    const QString file = root.path() + "/events.log";
    constexpr int kLimit = 1000;
    brindle::EventRecorder recorder(file.toStdString(), kLimit);
    // Each line is 24 + 1 + 7 + 1 + 5 + 1 = 39 bytes: 25 fit in one file.
    for (int i = 0; i < 40; ++i) {
        recorder.Post("feature", QByteArray::number(10000 + i).toStdString());
        if (i % 7 == 0) recorder.WaitIdle(5000);  // several writes, several batches
    }
    ASSERT_TRUE(recorder.WaitIdle(5000));
    const QList<QByteArray> newer = Lines(file), older = Lines(file + ".1");
    EXPECT_LE(QFile(file).size(), kLimit);
    EXPECT_LE(QFile(file + ".1").size(), kLimit);
    ASSERT_EQ(older.size() + newer.size(), 40) << "no event lost across the rotation";
    EXPECT_TRUE(older.front().endsWith("\t10000"));
    EXPECT_TRUE(newer.back().endsWith("\t10039"));
    // A second rotation replaces the old copy: the files never hold more than twice the limit.
    for (int i = 0; i < 40; ++i) recorder.Post("feature", "later");
    ASSERT_TRUE(recorder.WaitIdle(5000));
    EXPECT_LE(QFile(file).size(), kLimit);
    EXPECT_LE(QFile(file + ".1").size(), kLimit);
    EXPECT_TRUE(Lines(file).back().endsWith("\tlater"));
}

TEST(BrindleRecorder, AFileThatCannotBeWrittenLosesOnlyItsEvents) {
    TempRoot root;
    // A link at the file's place is not followed.
    const QString file = root.path() + "/events.log";
    ASSERT_TRUE(QFile::link(root.path() + "/elsewhere.log", file));
    brindle::EventRecorder recorder(file.toStdString(), 4096);
    EXPECT_TRUE(recorder.Post("main", "open"));
    EXPECT_TRUE(recorder.WaitIdle(5000));
    EXPECT_FALSE(QFile::exists(root.path() + "/elsewhere.log"));
}

TEST(BrindleOsVersion, DistributionFromOsRelease) {
    struct Case {
        QByteArray osRelease;
        QString name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nVERSION_ID=39\n", "Fedora 39"},
        {"NAME='Arch Linux'\n", "Arch Linux"},
        {"# PRETTY_NAME=commented\nNAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"", "Linux"},
        {"garbage without equals\n=\n", "Linux"},
    };
    for (const Case& c : cases) EXPECT_EQ(brindle::DistributionName(c.osRelease), c.name) << c.osRelease.constData();
}

TEST(BrindleOsVersion, TextNamesDistributionKernelAndDesktop) {
    EXPECT_EQ(brindle::OsVersionText("Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64", "GNOME"),
              "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64 x86_64; GNOME");
    EXPECT_EQ(brindle::OsVersionText("Linux", "", "", ""), "Linux; Linux; unknown desktop");
}
