#include "image_view/main_view_layout.h"

#include "image_view/wnd_main_image_view.h"
#include "widgets/widget_item.h"
#include "widgets/widget_window.h"

namespace main_view {

void CMainViewLayout::Layout(CWidgetWindow& window, const CWidgetItemList& items) {
    const CWidgetRect client = window.GetClientRect();
    const int l = client.left, t = client.top, r = client.right, b = client.bottom;
    CWidgetItem* slogan = nullptr;
    CWidgetItem* button = nullptr;
    for (CWidgetItem* item : items) {
        switch (item->GetId()) {
        case kItemTurnPrevious: item->SetRect(CWidgetRect(l, t, l + m_indicatorWidth, b)); break;
        case kItemTurnNext: item->SetRect(CWidgetRect(r - m_indicatorWidth, t, r, b)); break;
        case kItemLoadError:
        case kItemLoading: item->SetRect(client); break;
        case kItemWelcomeOpen: button = item; break;
        case kItemWelcomeSlogan: slogan = item; break;
        case kItemFileMissing:
        case kItemSaving: {
            const int x = (r - l - kTipWidth) / 2, y = (b - t - kTipHeight) / 2;
            item->SetRect(CWidgetRect(x, y, x + kTipWidth, y + kTipHeight));
            break;
        }
        default: break;
        }
    }
    if (button && slogan) {
        const int sw = slogan->Width(), sh = slogan->Height();
        const int bw = button->Width(), bh = button->Height();
        const int g = (r - l - sw) / 2, h = (b - t - sh - 52) / 2;
        slogan->SetRect(CWidgetRect(g, h, g + sw, h + sh));
        button->SetRect(CWidgetRect(g + 7, h + sh + 87, g + 7 + bw, h + sh + 87 + bh));
    }
}

}  // namespace main_view
