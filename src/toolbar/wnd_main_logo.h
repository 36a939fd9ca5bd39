#pragma once
// The logo in the main window's top-left corner: the word mark on the welcome screen, the
// small mark while a picture is shown.
#include "widgets/widget_window.h"

class WndMainLogo : public CWidgetWindow {
public:
    enum { kItemLarge = 0, kItemSmall = 1 };
    static constexpr CWidgetRect kLargeRect{9, 6, 9 + 95, 6 + 23};
    static constexpr CWidgetRect kSmallRect{11, 6, 11 + 27, 6 + 23};

    WndMainLogo();

    // Moves and sizes the window (parent coordinates) and shows the matching picture.
    void SetLarge(bool large);
    bool IsLarge() const;

    void OnDrawBackground(QPainter& dc, int left, int top, int right, int bottom) override;

private:
    void LoadPictures();

    qreal m_loadedRatio = 0;
};
