// The feedback dialog in a program folder without the HTTP component: a valid "commit" changes
// nothing on screen and sends nothing.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "feedback_fixture.h"
#include "platform/system/component_loader.h"
#include "support/loopback_http_server.h"

namespace {

TEST(FeedbackWithoutComponent, ValidCommitChangesNothing) {
    UseStagedSkins();
    ASSERT_FALSE(QFileInfo::exists(platform::ComponentPath(QStringLiteral("Quorra.dll"))));
    LoopbackHttpServer server({200, R"({"errno":0})"});
    ASSERT_GT(server.Port(), 0);
    SetFeedbackHost(server.HostAndPort());
    auto dlg = ShowFeedbackDialog();
    FillIn(dlg.get(), QStringLiteral("x"), QStringLiteral("a@b"), QStringLiteral("13800138000"));
    ClickControl(dlg.get(), QStringLiteral("commit"));
    // The send task ends at once; its worker is stopped (and waited for) by a second send.
    ClickControl(dlg.get(), QStringLiteral("commit"));
    QApplication::processEvents();
    for (const char* tip : {"content_tip", "email_tip", "phone_tip"}) EXPECT_FALSE(TipShown(dlg.get(), tip)) << tip;
    EXPECT_FALSE(dlg->IsClosed());
    dlg.reset();  // waits for the send worker
    EXPECT_TRUE(server.Requests().isEmpty());
}

}  // namespace
