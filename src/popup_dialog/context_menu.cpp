/*
 * Prepares a skinned pop-up list from the picture's state and posts one result to the owner. The
 * constructor keeps the path and picture flag, ShowAt works out the position and creates the
 * window, and InitWindow pairs each skin row with a table entry to set its command, enabled state
 * and icon. A chosen row, a close request and a lost focus all end in Report, where the first one
 * wins.
 */
#include "popup_dialog/context_menu.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app_config.h"
#include "lang/ui_text.h"
#include "platform/skin/skin_list.h"
#include "popup_dialog/menu_commands.h"
#include "popup_dialog/menu_keys.h"

using namespace popup_dialog;

namespace {

// What has to exist before a row is enabled: nothing, a decoded picture, a file on disk, or both
// of the last two.
enum Needs { kAlways, kPicture, kFile, kFileAndPicture };

struct Row {
    int command;
    Needs needs;
    int cellX;  // -1: the icon of the skin
    int destTop;
};

// The order must match the rows of context_menu.xml, because InitWindow pairs the two by index
// alone; a row moved in one place only would get another row's command.
const Row kRows[CContextMenu::kRowCount] = {
    {kCmdOpenFile, kAlways, -1, 8},         {kCmdCopy, kPicture, 20, 8},
    {kCmdDelete, kFile, 40, 8},             {kCmdShowInFolder, kFile, 60, 8},
    {kCmdPrint, kFileAndPicture, 80, 8},    {kCmdSaveAs, kPicture, 100, 8},
    {kCmdActualSize, kPicture, -1, 8},      {kCmdFullScreen, kAlways, -1, 8},
    {kCmdWallpaper, kFileAndPicture, 140, 8}, {kCmdShowInfo, kFileAndPicture, 160, 10},
};
// Zero-based index of the kCmdActualSize entry above. It has to follow that entry if the table is
// reordered, or the fit text lands on another row.
constexpr int kFitRow = 6;

const QString kEnabledSprite = QStringLiteral("images/icon.png");
const QString kDisabledSprite = QStringLiteral("images/disable_icon.png");

// Looks at direct children only, not deeper ones. A row that is no container may itself be the
// label; the result is null when there is none, so callers check it.
skin::CLabelUI* FirstLabel(skin::CControlUI* row) {
    auto* container = dynamic_cast<skin::CContainerUI*>(row);
    if (!container) return dynamic_cast<skin::CLabelUI*>(row);
    for (int i = 0; i < container->GetCount(); ++i)
        if (auto* l = dynamic_cast<skin::CLabelUI*>(container->GetItemAt(i))) return l;
    return nullptr;
}

}  // namespace

CContextMenu::CContextMenu(skin::CMessageTarget owner, const QString& currentPath, bool hasPicture, QWidget* ownerWindow)
    : m_owner(std::move(owner)), m_ownerWindow(ownerWindow), m_path(currentPath), m_hasPicture(hasPicture) {}

// Uses y + height and x + width as exclusive edges, since QRect::bottom() and right() are one
// less. With an owner bottom of 800 and p.y 600, 600 + 366 passes 800, so the top becomes 434;
// with a work area right edge of 1920 and p.x 1800, the left becomes 1660.
QRect CContextMenu::PlaceMenu(const QPoint& p, const QRect& owner, const QRect& work) {
    QRect rc(p, QSize(kWidth, kHeight));
    const int ownerBottom = owner.y() + owner.height();
    if (rc.y() + rc.height() > ownerBottom) rc.moveTop(ownerBottom - kHeight);
    const int workRight = work.x() + work.width();
    if (rc.x() + rc.width() > workRight) rc.moveLeft(workRight - kWidth);
    return rc;
}

void CContextMenu::ShowAt(const QPoint& p) {
    QRect ownerRect;
    if (QWidget* w = m_ownerWindow) ownerRect = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    QScreen* s = QGuiApplication::screenAt(p);
    if (!s) s = QGuiApplication::primaryScreen();
    const QRect work = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    // Without an owner window, or once it has been destroyed and the QPointer is null, the work
    // area bounds the bottom instead.
    if (ownerRect.isEmpty()) ownerRect = work;
    ShowAt(p, ownerRect, work);
}

void CContextMenu::ShowAt(const QPoint& p, const QRect& ownerRect, const QRect& workArea) {
    const QRect rc = PlaceMenu(p, ownerRect, workArea);
    // Stored before Create because InitWindow moves the window to this point.
    m_topLeft = rc.topLeft();
    if (!IsCreated()) Create(skin::MainWindow(), QString(), skin::kDialogStyle & ~skin::kWsVisible, skin::kWsExToolWindow, rc);
    MoveClientTo(m_topLeft);
    ShowWindow(true, true);
    setFocus(Qt::PopupFocusReason);
}

void CContextMenu::InitWindow() {
    CUseZipResourceDuiWnd::InitWindow();
    MoveClientTo(m_topLeft);
    auto* list = FindControlAs<skin::CListUI>(QStringLiteral("list_menu"));
    if (!list) return;
    // Existence is checked once, while the rows are set up; a file deleted while the menu is open
    // does not change them.
    const bool file = !m_path.isEmpty() && QFileInfo::exists(m_path);
    const bool picture = m_hasPicture;
    for (int i = 0; i < kRowCount; ++i) {
        skin::CControlUI* row = list->GetItemAt(i);
        if (!row) {
            skin::Log(QStringLiteral("context_menu.xml has %1 rows, the menu needs %2").arg(i).arg(kRowCount));
            break;
        }
        const Row& r = kRows[i];
        bool enabled = true;
        switch (r.needs) {
            case kAlways: enabled = true; break;
            case kPicture: enabled = picture; break;
            case kFile: enabled = file; break;
            case kFileAndPicture: enabled = file && picture; break;
        }
        row->SetTag(r.command);
        row->SetEnabled(enabled);
        skin::CLabelUI* label = FirstLabel(row);
        if (!label) continue;
        label->SetEnabled(enabled);
        // Each icon is a 20 by 20 cell of the sprite. For kCmdCopy, cellX 20 and destTop 8 give
        // source '20,0,40,20' and dest '12,8,32,28'.
        if (r.cellX >= 0) {
            label->SetBkImage(QStringLiteral("file='%1' source='%2,0,%3,20' dest='12,%4,32,%5'")
                                  .arg(enabled ? kEnabledSprite : kDisabledSprite)
                                  .arg(r.cellX)
                                  .arg(r.cellX + 20)
                                  .arg(r.destTop)
                                  .arg(r.destTop + 20));
        } else {
            // The skin's own image text is kept and just the sprite name is swapped. Neither name
            // contains the other, so a name that is already right stays unchanged.
            QString image = label->GetBkImage();
            if (enabled) image.replace(kDisabledSprite, kEnabledSprite);
            else image.replace(kEnabledSprite, kDisabledSprite);
            label->SetBkImage(image);
        }
        if (i == kFitRow)
            label->SetText(GetUiText(CAppConfig::Instance().fit_flag ? UiText::ContextActual : UiText::ContextFit));
    }
}

void CContextMenu::Report(int command) {
    // A choice can be followed by a loss of focus, which would otherwise post kCmdNoChoice after
    // the real command.
    if (m_reported) return;
    m_reported = true;
    m_owner.Post(kMsgMenuClosed, command, 0);
}

void CContextMenu::Notify(skin::TNotifyUI& msg) {
    if (msg.sType == QLatin1String("itemselect")) {
        auto* list = dynamic_cast<skin::CListUI*>(msg.pSender);
        if (list && list->GetItemAt(int(msg.wParam))) Report(int(list->GetItemAt(int(msg.wParam))->GetTag()));
    }
    CUseZipResourceDuiWnd::Notify(msg);
}

qintptr CContextMenu::HandleMessage(unsigned uMsg, qintptr wParam, qintptr, bool& bHandled) {
    bHandled = false;
    if (uMsg == skin::kMsgClose) {
        bHandled = true;
        Report(kCmdNoChoice);
    } else if (uMsg == skin::kMsgKeyDown) {
        bHandled = MenuKey(FindControlAs<skin::CListUI>(QStringLiteral("list_menu")), int(wParam));
    }
    return 0;
}

qintptr CContextMenu::OnKillFocus(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = true;
    // Focus changes before the window is initialised are not a dismissal, and a report needs a
    // living owner.
    if (m_bInitialized && m_owner.IsAlive()) Report(kCmdNoChoice);
    return 0;
}
