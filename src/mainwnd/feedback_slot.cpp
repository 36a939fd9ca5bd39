/*
 * Keeps one feedback dialog through its modal run: Open blocks while the dialog runs, and calls
 * that arrive meanwhile ask it to close or bring it forward.
 */
#include "mainwnd/feedback_slot.h"

#include "popup_dialog/dlg_feedback.h"

CFeedbackSlot::CFeedbackSlot() = default;

CFeedbackSlot::~CFeedbackSlot() = default;

void CFeedbackSlot::Open(QWidget* owner) {
    if (m_running) {
        m_dialog->ShowWindow(true, true);
        m_dialog->raise();
        return;
    }
    // Frees the old dialog before the new one is built; the assignment below alone would build
    // first.
    m_dialog.reset();
    m_dialog = std::make_unique<CFeedbackDlg>();
    CFeedbackDlg* dialog = m_dialog.get();
    m_running = true;
    dialog->DoModalOwned(owner);
    m_running = false;
    if (m_deleteAfterRun) {
        m_deleteAfterRun = false;
        m_dialog.reset();
    }
}

void CFeedbackSlot::OnFinished() {
    if (!m_dialog) return;
    if (m_running) {
        // Freed by Open once the run it is in has unwound, never under it.
        m_deleteAfterRun = true;
        m_dialog->Close(2);
        return;
    }
    m_dialog.reset();
}

void CFeedbackSlot::CloseRunning() {
    if (m_dialog && m_running) m_dialog->Close(2);
}
