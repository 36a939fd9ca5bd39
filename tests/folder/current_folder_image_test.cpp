/*
 * Checks how a folder's pictures are collected, ordered, stepped through and removed, with real
 * files in a temporary root. Opening a picture of a new folder starts a collector thread and
 * leaves a one-entry list behind; the full list arrives later as a message, so the tests pump
 * events until the report window has counted it. A picture already in the collected list only
 * moves the position and is reported at once. A gate plugged in as the order source holds a
 * collection half-way, so that a test can delete files or stop it at a known point. The looping
 * setting sits in a singleton shared by the whole program, which is why the fixture switches it
 * off before and after its tests.
 */
#include <gtest/gtest.h>

#include "app_config.h"
#include "folder/current_folder_image.h"
#include "support/temp_root.h"
#include "view_render/event_pump.h"
#include "support/exit_sequence.h"

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<QString> ToVector(const std::deque<QString>& d) { return {d.begin(), d.end()}; }
// Builds the expected names in the same type that ToVector returns, so that EXPECT_EQ can compare
// the two directly.
std::vector<QString> Names(std::initializer_list<const char*> names) {
    std::vector<QString> out;
    for (const char* n : names) out.push_back(QString::fromUtf8(n));
    return out;
}

// The image view's part: counts 0x81F9 and remembers its wParam and thread.
class ReportWindow : public FCMessageWindow {
public:
    ReportWindow() { Create(); }
    // The fields are written without a lock. The tests read them on the thread that pumps, so this
    // is sound only while messages are delivered on that thread, which onWindowThread records.
    FCMsgResult OnMessage(std::uint32_t message, FCMsgParam wParam, FCMsgParam) override {
        if (message == WM_FOLDER_IMAGE_COLLECTED) {
            ++collected;
            lastWParam = wParam;
            onWindowThread = std::this_thread::get_id() == m_thread;
        }
        return 0;
    }
    int collected = 0;
    // Starts at -1 so that a check for 0 cannot pass before a message has come.
    FCMsgParam lastWParam = -1;
    bool onWindowThread = false;

private:
    // Default member values are set before the constructor body runs, so the thread is known
    // before Create makes the window able to receive anything.
    std::thread::id m_thread = std::this_thread::get_id();
};

// A file-browser order that holds its collector until opened, to keep a collection running.
class Gate {
public:
    // The returned function keeps a pointer to this gate, so the gate must outlive every collector
    // that may still be inside it. Tests declare the gate before the list, which destroys the list
    // first. With no items the function returns false, and the list then falls back to its own
    // sorted order.
    folder::ShellViewOrderSource Source(QStringList items = {}, bool honourStop = true) {
        return [this, items, honourStop](const QString&, QStringList& out, const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Counted before the wait begins, so WaitEntered proves that a collector has reached
            // the source and not merely that it was started.
            ++m_entered;
            // Wakes WaitEntered. The loop that follows has to look again every millisecond,
            // because setting the stop flag does not notify this condition variable.
            m_changed.notify_all();
            while (!m_open && !(honourStop && stop.load())) m_changed.wait_for(lock, std::chrono::milliseconds(1));
            out = items;
            return !out.isEmpty();
        };
    }
    // There is no way to close the gate again: once open, later collections pass straight through.
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Entries add up over the gate's whole life. A test whose collection is started a second time
    // must wait for 2, because waiting for 1 would succeed at once on the first entry. False means
    // that 20 seconds passed without enough entries.
    bool WaitEntered(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_entered >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
};

// The lists are locals of the test bodies and so are destroyed before these members; a list never
// outlives the window it reports to. Among the members, m_root comes first and is destroyed last.
class FolderListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_root.path() + QStringLiteral("/pics");
        QDir().mkpath(m_folder);
        CAppConfig::Instance().view_folder_loop = false;
    }
    void TearDown() override { CAppConfig::Instance().view_folder_loop = false; }

    // Leaves an empty file and makes its folder if needed. The tests expect such files in the
    // list, so a picture is recognised by its name and not by its content.
    QString Touch(const QString& name, const QString& in = QString()) {
        const QString folder = in.isEmpty() ? m_folder : in;
        QDir().mkpath(folder);
        QFile f(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        return f.fileName();
    }
    QString Path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    // Opens path and waits for the collection it starts.
    void CollectAndWait(CCurrentFolderImage& list, const QString& path) {
        // Compared with the count so far, not with a fixed number, so the helper works several
        // times in one test and also when the report comes during the CollectFolder call itself.
        const int before = m_report.collected;
        list.CollectFolder(m_report.GetSafeHwnd(), path);
        // A failed ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(PumpUntil([&] { return m_report.collected > before; }));
        EXPECT_FALSE(list.IsCollecting());
    }

    TempRoot m_root;
    QString m_folder;
    ReportWindow m_report;
};

TEST_F(FolderListTest, CollectsPicturesInLogicalOrderAndSkipsTheRest) {
    for (const char* n : {"a10.jpg", "a2.JPG", "a1.jpg", "notes.txt", "README", ".hidden.png", "archive.jpg.zip",
                          "B3.webp", "b20.Tif"})
        Touch(QString::fromUtf8(n));
    QDir(m_folder).mkdir(QStringLiteral("x.jpg"));  // a folder with a picture's name
    ASSERT_EQ(::symlink("a1.jpg", Path("link.png").toLocal8Bit().constData()), 0);      // a link to a picture
    ASSERT_EQ(::symlink("missing.jpg", Path("dead.gif").toLocal8Bit().constData()), 0); // a dangling link
    ASSERT_EQ(::mkfifo(Path("pipe.bmp").toLocal8Bit().constData(), 0600), 0);          // would block a reader

    // Keeps each position the list announces, as pairs of index and count, so that the order of
    // the announcements can be checked at the end.
    std::vector<std::pair<int, int>> positions;
    CCurrentFolderImage list;
    list.SetPositionHook([&](int index, int count) { positions.emplace_back(index, count); });
    QString hookFolder;
    list.SetCurrentHook([&](const QString& f, int, const std::deque<QString>&) { hookFolder = f; });

    list.CollectFolder(m_report.GetSafeHwnd(), Path("a2.JPG"));
    // Until the collector is done the list holds only the current picture.
    EXPECT_TRUE(list.IsCollecting());
    EXPECT_EQ(ToVector(list.GetNames()), Names({"a2.JPG"}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_EQ(list.GetFolder(), m_folder);
    // No events have been pumped since CollectFolder, so even a collector that has already
    // finished cannot have got its message through.
    EXPECT_EQ(m_report.collected, 0) << "nothing is reported before the collection is done";

    ASSERT_TRUE(PumpUntil([&] { return m_report.collected == 1; }));
    EXPECT_TRUE(m_report.onWindowThread);
    // 0 says that the opened picture is still the current one; kFolderCurrentReplaced is expected
    // instead when that picture was deleted during the collection.
    EXPECT_EQ(m_report.lastWParam, 0);
    EXPECT_FALSE(list.IsCollecting());
    EXPECT_TRUE(list.LastCollectionRead());
    // Numbers count by value and letters regardless of case: a2 comes before a10, and B3 before
    // b20. The link to a picture stays, while the folder x.jpg, the dangling link and the pipe
    // drop out although their names end like pictures.
    EXPECT_EQ(ToVector(list.GetNames()),
              Names({".hidden.png", "a1.jpg", "a2.JPG", "a10.jpg", "B3.webp", "b20.Tif", "link.png"}));
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_EQ(list.GetCurrentPath(), Path("a2.JPG"));
    EXPECT_EQ(hookFolder, m_folder);
    // Two announcements: 0 of 1 for the provisional list with just a2.JPG, then 2 of 7 when the
    // folder is read, since .hidden.png and a1.jpg sort before it.
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {2, 7}};
    EXPECT_EQ(positions, expected);
}

TEST_F(FolderListTest, StepsWithAndWithoutLooping) {
    for (const char* n : {"p1.png", "p2.png", "p3.png"}) Touch(QString::fromUtf8(n));
    CCurrentFolderImage list;
    CollectAndWait(list, Path("p1.png"));

    // Without looping a step must land inside the list: p1.png plus 3 would be index 3 of 0 to 2,
    // and it is refused rather than cut back to the last picture. With looping, one step back from
    // index 0 lands on index 2, p3.png.
    const struct {
        bool loop;
        const char* current;
        int step;
        const char* neighbour;  // nullptr: CanMove is false
    } cases[] = {
        {false, "p1.png", -1, nullptr}, {false, "p1.png", 1, "p2.png"}, {false, "p2.png", -1, "p1.png"},
        {false, "p3.png", 1, nullptr},  {false, "p3.png", -1, "p2.png"}, {false, "p1.png", 3, nullptr},
        {true, "p1.png", -1, "p3.png"}, {true, "p3.png", 1, "p1.png"},   {true, "p2.png", 1, "p3.png"},
        {true, "p2.png", -1, "p1.png"},
    };
    for (const auto& c : cases) {
        CAppConfig::Instance().view_folder_loop = c.loop;
        const int before = m_report.collected;
        // A known picture of the collected folder moves the position at once, without a thread.
        list.CollectFolder(m_report.GetSafeHwnd(), Path(QString::fromUtf8(c.current)));
        EXPECT_FALSE(list.IsCollecting());
        // The count has risen without any pumping, so the report is delivered inside the
        // CollectFolder call.
        EXPECT_EQ(m_report.collected, before + 1);
        const std::string what = std::string(c.current) + " step " + std::to_string(c.step) + (c.loop ? " loop" : "");
        EXPECT_EQ(list.CanMove(c.step), c.neighbour != nullptr) << what;
        // A refused step gives an empty path, so the answer always agrees with CanMove.
        EXPECT_EQ(list.GetNeighbour(c.step), c.neighbour ? Path(QString::fromUtf8(c.neighbour)) : QString()) << what;
    }
}

TEST_F(FolderListTest, OnePictureNeverMoves) {
    Touch(QStringLiteral("only.gif"));
    Touch(QStringLiteral("other.txt"));
    CCurrentFolderImage list;
    CollectAndWait(list, Path("only.gif"));
    // With looping on, a step from the only picture would lead back to itself; that counts as no
    // move. The text file beside it does not make a second entry.
    for (bool loop : {false, true}) {
        CAppConfig::Instance().view_folder_loop = loop;
        for (int step : {-1, 1}) {
            EXPECT_FALSE(list.CanMove(step)) << loop << step;
            EXPECT_TRUE(list.GetNeighbour(step).isEmpty());
        }
    }
}

TEST_F(FolderListTest, NamesThatDifferInCaseAreDifferentFilesButCaseStillFindsAName) {
    for (const char* n : {"img.jpg", "IMG.jpg", "z.jpg"}) Touch(QString::fromUtf8(n));
    CCurrentFolderImage list;
    CollectAndWait(list, Path("img.jpg"));
    // Names that differ only in case still need a fixed order, capitals first here; the indexes
    // checked below rest on it.
    ASSERT_EQ(ToVector(list.GetNames()), Names({"IMG.jpg", "img.jpg", "z.jpg"}));
    EXPECT_EQ(list.GetCurrentIndex(), 1) << "the exact name, not the first one equal in case";
    list.CollectFolder(m_report.GetSafeHwnd(), Path("IMG.jpg"));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    // A name known only in another case is still the same entry, and no thread starts.
    list.CollectFolder(m_report.GetSafeHwnd(), Path("Z.JPG"));
    EXPECT_FALSE(list.IsCollecting());
    EXPECT_EQ(list.GetCurrentIndex(), 2);
}

TEST_F(FolderListTest, FoldersThatDifferInCaseAreCollectedSeparately) {
    const QString upper = m_root.path() + QStringLiteral("/Shots");
    const QString lower = m_root.path() + QStringLiteral("/shots");
    Touch(QStringLiteral("a.jpg"), upper);
    Touch(QStringLiteral("b.jpg"), upper);
    Touch(QStringLiteral("a.jpg"), lower);
    CCurrentFolderImage list;
    CollectAndWait(list, upper + QStringLiteral("/a.jpg"));
    ASSERT_EQ(list.GetCount(), 2);
    // If folder names were compared regardless of case, a.jpg would be found in the list of Shots
    // and no collection would start.
    list.CollectFolder(m_report.GetSafeHwnd(), lower + QStringLiteral("/a.jpg"));
    EXPECT_TRUE(list.IsCollecting());
    ASSERT_TRUE(PumpUntil([&] { return !list.IsCollecting(); }));
    EXPECT_EQ(list.GetFolder(), lower);
    EXPECT_EQ(ToVector(list.GetNames()), Names({"a.jpg"}));
}

TEST_F(FolderListTest, NavigationIsRefusedWhileCollecting) {
    for (const char* n : {"a.png", "b.png", "c.png"}) Touch(QString::fromUtf8(n));
    Touch(QStringLiteral("d.png"), m_root.path() + QStringLiteral("/other"));
    // Looping is on so that the end of a list cannot be the reason for a refused step.
    CAppConfig::Instance().view_folder_loop = true;
    Gate gate;
    CCurrentFolderImage list;
    CollectAndWait(list, Path("b.png"));
    ASSERT_TRUE(list.CanMove(1));

    // Plugged in only after the first collection, so the second one is the first to enter the
    // gate.
    list.SetShellViewOrderSource(gate.Source());
    list.CollectFolder(m_report.GetSafeHwnd(), m_root.path() + QStringLiteral("/other/d.png"));
    ASSERT_TRUE(gate.WaitEntered(1));
    // Delivers whatever is queued already; with the collector still held, nothing of it may end
    // the collecting state.
    PumpPending();
    EXPECT_TRUE(list.IsCollecting());
    for (int step : {-1, 1}) {
        EXPECT_FALSE(list.CanMove(step));
        EXPECT_TRUE(list.GetNeighbour(step).isEmpty());
    }
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !list.IsCollecting(); }));
}

TEST_F(FolderListTest, RemoveFileChoosesTheReplacement) {
    const struct {
        const char* current;
        const char* removed;     // name in the list's folder, or a full path when it starts with '/'
        const char* expected;    // the picture that is current afterwards; "" when none
        int index;
        int count;
    } cases[] = {
        {"c.jpg", "c.jpg", "b.jpg", 1, 2},    // the last one went: the new last one
        {"b.jpg", "b.jpg", "c.jpg", 1, 2},    // the one after takes its place
        {"a.jpg", "b.jpg", "a.jpg", 0, 2},    // a later one went: the current one stays
        {"c.jpg", "a.jpg", "c.jpg", 1, 2},    // an earlier one went: the current one still stays
        {"b.jpg", "zzz.jpg", "b.jpg", 1, 3},  // a name not in the list changes nothing
        {"b.jpg", "B.JPG", "c.jpg", 1, 2},    // found regardless of case
        {"b.jpg", "/elsewhere/b.jpg", "b.jpg", 1, 3},  // the same name in another folder
    };
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) Touch(QString::fromUtf8(n));
    // RemoveFile changes only the list and leaves the files on disk, so every case starts again
    // from all three pictures. For c.jpg minus c.jpg, index 2 no longer exists among the two left,
    // and the position becomes 1, b.jpg.
    for (const auto& c : cases) {
        CCurrentFolderImage list;
        CollectAndWait(list, Path(QString::fromUtf8(c.current)));
        const QString removed = c.removed[0] == '/' ? QString::fromUtf8(c.removed) : Path(QString::fromUtf8(c.removed));
        const QString next = list.RemoveFile(removed);
        const std::string what = std::string(c.current) + " minus " + c.removed;
        EXPECT_EQ(next, Path(QString::fromUtf8(c.expected))) << what;
        EXPECT_EQ(list.GetCurrentIndex(), c.index) << what;
        EXPECT_EQ(list.GetCount(), c.count) << what;
        EXPECT_EQ(list.GetCurrentPath(), next) << what;
    }
}

TEST_F(FolderListTest, RemovingTheOnlyPictureEmptiesTheList) {
    Touch(QStringLiteral("one.png"));
    CCurrentFolderImage list;
    CollectAndWait(list, Path("one.png"));
    EXPECT_TRUE(list.RemoveFile(Path("one.png")).isEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    // An emptied list has no current picture, shown by index -1, and forgets its folder as well.
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_TRUE(list.GetFolder().isEmpty());
    EXPECT_FALSE(list.CanMove(1));
    EXPECT_TRUE(list.GetCurrentPath().isEmpty());
}

TEST_F(FolderListTest, RemovingTheCurrentPictureWhileCollectingFindsItsSuccessor) {
    for (const char* n : {"s1.jpg", "s2.jpg", "s3.jpg"}) Touch(QString::fromUtf8(n));
    Gate gate;
    CCurrentFolderImage list;
    list.SetShellViewOrderSource(gate.Source());
    list.CollectFolder(m_report.GetSafeHwnd(), Path("s2.jpg"));
    ASSERT_TRUE(gate.WaitEntered(1));

    ASSERT_TRUE(QFile::remove(Path("s2.jpg")));
    EXPECT_TRUE(list.RemoveFile(Path("s2.jpg")).isEmpty()) << "no successor is known yet";
    EXPECT_TRUE(list.IsCollecting()) << "the folder is read again";
    EXPECT_FALSE(list.CanMove(1));
    // RemoveFile has started a new reading, which enters the source a second time.
    ASSERT_TRUE(gate.WaitEntered(2));
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return m_report.collected == 1; }));
    EXPECT_EQ(m_report.lastWParam, kFolderCurrentReplaced);
    EXPECT_EQ(ToVector(list.GetNames()), Names({"s1.jpg", "s3.jpg"}));
    // s2.jpg is no longer on disk when the folder is read again, so its place must come from its
    // name: after s1.jpg and before s3.jpg, which makes s3.jpg the successor.
    EXPECT_EQ(list.GetCurrentPath(), Path("s3.jpg"));
    EXPECT_EQ(list.GetFolder(), m_folder);
}

TEST_F(FolderListTest, ASecondDeletionWhileLookingForASuccessorKeepsTheFirstPlace) {
    for (const char* n : {"s1.jpg", "s2.jpg", "s3.jpg", "s4.jpg"}) Touch(QString::fromUtf8(n));
    Gate gate;
    CCurrentFolderImage list;
    list.SetShellViewOrderSource(gate.Source());
    list.CollectFolder(m_report.GetSafeHwnd(), Path("s2.jpg"));
    ASSERT_TRUE(gate.WaitEntered(1));
    ASSERT_TRUE(QFile::remove(Path("s2.jpg")));
    EXPECT_TRUE(list.RemoveFile(Path("s2.jpg")).isEmpty());
    ASSERT_TRUE(gate.WaitEntered(2));
    ASSERT_TRUE(QFile::remove(Path("s3.jpg")));
    // There is no current picture at this moment, so again there is none to return. The test does
    // not wait for a third entry into the gate; it leaves open how the second deletion is handled
    // and checks only the final list.
    EXPECT_TRUE(list.RemoveFile(Path("s3.jpg")).isEmpty());
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return m_report.collected == 1; }));
    EXPECT_EQ(m_report.lastWParam, kFolderCurrentReplaced);
    EXPECT_EQ(ToVector(list.GetNames()), Names({"s1.jpg", "s4.jpg"}));
    EXPECT_EQ(list.GetCurrentPath(), Path("s4.jpg"));
}

TEST_F(FolderListTest, RemovingTheLastPictureWhileCollectingGivesTheNewLast) {
    for (const char* n : {"s1.jpg", "s2.jpg", "s9.jpg"}) Touch(QString::fromUtf8(n));
    Gate gate;
    CCurrentFolderImage list;
    list.SetShellViewOrderSource(gate.Source());
    list.CollectFolder(m_report.GetSafeHwnd(), Path("s9.jpg"));
    ASSERT_TRUE(gate.WaitEntered(1));
    ASSERT_TRUE(QFile::remove(Path("s9.jpg")));
    EXPECT_TRUE(list.RemoveFile(Path("s9.jpg")).isEmpty());
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return m_report.collected == 1; }));
    // Nothing sorts after s9.jpg, so the choice falls on the last picture left, s2.jpg at index 1
    // of two.
    EXPECT_EQ(list.GetCurrentPath(), Path("s2.jpg"));
    EXPECT_EQ(list.GetCurrentIndex(), 1);
}

TEST_F(FolderListTest, RemovingAnotherFileWhileCollectingKeepsTheCurrentPicture) {
    for (const char* n : {"s1.jpg", "s2.jpg", "s3.jpg"}) Touch(QString::fromUtf8(n));
    Gate gate;
    CCurrentFolderImage list;
    list.SetShellViewOrderSource(gate.Source());
    list.CollectFolder(m_report.GetSafeHwnd(), Path("s2.jpg"));
    ASSERT_TRUE(gate.WaitEntered(1));
    ASSERT_TRUE(QFile::remove(Path("s1.jpg")));
    // The current picture is untouched, so RemoveFile can name it at once, even though the folder
    // is not read yet.
    EXPECT_EQ(list.RemoveFile(Path("s1.jpg")), Path("s2.jpg"));
    // A file of some other folder does not disturb the collection.
    EXPECT_EQ(list.RemoveFile(m_root.path() + QStringLiteral("/elsewhere/s2.jpg")), Path("s2.jpg"));
    EXPECT_TRUE(list.IsCollecting());
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return m_report.collected == 1; }));
    EXPECT_EQ(m_report.lastWParam, 0);
    // s1.jpg must be missing even if a collector had seen it before it was deleted. That puts
    // s2.jpg at index 0.
    EXPECT_EQ(ToVector(list.GetNames()), Names({"s2.jpg", "s3.jpg"}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

TEST_F(FolderListTest, AFolderThatIsGoneLeavesTheCurrentPictureAlone) {
    const QString gone = m_root.path() + QStringLiteral("/gone");
    CCurrentFolderImage list;
    // The folder was never created, yet a report must still come, or this wait would run out.
    CollectAndWait(list, gone + QStringLiteral("/pic.jpg"));
    // Tells a folder that could not be read from one that was read but gave no neighbours; the
    // list alone looks the same in both cases.
    EXPECT_FALSE(list.LastCollectionRead());
    EXPECT_EQ(ToVector(list.GetNames()), Names({"pic.jpg"}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_FALSE(list.CanMove(1));
}

TEST_F(FolderListTest, APictureRenamedAfterOpeningStaysTheOnlyEntry) {
    for (const char* n : {"r1.jpg", "r2.jpg"}) Touch(QString::fromUtf8(n));
    // The viewer opened r2.jpg, then another program renamed it before the folder was read.
    ASSERT_TRUE(QFile::rename(Path("r2.jpg"), Path("r3.jpg")));
    CCurrentFolderImage list;
    CollectAndWait(list, Path("r2.jpg"));
    EXPECT_TRUE(list.LastCollectionRead());
    // The folder holds r1.jpg and r3.jpg, but the opened name is not among them. The list then
    // keeps just that name instead of moving the position to a picture the user did not open.
    EXPECT_EQ(ToVector(list.GetNames()), Names({"r2.jpg"}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_FALSE(list.CanMove(1));
    EXPECT_FALSE(list.CanMove(-1));
}

TEST_F(FolderListTest, FollowsTheFileBrowserOrderWhenItShowsTheCurrentPicture) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "notes.txt"}) Touch(QString::fromUtf8(n));
    QDir(m_folder).mkdir(QStringLiteral("x.jpg"));
    const QStringList byDate = {"c.jpg", "x.jpg", "notes.txt", "a.jpg", "b.jpg"};
    auto source = [byDate](const QString&, QStringList& out, const std::atomic<bool>&) {
        out = byDate;
        return true;
    };
    CCurrentFolderImage list;
    list.SetShellViewOrderSource(source);
    CollectAndWait(list, Path("a.jpg"));
    // The folder x.jpg and notes.txt are dropped from the browser's order while the rest keeps its
    // sequence, so a.jpg ends up at index 1.
    EXPECT_EQ(ToVector(list.GetNames()), Names({"c.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(list.GetCurrentIndex(), 1);

    // A filtered view without the current picture: the disk order stands.
    auto filtered = [](const QString&, QStringList& out, const std::atomic<bool>&) {
        // The browser's names lack b.jpg, so taking this order would leave the current picture
        // without a position.
        out = QStringList{"c.jpg", "a.jpg"};
        return true;
    };
    CCurrentFolderImage other;
    other.SetShellViewOrderSource(filtered);
    CollectAndWait(other, Path("b.jpg"));
    EXPECT_EQ(ToVector(other.GetNames()), Names({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(other.GetCurrentIndex(), 1);
}

TEST_F(FolderListTest, AStoppedCollectionReportsNothing) {
    for (const char* n : {"a.jpg", "b.jpg"}) Touch(QString::fromUtf8(n));
    Gate gate;
    CCurrentFolderImage list;
    list.SetShellViewOrderSource(gate.Source());
    list.CollectFolder(m_report.GetSafeHwnd(), Path("a.jpg"));
    ASSERT_TRUE(gate.WaitEntered(1));
    // The gate is never opened in this test; the collector gets out of it only because the source
    // heeds the stop flag.
    list.StopCollecting();
    EXPECT_FALSE(list.IsCollecting());
    // Gives a message that was posted before the stop the chance to arrive, so that the zero below
    // means something.
    PumpPending();
    EXPECT_EQ(m_report.collected, 0);
    EXPECT_EQ(ToVector(list.GetNames()), Names({"a.jpg"}));
}

// A collector stuck in a read that ignores the stop flag (a hung network folder) must not hold
// the window thread: the wait gives up, and the collector frees its result when it ends.
TEST_F(FolderListTest, StoppingNeverWaitsForeverAndTheLateResultIsFreed) {
    Touch(QStringLiteral("a.jpg"));
    Gate gate;
    // The order source below captures this pointer, so the weak pointer expires only when the last
    // copy of that source is destroyed. That makes the moment the collection is freed visible from
    // outside.
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    folder::ShellViewOrderSource stuck = gate.Source({}, /*honourStop=*/false);
    {
        CCurrentFolderImage list;
        // A short limit keeps the test quick: the collector cannot leave the gate, so
        // StopCollecting has to use up the whole wait.
        list.SetStopWaitLimit(std::chrono::milliseconds(20));
        list.SetShellViewOrderSource([stuck, sentinel](const QString& f, QStringList& out, const std::atomic<bool>& s) {
            return stuck(f, out, s);
        });
        // Gives up the test's own reference; from here only copies of the source keep the value
        // alive.
        sentinel.reset();
        list.CollectFolder(m_report.GetSafeHwnd(), Path("a.jpg"));
        list.SetShellViewOrderSource(&folder::GetShellViewOrder);  // only the collection holds the sentinel now
        ASSERT_TRUE(gate.WaitEntered(1));
        list.StopCollecting();
        EXPECT_FALSE(list.IsCollecting());
        EXPECT_FALSE(watch.expired()) << "the collector still runs";
    }  // the list and its window are gone before the collector finishes
    // The collector is still inside the gate at this point, which is why the gate is declared
    // outside the block that ends the list.
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return watch.expired(); })) << "the collection's result was never freed";
    // m_report itself still exists, so a late report would have been counted here.
    EXPECT_EQ(m_report.collected, 0);
}

TEST_F(FolderListTest, ListsForTheToolThroughTheSameList) {
    for (const char* n : {"t10.png", "t9.png", "t1.png", "skip.doc"}) Touch(QString::fromUtf8(n));
    QStringList names;
    // Neither a valid index nor the -1 for none, so the check below shows that the call really
    // wrote it.
    int index = -2;
    ASSERT_TRUE(folder::ListFolderInSteppingOrder(Path("t9.png"), names, index));
    EXPECT_EQ(names, (QStringList{"t1.png", "t9.png", "t10.png"}));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(folder::ListFolderInSteppingOrder(m_root.path() + QStringLiteral("/none/x.png"), names, index));
    // The names still held the three pictures of the first call; a failed call must clear them
    // rather than leave an old list behind.
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(FolderListTest, NamesOutsideTheFileNameEncodingAreLeftOut) {
    Touch(QStringLiteral("ok.jpg"));
    // Not valid UTF-8: no text we hold could open it again.
    const QByteArray bad = QFile::encodeName(m_folder) + "/bad\xff.jpg";
    // Uses the system call with raw bytes, because QFile would take the name as text and could not
    // produce this byte.
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CCurrentFolderImage list;
    CollectAndWait(list, Path("ok.jpg"));
    EXPECT_EQ(ToVector(list.GetNames()), Names({"ok.jpg"}));
    // The temporary folder's clean-up could not name it either.
    EXPECT_EQ(::unlink(bad.constData()), 0);
}

TEST_F(FolderListTest, AnEmptyPathGivesAnEmptyListWithoutReadingAnything) {
    Touch(QStringLiteral("a.jpg"));
    CCurrentFolderImage list;
    CollectAndWait(list, Path("a.jpg"));
    // A path that ends in a slash has a folder but no file name. Both forms must empty the list at
    // once, even though the folder was collected before.
    for (const QString& path : {m_folder + QLatin1Char('/'), QString()}) {
        list.CollectFolder(m_report.GetSafeHwnd(), path);
        EXPECT_FALSE(list.IsCollecting());
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetCurrentIndex(), -1);
        EXPECT_TRUE(list.GetNeighbour(1).isEmpty());
    }
    // A path written with "." and ".." parts names the same picture of the collected folder.
    CollectAndWait(list, Path("a.jpg"));
    // The folder sub does not exist, so the parts have to be resolved in the text of the path and
    // not by looking at the disk.
    list.CollectFolder(m_report.GetSafeHwnd(), m_folder + QStringLiteral("/./sub/../a.jpg"));
    EXPECT_FALSE(list.IsCollecting());
    EXPECT_EQ(list.GetCurrentPath(), Path("a.jpg"));
}

// Opening pictures of two folders in quick turns stops collections at every stage (scanning,
// sorting, waiting to hand over); whatever stage it was, the list ends up as the last folder's.
TEST_F(FolderListTest, QuickTurnsBetweenFoldersEndWithTheLastOne) {
    const QString other = m_root.path() + QStringLiteral("/other");
    for (int i = 0; i < 300; ++i) {
        Touch(QStringLiteral("m%1.jpg").arg(i));
        if (i < 200) Touch(QStringLiteral("o%1.png").arg(i), other);
    }
    CCurrentFolderImage list;
    for (int turn = 0; turn < 60; ++turn) {
        // Odd turns open the other folder. The last turn is 59, so the final state must be that
        // folder with o59.png as the current picture.
        if (turn % 2)
            list.CollectFolder(m_report.GetSafeHwnd(), other + QStringLiteral("/o%1.png").arg(turn));
        else
            list.CollectFolder(m_report.GetSafeHwnd(), Path(QStringLiteral("m%1.jpg").arg(turn)));
        // Events run only every third turn, so a finished collection may still have its message
        // waiting when the next turn replaces it.
        if (turn % 3 == 0) QCoreApplication::processEvents();
        // Uneven pauses shift the point at which a collection is cut off: 600 microseconds on turn
        // 7, 1200 on turn 14, none on turn 35.
        if (turn % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300 * (turn % 5)));
    }
    ASSERT_TRUE(PumpUntil([&] { return !list.IsCollecting(); }));
    // Lets leftover messages of replaced collections arrive before the list is checked; they must
    // not change it.
    PumpPending();
    EXPECT_EQ(list.GetFolder(), other);
    ASSERT_EQ(list.GetCount(), 200);
    EXPECT_EQ(list.GetNames()[size_t(list.GetCurrentIndex())], QStringLiteral("o59.png"));
    EXPECT_EQ(list.GetNames().front(), QStringLiteral("o0.png"));
    EXPECT_EQ(list.GetNames().back(), QStringLiteral("o199.png"));
}

TEST(FolderCollector, AStopFlagEndsTheScanAtOnce) {
    TempRoot root;
    for (int i = 0; i < 50; ++i) root.writeFile(QStringLiteral("many/%1.jpg").arg(i), {});
    // Set before the call, so the scan has to notice the flag before it has gathered a single
    // name.
    std::atomic<bool> stop{true};
    folder::FolderCollectResult result;
    EXPECT_FALSE(folder::CollectFolderImages(root.path() + QStringLiteral("/many"), QStringLiteral("1.jpg"), false,
                                             stop, {}, result));
    EXPECT_TRUE(result.names.empty());
    EXPECT_EQ(result.index, -1);
    // The same result object is used again, so the stopped run must not have left anything in it
    // that spoils this one.
    stop = false;
    EXPECT_TRUE(folder::CollectFolderImages(root.path() + QStringLiteral("/many"), QStringLiteral("1.jpg"), false,
                                            stop, {}, result));
    EXPECT_EQ(result.names.size(), 50u);
    EXPECT_EQ(result.index, 1);
    // Folder names are gathered apart from the pictures, and the entries for the folder itself and
    // its parent are among them even when there are no subfolders.
    EXPECT_EQ(result.folderNames, (std::set<QString>{".", ".."}));
}

TEST(FolderCollector, SplitsAndJoinsPaths) {
    // The root keeps its slash as the folder, a doubled slash is not left on the end of the
    // folder, and a bare name gives an empty folder.
    const struct { const char* path; const char* folder; const char* name; } cases[] = {
        {"/a/b/c.jpg", "/a/b", "c.jpg"}, {"/c.jpg", "/", "c.jpg"}, {"/a//c.jpg", "/a", "c.jpg"}, {"c.jpg", "", "c.jpg"},
    };
    for (const auto& c : cases) {
        QString f, n;
        folder::SplitPath(QString::fromUtf8(c.path), f, n);
        EXPECT_EQ(f, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(n, QString::fromUtf8(c.name)) << c.path;
    }
    // The root already ends in a slash, so joining must not add another and give //x.png.
    EXPECT_EQ(folder::JoinPath("/", "x.png"), QStringLiteral("/x.png"));
    EXPECT_EQ(folder::JoinPath("/a", "x.png"), QStringLiteral("/a/x.png"));
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run, because pumping events needs an application object.
    QCoreApplication app(argc, argv);
    TempRoot root;  // CAppConfig reads its file from here
    ::testing::InitGoogleTest(&argc, argv);
    test_support::InstallExitSequence();
    return RUN_ALL_TESTS();
}
