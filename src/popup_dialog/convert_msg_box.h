/*
 * Takes the file name and item texts at construction, runs modally through ShowConvertBox, and
 * afterwards answers GetSelection with an index into those same items.
 */
#pragma once
// Asks for the target format of a conversion: a drop-down of item texts and two buttons.
// Result 1 with GetSelection() >= 0 means: convert to that item.
#include <QStringList>

#include "popup_dialog/use_zip_resource_dui_wnd.h"

class CListWnd;

class CConvertMsgBox : public CUseZipResourceDuiWnd {
public:
    CConvertMsgBox(QWidget* owner, const QString& fileName, const QStringList& items);
    ~CConvertMsgBox() override;

    QString GetWindowClassName() const override { return QStringLiteral("CConvertMsgBox"); }
    QString GetSkinFile() const override { return QStringLiteral("convert_box.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    void OnClick(skin::TNotifyUI& msg) override;
    qintptr HandleMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;
    qintptr HandleCustomMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;
    qintptr OnKillFocus(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;
    int OnNcHitTest(const QPoint& clientPt, bool& bHandled) override;

    int ShowConvertBox();
    // Read it together with the result of ShowConvertBox: a row picked before the box was
    // cancelled stays stored.
    int GetSelection() const { return m_selection; }
    CListWnd* GetListWnd() const { return m_list; }

private:
    void SetToggle(bool on);

    QWidget* m_ownerWnd;
    QString m_fileName;
    QStringList m_items;
    // Stays -1 until a row is picked, so a result of 1 alone does not prove a choice.
    int m_selection = -1;
    // Created when the toggle first changes, null before that; owned here and deleted in the
    // destructor.
    CListWnd* m_list = nullptr;
};
