// The main window as the tray channel's listener: routing id 2, quit on type 2 alone.
#include <QApplication>
#include <QFile>

#include <memory>

#include <QWidget>

#include "app_config.h"
#include "ipc/channel_impl.h"
#include "ipc/test_tray_end.h"
#include "mainwnd/main_window_fixture.h"
#include "mainwnd/taviseldlg.h"
#include "platform/system/folders.h"

using namespace test_tray_end;

namespace {

class TrayListenerTest : public MainWindowFixture {
protected:
    void TearDown() override { CIPCMessageMgr::Destroy(); }
};

TEST_F(TrayListenerTest, OnlyTheQuitRequestRoutedToTheWindowRunsTheQuitSequence) {
    ServerThread tray;
    auto window = std::make_unique<CTaviselDlg>();
    window->show();
    EXPECT_EQ(window->GetRoutingId(), 2);
    ASSERT_TRUE(PumpUntil([] { return CIPCMessageMgr::Instance().Channel().Impl() &&
                                      CIPCMessageMgr::Instance().Channel().Impl()->IsPeerKnown(); }));
    // Routing id 2 of another type reaches the window and is ignored; routing id 1 never
    // reaches it, whatever its type; broadcasts of other types are ignored too.
    tray.Run([](CChannel& channel) {
        channel.Send(IPC::Message(2, 3, 2), false, false);
        channel.Send(IPC::Message(1, 2, 2), false, false);
        channel.Send(IPC::Message(0, 5, 2), false, false);
    });
    PumpFor(300ms);
    EXPECT_FALSE(window->IsClosing());
    EXPECT_TRUE(window->isVisible());

    CAppConfig::Instance().max_zoom_ratio = 17;
    tray.Run([](CChannel& channel) { channel.Send(IPC::Message(2, 2, 2), false, false); });
    ASSERT_TRUE(PumpUntil([&] { return window->IsClosing(); }, 3s));
    PumpUntil([&] { return !window->isVisible(); }, 500ms);
    EXPECT_FALSE(window->isVisible());
    window.reset();  // before the quit sequence's one-second end of the process
    // The window saved the settings on its way out, and left the channel.
    const QByteArray saved = [] {
        QFile f(platform::DataFolder() + "config.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(saved.contains("max_zoom_ratio=17")) << saved.constData();
    EXPECT_FALSE(CIPCMessageMgr::Instance().Channel().IsConnected());
}

}  // namespace
