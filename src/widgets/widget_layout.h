#pragma once
// Places a window's items whenever the window's size changes.
#include <deque>

class CWidgetItem;
class CWidgetWindow;

using CWidgetItemList = std::deque<CWidgetItem*>;

class CWidgetLayout {
public:
    virtual ~CWidgetLayout() = default;
    // Sets the item rectangles for the window's current client rectangle.
    virtual void Layout(CWidgetWindow& window, const CWidgetItemList& items) = 0;
};

// Every visible item gets the whole client rectangle; hidden ones keep theirs. Alternatives
// are switched by toggling their visible bits.
class CSwitchLayout : public CWidgetLayout {
public:
    void Layout(CWidgetWindow& window, const CWidgetItemList& items) override;
};
