// The staged library through its C exports, loaded as the viewer loads it: events in the data
// folder's file, empty texts refused, the wrapper's slots and its stored flag, the system text.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <dlfcn.h>
#include <sys/utsname.h>

#include "brindle.h"
#include "support/temp_root.h"

namespace {

const char16_t* U(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

class BrindleLibrary : public ::testing::Test {
protected:
    // One data folder for the whole program: the library stays loaded and keeps the file it chose.
    static void SetUpTestSuite() {
        root = new TempRoot;
        library = ::dlopen(BRINDLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    }
    static void TearDownTestSuite() {
        delete root;
        root = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(library, nullptr) << ::dlerror();
        start = reinterpret_cast<void (*)()>(::dlsym(library, "StartStat"));
        send = reinterpret_cast<int (*)(const char16_t*, const char16_t*)>(::dlsym(library, "SendStatUrl"));
        wait = reinterpret_cast<int (*)(int)>(::dlsym(library, "WaitStatComplete"));
        create = reinterpret_cast<BrindleWrapper* (*)()>(::dlsym(library, "CreatePLibWrapper"));
        osVersion = reinterpret_cast<const char16_t* (*)()>(::dlsym(library, "GetOsVersion"));
        ASSERT_TRUE(start && send && wait && create && osVersion);
    }
    static QByteArray EventFile() {
        QFile file(root->dataFolder() + "usage_events.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static inline TempRoot* root = nullptr;
    static inline void* library = nullptr;
    void (*start)() = nullptr;
    int (*send)(const char16_t*, const char16_t*) = nullptr;
    int (*wait)(int) = nullptr;
    BrindleWrapper* (*create)() = nullptr;
    const char16_t* (*osVersion)() = nullptr;
};

}  // namespace

TEST_F(BrindleLibrary, EventsReachTheDataFolderFileOnceWaitedFor) {
    start();
    start();  // a second start changes nothing
    EXPECT_NE(send(u"main", u"open"), 0);
    EXPECT_NE(send(U(QStringLiteral("feature")), U(QString::fromUtf8("clip \xe5\x89\xaa"))), 0);
    EXPECT_NE(wait(5000), 0);
    const QByteArray file = EventFile();
    EXPECT_TRUE(file.contains("\tmain\topen\n")) << file.constData();
    EXPECT_TRUE(file.contains("\tfeature\tclip \xe5\x89\xaa\n")) << "UTF-16 in, UTF-8 in the file";
}

TEST_F(BrindleLibrary, EmptyOrMissingTextsAreNotReported) {
    const QByteArray before = EventFile();
    EXPECT_EQ(send(nullptr, u"open"), 0);
    EXPECT_EQ(send(u"main", nullptr), 0);
    EXPECT_EQ(send(u"", u"open"), 0);
    EXPECT_EQ(send(u"main", u""), 0);
    EXPECT_NE(wait(5000), 0);
    EXPECT_EQ(EventFile(), before);
}

TEST_F(BrindleLibrary, WrapperSlotsKeepTheQuickIndexesFlag) {
    BrindleWrapper* wrapper = create();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->table->Flags(wrapper), -1);
    EXPECT_NE(wrapper->table->Initialise(wrapper, 0, "glimmora", 0), 0);
    EXPECT_STREQ(wrapper->table->ProductName(wrapper), "glimmora");
    EXPECT_EQ(wrapper->table->Flags(wrapper), 0);
    EXPECT_EQ(wrapper->table->QuickIndexes(wrapper), 1) << "on until told otherwise";
    wrapper->table->SetQuickIndexes(wrapper, 0);
    EXPECT_EQ(wrapper->table->QuickIndexes(wrapper), 0);
    wrapper->table->Release(wrapper);

    // Kept in the data folder's store, so the next run's wrapper answers the same.
    BrindleWrapper* next = create();
    EXPECT_EQ(next->table->QuickIndexes(next), 0);
    next->table->SetQuickIndexes(next, 7);
    EXPECT_EQ(next->table->QuickIndexes(next), 1) << "any non-zero state is on";
    next->table->Release(next);
    QFile store(root->dataFolder() + "brindle.ini");
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_TRUE(store.readAll().contains("quick_indexes=1"));
}

TEST_F(BrindleLibrary, AnUnreadableStoreAnswersOn) {
    root->writeFile("data/Glimmora/brindle.ini", "[wrapper]\nquick_indexes=garbage\n");
    BrindleWrapper* wrapper = create();
    EXPECT_EQ(wrapper->table->QuickIndexes(wrapper), 1);
    wrapper->table->Release(wrapper);
}

TEST_F(BrindleLibrary, SystemTextNamesThisMachinesKernel) {
    const char16_t* text = osVersion();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, osVersion()) << "one text for the whole run";
    struct utsname system {};
    ASSERT_EQ(::uname(&system), 0);
    const QString description = QString::fromUtf16(text);
    EXPECT_TRUE(description.contains(QStringLiteral("; Linux %1 %2; ").arg(system.release, system.machine)))
        << description.toStdString();
}
