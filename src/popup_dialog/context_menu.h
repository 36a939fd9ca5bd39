#pragma once
// The image view's context menu. Like the main menu it only reports: the chosen command id,
// or -1 without a choice, goes to its owner with kMsgMenuClosed.
#include <QPointer>

#include "popup_dialog/use_zip_resource_dui_wnd.h"

class CContextMenu : public CUseZipResourceDuiWnd {
public:
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 366;
    static constexpr int kRowCount = 10;

    // `owner` receives kMsgMenuClosed; `ownerWindow` (the image view) bounds the menu's bottom.
    // `currentPath` is the opened picture's path (may be empty), `hasPicture` whether a decoded
    // picture exists; they decide which rows are enabled.
    CContextMenu(skin::CMessageTarget owner, const QString& currentPath, bool hasPicture,
                 QWidget* ownerWindow = nullptr);

    QString GetWindowClassName() const override { return QStringLiteral("CContextMenu"); }
    QString GetSkinFile() const override { return QStringLiteral("context_menu.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    qintptr HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;
    qintptr OnKillFocus(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;

    // Opens at a screen point: kept above the owner window's bottom and left of the work
    // area's right edge.
    void ShowAt(const QPoint& p);
    void ShowAt(const QPoint& p, const QRect& ownerRect, const QRect& workArea);
    static QRect PlaceMenu(const QPoint& p, const QRect& ownerRect, const QRect& workArea);

private:
    void Report(int command);

    skin::CMessageTarget m_owner;
    QPointer<QWidget> m_ownerWindow;
    QString m_path;
    bool m_hasPicture;
    QPoint m_topLeft;
    bool m_reported = false;
};
