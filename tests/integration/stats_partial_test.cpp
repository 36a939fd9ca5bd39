// A statistics component without "SendStatUrl" and with a "CreatePLibWrapper" that makes
// nothing: reports are no-ops, the statistics start once and end with one wait, and the wrapper
// answers its defaults.
#include "integration/usage_stats.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "integration/brindle_module.h"
#include "integration/brindle_wrapper.h"
#include "stats_fixture.h"

namespace {

int Count(const char* name) {
    auto component = platform::Component::AlreadyLoaded(kStatisticsComponent);
    auto fn = component ? component->Function<int (*)()>(name) : nullptr;
    return fn ? fn() : -1;
}

// Runs `body` in a child process that then ends through exit(), as the viewer ends; answers the
// waits the component was asked for meanwhile, one line each.
QByteArray WaitsOfAChildThat(void (*body)()) {
    static int children = 0;
    const QString file = stats_test::Root().path() + "/waits-" + QString::number(++children);
    qputenv("PARTIAL_BRINDLE_WAITS", file.toUtf8());
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "child failed";
    QFile waits(file);
    return waits.open(QIODevice::ReadOnly) ? waits.readAll() : QByteArray();
}

}  // namespace

// First in this program: no report has been made in this process yet.
TEST(StatsPartialComponent, TheEndOfTheProcessWaitsTwoSecondsOnlyAfterAReport) {
    EXPECT_EQ(WaitsOfAChildThat([] { ReportEvent(QString(), QStringLiteral("x")); }), "")
        << "no report made: nothing to wait for";
    EXPECT_EQ(WaitsOfAChildThat([] { ReportFeature(QStringLiteral("enhance")); }), "2000\n");
    EXPECT_EQ(WaitsOfAChildThat([] {
                  ReportFeature(QStringLiteral("enhance"));
                  ReportFeature(QStringLiteral("clip"));
              }),
              "2000\n")
        << "one guard, one wait";
}

TEST(StatsPartialComponent, AMissingExportSkipsTheReportAndStartsTheStatisticsOnce) {
    stats_test::Root();
    EXPECT_FALSE(ReportEvent(QStringLiteral("main"), QStringLiteral("open")));
    ReportFeature(QStringLiteral("clip"));
    ReportStart(QStringLiteral("desktop"));
    EXPECT_EQ(Count("PartialStarts"), 1);
    EXPECT_EQ(Count("PartialWaits"), 0) << "the wait belongs to the end of the process";
    EXPECT_TRUE(stats_test::Events().isEmpty());
}

TEST(StatsPartialComponent, AWrapperThatIsNotMadeAnswersTheDefaults) {
    stats_test::Root();
    CBrindleWrapper::Destroy();
    CBrindleWrapper& wrapper = CBrindleWrapper::Instance();
    EXPECT_FALSE(wrapper.IsPresent());
    EXPECT_EQ(Count("PartialCreates"), 1);
    EXPECT_EQ(wrapper.QuickIndexesFlag(), 1);
    wrapper.SetQuickIndexes(0);  // nothing to tell, nothing breaks
    EXPECT_EQ(wrapper.QuickIndexesFlag(), 1);
    CBrindleWrapper::Destroy();
}
