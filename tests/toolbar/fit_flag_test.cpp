// The fit flag the context menu reads follows the actual-size button's face: set when a picture
// is shown, cleared when the view leaves the fit ratio (by the button or any other zoom), set
// again when it returns.
#include "toolbar_fixture.h"

#include <QTest>

#include "toolbar/wnd_main_toolbar.h"

using namespace wnd_main_toolbar;

TEST(ToolbarFitFlag, FollowsTheActualSizeFace) {
    TestApp();
    TestLanguage language;
    RecordingMainWindow main;
    main.resize(800, 200);
    auto* toolbar = new WndMainToolbar;
    toolbar->Create(&main, CWidgetRect(0, 100, 600, 160));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    CAppConfig& config = CAppConfig::Instance();

    const struct {
        float ratio;
        float fit;
        bool flag;
    } steps[] = {{0.75f, 0.5f, false}, {1.0f, 0.5f, false}, {0.5f, 0.5f, true}, {0.25f, 0.5f, false}};
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_TRUE(config.fit_flag);
    for (const auto& s : steps) {
        SendUIEvent(CUIEventViewZoomChanged(s.ratio, s.fit));
        EXPECT_EQ(config.fit_flag, s.flag) << s.ratio << " of fit " << s.fit;
    }
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_TRUE(config.fit_flag) << "a new picture is shown fitted";
    config.fit_flag = false;
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_TRUE(config.fit_flag);
}
