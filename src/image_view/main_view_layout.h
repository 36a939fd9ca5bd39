#pragma once
// Places the image view's items: the page-turn arrows along the edges, the loading animation
// and the load error over the whole view, the tips and the welcome screen in the middle (its
// open button kept whole in a view too short for the usual gap below the slogan).
#include "widgets/widget_layout.h"

namespace main_view {

class CMainViewLayout : public CWidgetLayout {
public:
    // The width of the arrow picture, in logical pixels.
    explicit CMainViewLayout(int indicatorWidth) : m_indicatorWidth(indicatorWidth) {}
    void Layout(CWidgetWindow& window, const CWidgetItemList& items) override;
    int IndicatorWidth() const { return m_indicatorWidth; }

private:
    int m_indicatorWidth;
};

}  // namespace main_view
