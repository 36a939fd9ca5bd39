// The viewer's usage reports with the real Brindle beside the program: what reaches the event
// file, what is refused, the launch sources, and the wrapper object's quick-indexes flag.
#include "integration/usage_stats.h"

#include <dlfcn.h>

#include "integration/brindle_module.h"
#include "integration/brindle_wrapper.h"
#include "stats_fixture.h"

using stats_test::Events;

namespace {

// The reports are fire-and-forget: the test waits as the end of the process would.
void WaitForReports() {
    // The lookup finds a component that is already loaded and loads nothing itself, so a report
    // must have gone out before this helper is called. A failed ASSERT here leaves the helper
    // alone; the calling test carries on.
    auto component = platform::Component::AlreadyLoaded(kStatisticsComponent);
    ASSERT_NE(component, nullptr);
    auto wait = component->Function<int (*)(int)>("WaitStatComplete");
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(wait(5000), 0);
}

class UsageStats : public ::testing::Test {
protected:
    void SetUp() override { stats_test::Root(); }
};

}  // namespace

TEST(LaunchSource, FromValuesMapExactlyAndCaseSensitively) {
    struct Case {
        const char* from;
        const char* source;
    } cases[] = {
        {"task", "auto"}, {"reg_run", "auto_reg"}, {"svc", "svc"}, {"startmenu", "menu"}, {"main", "main"},
        {"desktop", "lnk"}, {"tray", "tray"}, {"newinstall", "newinstall"}, {"upinstall", "upinstall"},
        {"contextmenu", "contextmenu"}, {"openwith", "shell"},
        // anything else, no value, other case, near misses
        {"", "unknown"}, {"Desktop", "unknown"}, {"DESKTOP", "unknown"}, {"desktop ", "unknown"},
        {" desktop", "unknown"}, {"desk", "unknown"}, {"lnk", "unknown"}, {"open_with", "unknown"},
        {"d\xc3\xa9sktop", "unknown"},
    };
    // The values go through fromUtf8 so that the two bytes C3 A9 become one accented letter and
    // not two Latin-1 characters.
    for (const Case& c : cases) EXPECT_EQ(LaunchSource(QString::fromUtf8(c.from)), c.source) << c.from;
}

TEST_F(UsageStats, ReportsReachTheComponentCategoryFirst) {
    // The event file may already hold lines from earlier tests, so the test remembers the count
    // and later compares just the lines after it.
    const qsizetype before = Events().size();
    EXPECT_TRUE(ReportEvent(QStringLiteral("main"), QStringLiteral("open")));
    ReportStart(QStringLiteral("desktop"));
    ReportStart(QStringLiteral("Desktop"));
    ReportStart(QString());
    ReportFeature(QStringLiteral("location"));
    ReportFeature(QString::fromUtf8("\xe5\x89\xaa"));
    WaitForReports();
    const QList<QByteArray> events = Events().mid(before);
    // A start is written as "main", a tab and "open_" plus the mapped source: "desktop" gives
    // open_lnk, while "Desktop" and the null string both give open_unknown. The order must match
    // the calls above.
    const QList<QByteArray> expected = {"main\topen", "main\topen_lnk", "main\topen_unknown", "main\topen_unknown",
                                        "feature\tlocation", "feature\t\xe5\x89\xaa"};
    EXPECT_EQ(events, expected);
}

TEST_F(UsageStats, EmptyTextsMakeNoReport) {
    // Without this report the wait below would find no loaded component, and an unchanged count
    // could merely mean that nothing can be reported at all.
    ReportEvent(QStringLiteral("main"), QStringLiteral("first"));  // the component is there
    WaitForReports();
    const qsizetype before = Events().size();
    EXPECT_FALSE(ReportEvent(QString(), QStringLiteral("open")));
    EXPECT_FALSE(ReportEvent(QStringLiteral("main"), QString()));
    EXPECT_FALSE(ReportEvent(QString(), QString()));
    ReportFeature(QString());
    WaitForReports();
    EXPECT_EQ(Events().size(), before);
}

TEST_F(UsageStats, WrapperKeepsTheQuickIndexesFlagAcrossRuns) {
    // Dropping the object first makes Instance() build a new one, so the flag checked below is not
    // left over from another test's object.
    CBrindleWrapper::Destroy();
    ASSERT_TRUE(CBrindleWrapper::Instance().IsPresent()) << "Brindle lies in the program folder";
    EXPECT_EQ(CBrindleWrapper::Instance().QuickIndexesFlag(), 1);
    CBrindleWrapper::Instance().SetQuickIndexes(0);
    EXPECT_EQ(CBrindleWrapper::Instance().QuickIndexesFlag(), 0);
    CBrindleWrapper::Destroy();  // the next start asks a new object
    // The 0 was set on an object that is now gone, so it must have been kept outside the object to
    // be seen here.
    EXPECT_EQ(CBrindleWrapper::Instance().QuickIndexesFlag(), 0);
    // Puts back the value the test started from, since the flag outlives the object and would
    // otherwise fail the first check of a later run.
    CBrindleWrapper::Instance().SetQuickIndexes(1);
    CBrindleWrapper::Destroy();
    EXPECT_EQ(CBrindleWrapper::Instance().QuickIndexesFlag(), 1);
    CBrindleWrapper::Destroy();
}

TEST_F(UsageStats, ComponentLoadedOnceIsFoundAgainAsLoaded) {
    ReportEvent(QStringLiteral("main"), QStringLiteral("open"));
    auto again = FindStatisticsComponent();
    ASSERT_NE(again, nullptr);
    auto loaded = platform::Component::AlreadyLoaded(kStatisticsComponent);
    ASSERT_NE(loaded, nullptr);
    // The two lookups return separate handles, so the address of one exported function is compared
    // to show that both refer to the same loaded component.
    EXPECT_EQ(again->Symbol("SendStatUrl"), loaded->Symbol("SendStatUrl"));
    EXPECT_EQ(platform::Component::AlreadyLoaded("NoSuchComponent.dll"), nullptr);
}
