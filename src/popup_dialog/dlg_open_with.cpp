/*
 * Lets the user pick one program from a list and keeps the pick as a row number in m_chosen, which
 * indexes m_programs. InitWindow fills the list and preselects the first row, and Notify follows
 * the list's events from then on. Choose closes the dialog with 1, after which the caller reads
 * GetChosen.
 */
#include "popup_dialog/dlg_open_with.h"

#include <QFileInfo>

#include "popup_dialog/program_list_ui.h"

DlgOpenWith2::DlgOpenWith2(QString fileName, QList<platform::ProgramChoice> programs)
    : m_fileName(std::move(fileName)), m_programs(std::move(programs)) {}

// An absolute path is used only if the file exists, and a missing one is not retried as a theme
// name. Anything else, such as "image-viewer", is looked up in the icon theme.
QIcon ProgramIcon(const QString& iconText) {
    if (iconText.isEmpty()) return QIcon();
    if (QFileInfo(iconText).isAbsolute()) return QFileInfo::exists(iconText) ? QIcon(iconText) : QIcon();
    return QIcon::fromTheme(iconText);
}

skin::CControlUI* DlgOpenWith2::CreateControl(const QString& className) {
    if (className == QLatin1String("ProgramList")) return new CProgramListUI;
    return nullptr;
}

void DlgOpenWith2::InitWindow() {
    CDlgBase::InitWindow();
    if (skin::CControlUI* name = FindControl(QStringLiteral("filename"))) {
        name->SetText(m_fileName);
        name->SetToolTip(m_fileName);
    }
    auto* list = FindControlAs<CProgramListUI>(QStringLiteral("app_list"));
    if (list) {
        QList<ProgramRow> rows;
        // Rows keep the order of m_programs, so a row number from the list is valid as an index
        // there.
        for (const platform::ProgramChoice& program : m_programs) rows.append({program.name, ProgramIcon(program.icon)});
        list->SetRows(rows);
        list->SetVisible(!m_programs.isEmpty());
        if (!m_programs.isEmpty()) {
            list->SelectRow(0, false);  // the desktop's default program comes first
            m_chosen = 0;
            list->setFocus();
        }
    }
    if (skin::CControlUI* none = FindControl(QStringLiteral("no_app"))) none->SetVisible(m_programs.isEmpty());
    // Has to follow the preselection above, because the button's state is read from m_chosen.
    UpdateOpenButton();
}

void DlgOpenWith2::UpdateOpenButton() {
    if (skin::CControlUI* open = FindControl(QStringLiteral("open"))) open->SetEnabled(m_chosen >= 0);
}

platform::ProgramChoice DlgOpenWith2::GetChosen() const {
    // Both bounds are checked, so an index outside the list yields a default ProgramChoice.
    return m_chosen >= 0 && m_chosen < m_programs.size() ? m_programs[m_chosen] : platform::ProgramChoice();
}

void DlgOpenWith2::Choose() {
    if (m_chosen >= 0) Close(1);
}

void DlgOpenWith2::Notify(skin::TNotifyUI& msg) {
    if (msg.pSender && msg.pSender->GetName() == QLatin1String("app_list")) {
        if (msg.sType == QLatin1String("itemselect")) {
            m_chosen = int(msg.wParam);
            UpdateOpenButton();
        } else if (msg.sType == QLatin1String("itemactivate")) {
            // Activation carries its own row, so the choice is right without relying on an earlier
            // itemselect.
            m_chosen = int(msg.wParam);
            Choose();
        }
    }
    CDlgBase::Notify(msg);
}

void DlgOpenWith2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("open")) Choose();
    else if (name == QLatin1String("cancel") || name == QLatin1String("cls")) Close(2);
}
