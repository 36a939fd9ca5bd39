#include "popup_dialog/dlg_feedback.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <atomic>

#include "lang/language.h"
#include "log/my_log.h"
#include "platform/skin/skin_controls.h"
#include "platform/system/component_loader.h"
#include "popup_dialog/feedback_input.h"
#include "popup_dialog/feedback_service.h"
#include "quorra.h"

namespace {

using feedback::CReplyPort;
using feedback::ReplyAction;
using feedback::StopEvent;

const QString kHintColor = QStringLiteral("#FFAAAAAA");

// Set when the process starts; the description's first change of the process clears it and
// leaves the hint mark as it is.
std::atomic<bool> g_firstContentChange{true};

// The HTTP component, loaded once per process and never let go: its request threads may still
// be reporting when nobody needs it any more.
struct QuorraModule {
    platform::Component* module = nullptr;
    QuorraClient* client = nullptr;
    bool usable = false;
};

const QuorraModule& Quorra() {
    static const QuorraModule record = [] {
        QuorraModule r;
        r.module = new platform::Component(QStringLiteral("Quorra.dll"));
        auto init = r.module->Function<QuorraClient* (*)()>("HttpInit");
        const bool complete = r.module->Symbol("HttpUninit") && r.module->Symbol("zlib_uncompress") &&
                              r.module->Symbol("zlib_compress") && r.module->Symbol("zlib_compressBound");
        if (init) r.client = init();
        r.usable = r.module->IsLoaded() && init && complete && r.client;
        return r;
    }();
    return record;
}

// What a running request carries for its callback; freed by the callback (or when the start fails).
struct RequestContext {
    std::shared_ptr<CReplyPort> port;
    StopEvent stop;
};

void OnRequestComplete(void* user, void*, const QuorraCompletion* record) {
    std::unique_ptr<RequestContext> context(static_cast<RequestContext*>(user));
    const ReplyAction action =
        feedback::InterpretReply(record->state, record->http_status, QByteArray(record->body, int(record->body_size)));
    if (action.kind == ReplyAction::Close) context->port->PostClose();
    else if (action.kind == ReplyAction::ShowMessage) context->port->PostResult(action.message);
    context->port->NoteRequestEnded();
}

int ShouldStopRequest(void* user) {
    const auto* context = static_cast<const RequestContext*>(user);
    return context->stop->load() || context->port->IsDetached();
}

// The send worker's task: builds the form request and starts it. Holds no pointer to the dialog,
// only its reply port.
void SendFeedback(const FeedbackParams& params, const QUrl& url, const std::shared_ptr<CReplyPort>& port,
                  const QString& failedText) {
    if (!QFileInfo(platform::ComponentPath(QStringLiteral("Quorra.dll"))).isFile()) return;
    const QuorraModule& quorra = Quorra();
    if (!quorra.usable) return;
    const StopEvent stop = port->NewStopEvent();
    QuorraClient* client = quorra.client;
    bool started = false;
    if (QuorraRequest* request = client->create_request(client)) {
        client->set_option(request, "ungzip", 0);
        client->set_option(request, "gzip", 0);
        client->add_header(request, "Content-Type", "multipart/form-data");
        client->add_form_field(request, "suggest", params.suggest.constData());
        client->add_form_field(request, "email", params.email.constData());
        client->add_form_field(request, "phone", params.phone.constData());
        client->add_form_field(request, "type", "25");
        client->add_form_field(request, "system", params.system.constData());
        if (url.isValid()) {
            auto* context = new RequestContext{port, stop};
            client->set_callback(request, OnRequestComplete, ShouldStopRequest, context);
            const QString address = url.toString(QUrl::FullyEncoded);
            started = client->start(request, QUORRA_KIND_POST_FORM, reinterpret_cast<const char16_t*>(address.utf16()));
            if (!started) delete context;  // start() freed the request and never calls back
        } else {
            client->free_request(request);  // no service configured: nothing goes out
        }
    }
    if (!started) {
        MYLOG_INFO(QStringLiteral("send feedback failed"));
        port->PostResult(failedText);
    }
}

QString FeedbackText(const char* key, const char* builtIn) {
    const QString text = GetLanguageText(QStringLiteral("FEEDBACK"), QString::fromLatin1(key));
    return text.isEmpty() ? QString::fromUtf8(builtIn) : text;
}

}  // namespace

CFeedbackDlg::CFeedbackDlg() : m_port(std::make_shared<CReplyPort>(this)) {}

CFeedbackDlg::~CFeedbackDlg() {
    // Reports still under way now reach nobody, and the last send's stop event ends its request.
    m_port->Detach();
    if (m_sendWorker && m_sendWorker->HasThread()) m_sendWorker->Stop(feedback::CSendWorker::kStopWaitMs);
    m_sendWorker.reset();
    m_resultMessage.clear();
}

QString CFeedbackDlg::HintText() {
    return FeedbackText("HINT", "请详细描述您遇到的问题，信息越详细，越有利于解决问题哦~");
}

QString CFeedbackDlg::SendFailedText() { return FeedbackText("SEND_FAILED", "发送失败，请检查网络"); }

QString& CFeedbackDlg::BrindleFolder() {
    static QString folder;
    return folder;
}

void CFeedbackDlg::InitWindow() {
    CDlgBase::InitWindow();
    // The window keeps the focus at first, so the description shows its hint until the user
    // clicks (or tabs) into it.
    setFocus(Qt::OtherFocusReason);
}

void CFeedbackDlg::SetTip(const char* name, bool visible) {
    if (skin::CControlUI* tip = FindControl(QString::fromLatin1(name)); tip && tip->IsVisible() != visible)
        tip->SetVisible(visible);
}

void CFeedbackDlg::ShowHint() {
    auto* content = FindControlAs<skin::CEditUI>(QStringLiteral("content"));
    if (!content) return;
    content->SetAttribute(QStringLiteral("textcolor"), kHintColor);
    content->SetText(HintText());
    m_hintMark = 1;
}

void CFeedbackDlg::Notify(skin::TNotifyUI& msg) {
    const QString name = msg.pSender ? msg.pSender->GetName() : QString();
    auto* content = FindControlAs<skin::CEditUI>(QStringLiteral("content"));
    if (msg.sType == QLatin1String("windowinit")) {
        if (content) m_typedColor = content->GetTextColor();
        if (skin::CControlUI* tip = FindControl(QStringLiteral("phone_tip"))) m_phoneTipText = tip->GetText();
        QWidget* field = !content ? nullptr
                         : content->IsMultiline() ? static_cast<QWidget*>(content->TextBox())
                                                  : static_cast<QWidget*>(content->LineEdit());
        const bool focused = field && field->hasFocus();
        if (content && !focused) ShowHint();
        SetTip("content_tip", false);
        SetTip("email_tip", false);
        SetTip("phone_tip", false);
    } else if (name == QLatin1String("content") && content) {
        if (msg.sType == QLatin1String("killfocus")) {
            if (content->GetText().isEmpty()) ShowHint();
        } else if (msg.sType == QLatin1String("setfocus")) {
            if (m_hintMark == 1) {
                content->SetText(QString());
                OnContentChanged();  // the live box reports the cleared text as a change
                m_hintMark = 0;
            }
        } else if (msg.sType == QLatin1String("textchanged")) {
            OnContentChanged();
        }
    } else if (msg.sType == QLatin1String("textchanged")) {
        if (name == QLatin1String("email")) SetTip("email_tip", false);
        else if (name == QLatin1String("phone")) SetTip("phone_tip", false);
    }
    CDlgBase::Notify(msg);
}

void CFeedbackDlg::OnContentChanged() {
    if (m_hintMark == 1) {
        if (auto* content = FindControlAs<skin::CEditUI>(QStringLiteral("content")); content && m_typedColor.isValid())
            content->SetAttribute(QStringLiteral("textcolor"),
                                  QStringLiteral("#%1").arg(m_typedColor.rgba(), 8, 16, QLatin1Char('0')).toUpper());
        if (!g_firstContentChange.exchange(false)) m_hintMark = 0;
    } else {
        SetTip("content_tip", false);
    }
}

void CFeedbackDlg::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("cls")) {
        // The main window deletes the dialog; without one to ask, it closes itself.
        if (!skin::PostWindowMessage(skin::MainWindow(), kMsgFeedbackFinished, 0, 0)) Close(2);
    } else if (name == QLatin1String("commit")) {
        OnCommit();
    }
}

void CFeedbackDlg::OnCommit() {
    feedback::WriteCommitTrace(QDateTime::currentDateTime());  // every click, before any check
    bool valid = true;
    if (!feedback::IsDescriptionValid(TextOf("content"), m_hintMark)) {
        valid = false;
        SetTip("content_tip", true);
    }
    if (!feedback::IsEmailValid(TextOf("email"))) {
        valid = false;
        SetTip("email_tip", true);
    }
    if (feedback::IsPhoneValid(TextOf("phone"))) {
        if (valid) Send();
    } else {
        // The tip may still show the last send's message: the phone's own text again.
        if (skin::CControlUI* tip = FindControl(QStringLiteral("phone_tip"))) {
            tip->SetText(m_phoneTipText);
            tip->SetToolTip(QString());
        }
        SetTip("phone_tip", true);
    }
}

QString CFeedbackDlg::TextOf(const char* name) const {
    skin::CControlUI* c = FindControl(QString::fromLatin1(name));
    return c ? c->GetText() : QString();
}

void CFeedbackDlg::Send() {
    FeedbackParams params;
    params.suggest = TextOf("content").trimmed().toUtf8();
    params.email = TextOf("email").trimmed().toUtf8();
    params.phone = TextOf("phone").toUtf8();
    params.system = feedback::SystemDescription(BrindleFolder()).toUtf8();
    if (m_sendWorker) {
        m_sendWorker->Stop(feedback::CSendWorker::kStopWaitMs);
        m_sendWorker.reset();
    }
    m_sendWorker = std::make_unique<feedback::CSendWorker>();
    m_sendWorker->Queue([params, url = feedback::ServiceUrl(), port = m_port, failed = SendFailedText()] {
        SendFeedback(params, url, port, failed);
    });
}

qintptr CFeedbackDlg::HandleCustomMessage(unsigned uMsg, qintptr wParam, qintptr lParam, bool& bHandled) {
    if (uMsg == feedback::kMsgShowResult) {
        m_resultMessage = m_port->ResultMessage();
        if (skin::CControlUI* tip = FindControl(QStringLiteral("phone_tip"))) {
            tip->SetVisible(true);
            tip->SetText(m_resultMessage);
            tip->SetToolTip(m_resultMessage);  // a long message is cut short in the label
        }
    } else if (uMsg == skin::kMsgClose) {
        Close(1);  // the service took the feedback
        bHandled = true;
        return 0;
    }
    return CDlgBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
