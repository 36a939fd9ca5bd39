#pragma once
// What the feedback service's answer means for the dialog, and the one place through which a
// send reports back to the dialog that made it.
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace feedback {

// Posted to the dialog's window: show the result message.
inline constexpr unsigned kMsgShowResult = 3045;  // 0xBE5

struct ReplyAction {
    enum Kind { Nothing, Close, ShowMessage };
    Kind kind = Nothing;
    QString message;  // for ShowMessage
};

// The answer of one request: `state` and `httpStatus` as the HTTP component reports them,
// `body` the reply (UTF-8). Only an answered request with status 200 and a JSON body counts: a
// non-zero "errno" (any letter case) with a non-empty "msg" text shows that text, a non-zero one
// without it does nothing, and a missing, non-numeric or zero "errno" closes the dialog.
ReplyAction InterpretReply(int state, int httpStatus, const QByteArray& body);

// The stop event of one send ("feed_stop_event"): set when the dialog goes away, which ends the
// request still running for it.
using StopEvent = std::shared_ptr<std::atomic<bool>>;

// Where the sends of one dialog report: the dialog while it lives, nobody after it is gone.
// Shared by the dialog, its send tasks and their running requests; callable on any thread.
class CReplyPort {
public:
    explicit CReplyPort(QObject* dialog) : m_dialog(dialog) {}

    // Window thread, before the dialog goes: later reports reach nobody, and the last send's
    // stop event is set.
    void Detach();
    bool IsDetached() const;

    // Keeps `message` as the result message and posts kMsgShowResult to the dialog; false (and
    // nothing kept) once detached.
    bool PostResult(const QString& message);
    // Posts the close (WM_CLOSE) to the dialog; false once detached.
    bool PostClose();
    // The result message the last kMsgShowResult carried (window thread).
    QString ResultMessage() const;

    // The stop event of the last send: made by the send, set by Detach.
    StopEvent NewStopEvent();

    // Counts the ends of requests (whatever they brought); any thread.
    void NoteRequestEnded() { m_ended.fetch_add(1); }
    int RequestsEnded() const { return m_ended.load(); }

private:
    mutable std::mutex m_mutex;
    QObject* m_dialog;
    QString m_result;
    StopEvent m_stop;
    std::atomic<int> m_ended{0};
};

}  // namespace feedback
