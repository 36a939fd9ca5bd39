#include <gtest/gtest.h>

#include "view_render/async_task.h"

namespace {
class NoWork : public CAsyncTask {
public:
    void Execute() override {}
};
}  // namespace

// The only test of this program: the process's first task must get id 1.
TEST(AsyncTaskIds, StartAtOneAndAreConsecutive) {
    NoWork first;
    NoWork second;
    auto third = std::make_shared<NoWork>();
    EXPECT_EQ(first.GetTaskID(), 1);
    EXPECT_EQ(second.GetTaskID(), 2);
    EXPECT_EQ(third->GetTaskID(), 3);
    EXPECT_TRUE(first.IsKeepRunning());
    first.Cancel();
    EXPECT_FALSE(first.IsKeepRunning());
    EXPECT_EQ(first.GetOwnerWindow(), 0u);
    EXPECT_FALSE(first.HasWork());
}
