#include "popup_dialog/feedback_reply.h"

#include <cjson/cJSON.h>

#include "platform/skin/skin_common.h"

namespace feedback {

namespace {

// The component's state of a request that got an answer (components/quorra/quorra.h).
constexpr int kStateAnswered = 2;

}  // namespace

ReplyAction InterpretReply(int state, int httpStatus, const QByteArray& body) {
    ReplyAction action;
    if (state != kStateAnswered || httpStatus != 200) return action;
    cJSON* root = cJSON_ParseWithLength(body.constData(), size_t(body.size()));
    if (!root) return action;
    const cJSON* err = cJSON_GetObjectItem(root, "errno");  // names match in any letter case
    if (cJSON_IsNumber(err) && err->valueint != 0) {  // valueint: the number cut to an int, clamped
        const cJSON* msg = cJSON_GetObjectItem(root, "msg");
        const char* text = cJSON_IsString(msg) ? cJSON_GetStringValue(msg) : nullptr;
        if (text && *text) {
            action.kind = ReplyAction::ShowMessage;
            action.message = QString::fromUtf8(text);
        }
    } else {
        action.kind = ReplyAction::Close;
    }
    cJSON_Delete(root);
    return action;
}

void CReplyPort::Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialog = nullptr;
    if (m_stop) m_stop->store(true);
}

bool CReplyPort::IsDetached() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialog == nullptr;
}

bool CReplyPort::PostResult(const QString& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dialog) return false;
    m_result = message;
    return skin::PostWindowMessage(m_dialog, kMsgShowResult, 0, 0);
}

bool CReplyPort::PostClose() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Posted while the lock holds the dialog: it cannot be gone before the event is queued, and
    // a queued event of a destroyed window is dropped with it.
    return m_dialog && skin::PostWindowMessage(m_dialog, skin::kMsgClose, 0, 0);
}

QString CReplyPort::ResultMessage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

StopEvent CReplyPort::NewStopEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = std::make_shared<std::atomic<bool>>(m_dialog == nullptr);
    return m_stop;
}

}  // namespace feedback
