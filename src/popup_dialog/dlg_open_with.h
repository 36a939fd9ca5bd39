#pragma once
// Our own "open with" chooser, for desktops without a chooser of their own: the programs
// installed for the picture's type, icons and names in a list, "open" and "cancel". 1: open
// the chosen program (GetChosen); 2: cancelled or closed. With no program the list gives way
// to a line saying so, and "open" stays disabled.
#include <QList>

#include "platform/shell/app_chooser.h"
#include "popup_dialog/use_zip_resource_dui_wnd.h"

class CProgramListUI;

class DlgOpenWith2 : public CDlgBase {
public:
    DlgOpenWith2(QString fileName, QList<platform::ProgramChoice> programs);
    QString GetWindowClassName() const override { return QStringLiteral("DlgOpenWith2"); }
    QString GetSkinFile() const override { return QStringLiteral("openwith.xml"); }
    skin::CControlUI* CreateControl(const QString& className) override;
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    void OnClick(skin::TNotifyUI& msg) override;

    // The chosen program's row, -1 before a choice.
    int GetChosenIndex() const { return m_chosen; }
    // The chosen program; an empty id before a choice.
    platform::ProgramChoice GetChosen() const;
    const QList<platform::ProgramChoice>& Programs() const { return m_programs; }

private:
    void UpdateOpenButton();
    void Choose();

    QString m_fileName;
    QList<platform::ProgramChoice> m_programs;
    int m_chosen = -1;
};

// A program's icon from its desktop entry's Icon value: a file path or a theme name; null
// when neither gives a picture.
QIcon ProgramIcon(const QString& iconText);
