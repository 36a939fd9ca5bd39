#pragma once
// The feedback dialog: a description of the problem, an e-mail address and a mobile number,
// checked on the window thread and sent to the feedback service by a worker thread through the
// HTTP component (Quorra). An accepted send closes the dialog; a refused one shows the service's
// message under the phone box. Window thread only.
#include <QByteArray>
#include <QColor>
#include <QString>

#include <memory>

#include "popup_dialog/feedback_reply.h"
#include "popup_dialog/feedback_send_worker.h"
#include "popup_dialog/use_zip_resource_dui_wnd.h"

// Posted to the application's main window when the close box is clicked: delete the dialog.
inline constexpr unsigned kMsgFeedbackFinished = 0x8204;

// The parameters of one send, UTF-8.
struct FeedbackParams {
    QByteArray suggest;
    QByteArray email;
    QByteArray phone;
    QByteArray system;
};

class CFeedbackDlg : public CDlgBase {
public:
    CFeedbackDlg();
    // Ends any send still running for this dialog; a reply that comes later reaches nothing.
    ~CFeedbackDlg() override;

    QString GetWindowClassName() const override { return QStringLiteral("CFeedbackDlg"); }
    QString GetSkinFile() const override { return QStringLiteral("questionnaire.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    void OnClick(skin::TNotifyUI& msg) override;
    qintptr HandleCustomMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) override;

    int HintMark() const { return m_hintMark; }
    QString ResultMessage() const { return m_resultMessage; }
    // Where sends report (tests follow a send through it).
    std::shared_ptr<feedback::CReplyPort> ReplyPort() const { return m_port; }

    // The grey hint of the description box and the message of a failed start, in the run's language.
    static QString HintText();
    static QString SendFailedText();
    // The folder Brindle is looked for in, relative to the program folder (tests move it).
    static QString& BrindleFolder();

private:
    void ShowHint();
    void OnContentChanged();
    void OnCommit();
    void Send();
    void SetTip(const char* name, bool visible);
    QString TextOf(const char* name) const;

    int m_hintMark = 0;
    std::unique_ptr<feedback::CSendWorker> m_sendWorker;
    std::shared_ptr<feedback::CReplyPort> m_port;
    QString m_resultMessage;
    QColor m_typedColor;     // the description's text colour from the skin, for the user's own text
    QString m_phoneTipText;  // the phone tip's own text from the skin
};
