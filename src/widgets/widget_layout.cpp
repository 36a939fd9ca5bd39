/*
 * Reads the client rectangle once and copies it to the items; repainting is left to the caller.
 */
#include "widgets/widget_layout.h"

#include "widgets/widget_item.h"
#include "widgets/widget_window.h"

void CSwitchLayout::Layout(CWidgetWindow& window, const CWidgetItemList& items) {
    const CWidgetRect client = window.GetClientRect();
    for (CWidgetItem* item : items) {
        if (item->IsVisible()) item->SetRect(client);
    }
}
