/*
 * Supplies the toolbar with its enhancement window: registration installs the drawing hooks and
 * hands the toolbar a factory, and each panel the factory makes holds one CEffectWnd.
 */
#include "mainwnd/enhance_panel.h"

#include "popup_dialog/effect_wnd.h"
#include "toolbar/wnd_main_toolbar.h"
#include "view_render/enhancement_hooks.h"

#include <QPointer>

namespace {

static_assert(CEffectWnd::kMsgEffectChosen == wnd_main_toolbar::kMsgEnhanceClosed,
              "the panel reports with the message the toolbar waits for");

// The toolbar's handle on a panel: destroying it destroys the window.
class EnhancePanel final : public wnd_main_toolbar::IEnhanceWindow {
public:
    explicit EnhancePanel(WndMainToolbar& toolbar) : m_window(new CEffectWnd(&toolbar)) {}
    ~EnhancePanel() override { delete m_window.data(); }
    void ShowAt(const QRect& button) override {
        if (m_window) m_window->ShowAt(button);
    }

private:
    // Turns null if the window is destroyed elsewhere first; ShowAt then does nothing and the
    // destructor deletes a null pointer, which has no effect.
    QPointer<CEffectWnd> m_window;
};

}  // namespace

void RegisterEnhancePanel() {
    view_render::InstallEnhancementHooks();
    wnd_main_toolbar::SetEnhanceWindowFactory(
        [](WndMainToolbar& toolbar) -> std::unique_ptr<wnd_main_toolbar::IEnhanceWindow> {
            return std::make_unique<EnhancePanel>(toolbar);
        });
}
