#include "toolbar/wnd_main_logo.h"

#include "image/resource_picture.h"

#include <QPainter>

namespace {
const QColor kLogoBack(0x27, 0x27, 0x27);
}

WndMainLogo::WndMainLogo() {
    auto* large = new widget_window::CWidgetItemImage(kItemLarge);
    auto* small = new widget_window::CWidgetItemImage(kItemSmall);
    small->SetVisible(false);
    AddItem(large);
    AddItem(small);
    LoadPictures();
    SetLayout(new CSwitchLayout);
}

void WndMainLogo::LoadPictures() {
    const qreal ratio = devicePixelRatioF() > 1.0 ? 2.0 : 1.0;
    if (ratio == m_loadedRatio) return;
    m_loadedRatio = ratio;
    const struct {
        int id;
        const char* file;
    } pictures[] = {{kItemLarge, "logo-main.png"}, {kItemSmall, "logo-mini.png"}};
    for (const auto& p : pictures) {
        auto* item = static_cast<widget_window::CWidgetItemImage*>(FindItem(p.id));
        int scale = 1;
        LoadResourcePicture(QString::fromLatin1(p.file), item->GetImage(), true, ratio, &scale);
        // Sized to the picture in logical pixels; the layout then gives the visible one the window.
        const FCObjImage& image = item->GetImage();
        if (image.IsValid()) item->SetRect(CWidgetRect(0, 0, image.Width() / scale, image.Height() / scale));
    }
    // The visible one fills the window again (after a change of screen the pictures are new).
    if (CWidgetLayout* layout = GetLayout()) layout->Layout(*this, GetItems());
}

bool WndMainLogo::IsLarge() const {
    const CWidgetItem* large = FindItem(kItemLarge);
    return large && large->IsVisible();
}

void WndMainLogo::SetLarge(bool large) {
    const CWidgetRect& r = large ? kLargeRect : kSmallRect;
    FindItem(kItemLarge)->SetVisible(large);
    FindItem(kItemSmall)->SetVisible(!large);
    // Items keep their rectangles while hidden: the layout must run even when the size stays.
    setGeometry(r.ToQRect());
    Relayout();
    update();
}

void WndMainLogo::OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) {
    LoadPictures();
    dc.fillRect(QRect(left, top, right - left, bottom - top), kLogoBack);
}
