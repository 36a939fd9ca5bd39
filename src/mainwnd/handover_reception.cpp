/*
 * Refuses a hand-over if the window is closing, the tag differs or decoding fails; otherwise the
 * first matching switch, or else the text as a file path, picks a single action.
 */
#include "mainwnd/handover_reception.h"

#include <QFileInfo>

#include "app/app_ids.h"
#include "app/command_line.h"
#include "app/handover_text.h"
#include "log/my_log.h"

qint64 ReceiveHandover(IHandoverWindow& window, quint32 tag, const QByteArray& data) {
    if (window.IsClosing()) return 0;
    if (tag != app_ids::kHandoverTag) return 0;  // not ours: the default handling takes nothing
    QString text;
    if (!DecodeHandoverText(data, text)) return 0;

    CCommandLine received;
    received.Parse(text);
    if (received.HasSwitch("setting")) {
        window.BringForward();
        window.PostOpenSettings();
    } else if (received.HasSwitch("show-existing")) {
        window.RestoreWindow();
    } else if (received.HasSwitch("LockscreenSet")) {
        MYLOG_INFO("Post LockscreenSet");
        window.PostLockscreenSet();
    } else if (!text.isEmpty() && QFileInfo::exists(text)) {
        // The whole decoded text is the path here. Empty text or a missing file restores the
        // window instead and still answers 1.
        window.OpenHandedOverFile(text);
    } else {
        window.RestoreWindow();
    }
    return 1;
}
