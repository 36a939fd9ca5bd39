#pragma once
// The one feedback dialog the main window holds: made and run for command 21804, deleted for
// message 0x8204 (its close box). Window thread.
#include <memory>

class QWidget;
class CFeedbackDlg;

class CFeedbackSlot {
public:
    CFeedbackSlot();
    ~CFeedbackSlot();
    CFeedbackSlot(const CFeedbackSlot&) = delete;
    CFeedbackSlot& operator=(const CFeedbackSlot&) = delete;

    // Deletes the dialog held before, makes a new one and runs it modally, owned by `owner`;
    // returns when its run has ended. While a run is under way (this call is then further down
    // the stack) the running dialog is only brought forward.
    void Open(QWidget* owner);
    // 0x8204: deletes the dialog. One whose modal run is under way is closed, and deleted as soon
    // as the run has returned.
    void OnFinished();
    // The main window goes: a running dialog ends its run.
    void CloseRunning();

    CFeedbackDlg* Current() const { return m_dialog.get(); }
    bool IsRunning() const { return m_running; }

private:
    std::unique_ptr<CFeedbackDlg> m_dialog;
    bool m_running = false;
    bool m_deleteAfterRun = false;
};
