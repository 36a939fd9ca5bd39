#include "image_view/main_view_layout.h"

#include "image_view/wnd_main_image_view.h"
#include "widgets/widget_item.h"
#include "widgets/widget_window.h"

#include <algorithm>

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
        const int g = (r - l - sw) / 2;
        int h = (b - t - sh - 52) / 2, gap = 87;
        if (h + sh + gap + bh > b - t) {
            // A view too short for the gap (a small screen at a large scale factor): the gap
            // closes up and the pair is centred; where even that is too tall the button stays
            // whole at the bottom and the slogan gives way at the top.
            gap = std::clamp(b - t - sh - bh - 16, 0, gap);
            h = (b - t - sh - gap - bh) / 2;
            if (h < 0) h = b - t - sh - gap - bh;
        }
        slogan->SetRect(CWidgetRect(g, h, g + sw, h + sh));
        button->SetRect(CWidgetRect(g + 7, h + sh + gap, g + 7 + bw, h + sh + gap + bh));
    }
}

}  // namespace main_view
