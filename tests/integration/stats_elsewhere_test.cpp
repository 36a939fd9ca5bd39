// Brindle only in the folder above the program: the reports find it there, the wrapper object is
// not made (it is made only for a Brindle in the program folder itself). And a program folder
// with no Brindle anywhere: reports are skipped and the process goes on.
#include "integration/usage_stats.h"

#include <QDir>
#include <QFileInfo>

#include "integration/brindle_module.h"
#include "integration/brindle_wrapper.h"
#include "platform/system/folders.h"
#include "stats_fixture.h"

TEST(StatsElsewhere, ReportsFindBrindleInTheFolderAbove) {
    stats_test::Root();
    ASSERT_FALSE(QFileInfo::exists(platform::ComponentPath(kStatisticsComponent)));
    EXPECT_EQ(platform::Component::AlreadyLoaded(kStatisticsComponent), nullptr) << "nothing loaded yet";
    EXPECT_TRUE(ReportEvent(QStringLiteral("main"), QStringLiteral("open")));
    auto loaded = platform::Component::AlreadyLoaded(kStatisticsComponent);
    ASSERT_NE(loaded, nullptr);
    auto wait = loaded->Function<int (*)(int)>("WaitStatComplete");
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(wait(5000), 0);
    EXPECT_EQ(stats_test::Events(), QList<QByteArray>{"main\topen"});

    CBrindleWrapper::Destroy();
    EXPECT_FALSE(CBrindleWrapper::Instance().IsPresent());
    EXPECT_EQ(CBrindleWrapper::Instance().QuickIndexesFlag(), 1);
    CBrindleWrapper::Destroy();
}
