// Pictures cut short: the rows that arrived are shown as the whole file would show them, the
// rest is left blank, and the picture keeps its size.
#include <gtest/gtest.h>

#include "hostile/hostile_files.h"
#include "hostile/limited_run.h"
#include "support/temp_root.h"

#include <QImage>
#include <set>

#include <cstring>

namespace {

class TruncationSet : public ::testing::TestWithParam<hostile::Truncated> {};

// glimmora-tool's full-size render of `bytes`, or a null picture when it is refused.
QImage RenderWhole(const TempRoot& root, const QString& name, const QByteArray& bytes) {
    const QString input = root.writeFile(QStringLiteral("in/") + name, bytes);
    const QString output = root.path() + QStringLiteral("/out-") + name + QStringLiteral(".png");
    const hostile::LimitedRun run = hostile::RunToolLimited({QStringLiteral("render"), input, output}, 0, 120);
    if (!run.exited || run.exitCode != 0) return {};
    return QImage(output).convertToFormat(QImage::Format_ARGB32);
}

TEST_P(TruncationSet, ShowsTheRowsThatArrived) {
    const hostile::Truncated& t = GetParam();
    ASSERT_LT(t.kept, t.complete.size());
    TempRoot root;
    const QImage whole = RenderWhole(root, QStringLiteral("whole-") + t.name, t.complete);
    ASSERT_FALSE(whole.isNull()) << "the complete file must render";
    ASSERT_LE(t.rowsShown, whole.height());
    const QImage cut = RenderWhole(root, t.name, hostile::Cut(t.complete, t.kept));
    ASSERT_FALSE(cut.isNull()) << "a picture cut short must still render";
    ASSERT_EQ(cut.size(), whole.size());
    for (int i = 0; i < t.rowsShown; ++i) {
        const int y = t.fromBottom ? whole.height() - 1 - i : i;
        ASSERT_EQ(std::memcmp(cut.constScanLine(y), whole.constScanLine(y), std::size_t(whole.width()) * 4), 0)
            << "row " << y << ", " << i << " of " << t.rowsShown;
    }
    // What did not arrive is not made up: the last row stored differs from the complete
    // picture's (the fixtures' pictures have no blank row).
    const int last = t.fromBottom ? 0 : whole.height() - 1;
    EXPECT_NE(std::memcmp(cut.constScanLine(last), whole.constScanLine(last), std::size_t(whole.width()) * 4), 0);
}

std::string CaseName(const ::testing::TestParamInfo<hostile::Truncated>& info) {
    std::string name;
    for (QChar c : info.param.name) name += c.isLetterOrNumber() ? char(c.toLatin1()) : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Hostile, TruncationSet, ::testing::ValuesIn(hostile::TruncationSet()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TruncationSet);

TEST(TruncationSetTable, NamesAreUnique) {
    std::set<QString> names;
    for (const hostile::Truncated& t : hostile::TruncationSet())
        EXPECT_TRUE(names.insert(t.name).second) << t.name.toStdString();
}

}  // namespace
