#pragma once
// Keyboard travel through a menu list: Up and Down move the highlight over the enabled rows,
// Enter chooses the highlighted row as a click would.
#include "platform/skin/skin_list.h"

namespace popup_dialog {

inline bool MenuKey(skin::CListUI* list, int key) {
    if (!list) return false;
    switch (key) {
        case Qt::Key_Up: return list->SelectNext(-1);
        case Qt::Key_Down: return list->SelectNext(1);
        case Qt::Key_Return:
        case Qt::Key_Enter: return list->GetCurSel() >= 0 && list->ItemClicked(list->GetCurSel());
        default: return false;
    }
}

}  // namespace popup_dialog
