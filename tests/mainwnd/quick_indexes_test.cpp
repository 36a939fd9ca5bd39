// The quick-indexes flag between the main window, Brindle beside the program and the tray
// program: taken from the wrapper object when the window starts; each change the settings
// dialog reports (0x8201) goes to the wrapper object and, as message type 1, to the tray.
#include <QFile>
#include <QWidget>

#include <memory>

#include "app_config.h"
#include "integration/brindle_wrapper.h"
#include "ipc/channel_impl.h"
#include "ipc/test_tray_end.h"
#include "mainwnd/main_window_fixture.h"
#include "mainwnd/taviseldlg.h"
#include "platform/skin/skin_common.h"
#include "platform/system/folders.h"

using namespace test_tray_end;

namespace {

class QuickIndexesTest : public MainWindowFixture {
protected:
    void TearDown() override {
        CIPCMessageMgr::Destroy();
        CBrindleWrapper::Destroy();
    }
    static QByteArray Store() {
        QFile f(platform::DataFolder() + "brindle.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The quick-indexes values the tray has received so far.
    static std::vector<int32_t> TrayValues(ServerThread& tray) {
        std::vector<int32_t> values;
        for (const Received& r : tray.recorder.Seen())
            if (r.type == tray_messages::kTypeQuickIndexes && r.ints.size() == 1) values.push_back(r.ints[0]);
        return values;
    }
};

TEST_F(QuickIndexesTest, TakenAtStartAndPassedOnAtEachChange) {
    m_root.writeFile("data/Glimmora/brindle.ini", "[wrapper]\nquick_indexes=0\n");
    CAppConfig::Instance().quick_indexes = 1;
    ServerThread tray;
    auto window = std::make_unique<CTaviselDlg>();
    EXPECT_EQ(CAppConfig::Instance().quick_indexes, 0) << "the flag comes from the wrapper object";
    window->show();
    ASSERT_TRUE(PumpUntil([] { return CIPCMessageMgr::Instance().Channel().Impl() &&
                                      CIPCMessageMgr::Instance().Channel().Impl()->IsPeerKnown(); }));

    struct Change {
        qintptr state;
        int32_t sent;
        const char* stored;
    } changes[] = {{1, 1, "quick_indexes=1"}, {0, 0, "quick_indexes=0"}, {5, 1, "quick_indexes=1"}};
    std::vector<int32_t> expected;
    for (const Change& c : changes) {
        ASSERT_TRUE(skin::PostWindowMessage(window.get(), main_msg::kQuickIndexesChanged, 0, c.state));
        expected.push_back(c.sent);
        EXPECT_TRUE(PumpUntil([&] { return TrayValues(tray) == expected; }, 5s)) << "state " << c.state;
        EXPECT_TRUE(Store().contains(c.stored)) << "state " << c.state << ": " << Store().constData();
    }
    window.reset();
}

}  // namespace
