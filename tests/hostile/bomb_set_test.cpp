// Every bomb of the set through glimmora-tool, both the plain fit and the viewer's own frame
// making: each is shown or refused as its table row says, the tool ends normally even when an
// allocation fails, and it never holds more than a few hundred megabytes.
#include <gtest/gtest.h>

#include "hostile/hostile_files.h"
#include "hostile/limited_run.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <set>

namespace {

constexpr int kFitW = 800;
constexpr int kFitH = 600;
// The tool's address space is capped so that a huge allocation fails instead of being
// promised by the kernel; the cap leaves room for the libraries and the thread stacks.
constexpr std::uint64_t kAddressSpace = 3ull << 30;
constexpr std::int64_t kPeakRssKb = 300 * 1024;

class BombSet : public ::testing::TestWithParam<hostile::Bomb> {};

void ExpectOutcome(const hostile::Bomb& bomb, const QStringList& args, const QString& output) {
    const bool sanitized = hostile::UnderSanitizer();
    const hostile::LimitedRun run = hostile::RunToolLimited(args, sanitized ? 0 : kAddressSpace, 120);
    ASSERT_FALSE(run.timedOut) << args.join(' ').toStdString();
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    if (bomb.outcome == hostile::Outcome::Rendered) {
        ASSERT_EQ(run.exitCode, 0);
        const QImage shown(output);
        ASSERT_FALSE(shown.isNull());
        EXPECT_LE(shown.width(), kFitW);
        EXPECT_LE(shown.height(), kFitH);
    } else {
        EXPECT_EQ(run.exitCode, 2);
    }
    if (!sanitized) {
        EXPECT_LT(run.peakRssKb, kPeakRssKb) << "peak resident " << run.peakRssKb / 1024 << " MB";
    }
}

TEST_P(BombSet, IsShownOrRefusedInBoundedMemory) {
    const hostile::Bomb& bomb = GetParam();
    TempRoot root;
    const QString input = root.writeFile(QStringLiteral("in/") + bomb.name, bomb.bytes);
    const QString fitted = root.path() + QStringLiteral("/fitted.png");
    {
        SCOPED_TRACE("fit");
        ExpectOutcome(bomb, {QStringLiteral("render"), input, fitted, QStringLiteral("--fit"), QString::number(kFitW),
                             QString::number(kFitH)},
                      fitted);
    }
    {
        SCOPED_TRACE("view");
        // The viewer's frames for a window of the fit size, zoomed as far out as it goes: the same
        // outcome as the fit (a picture no frame can be made of is the viewer's load error).
        const QString view = root.path() + QStringLiteral("/view.png");
        ExpectOutcome(bomb, {QStringLiteral("render"), input, view, QStringLiteral("--fit"), QString::number(kFitW),
                             QString::number(kFitH), QStringLiteral("--zoom"), QStringLiteral("0.001")},
                      view);
    }
}

std::string BombName(const ::testing::TestParamInfo<hostile::Bomb>& info) {
    std::string name;
    for (QChar c : info.param.name) name += c.isLetterOrNumber() ? char(c.toLatin1()) : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Hostile, BombSet, ::testing::ValuesIn(hostile::BombSet()), BombName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BombSet);

TEST(BombSetTable, NamesAreUnique) {
    std::set<QString> names;
    for (const hostile::Bomb& b : hostile::BombSet()) EXPECT_TRUE(names.insert(b.name).second) << b.name.toStdString();
}

}  // namespace
