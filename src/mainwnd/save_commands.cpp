// The main window's save-as (21001) and resize (20010) commands, and the end of a background
// save (message 0x8205).
#include "mainwnd/taviseldlg.h"

#include <mutex>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "image_view/wnd_main_image_view.h"
#include "integration/usage_stats.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "mainwnd/resize_worker.h"
#include "mainwnd/trace.h"
#include "platform/skin/skin_common.h"
#include "popup_dialog/dlg_resize_image.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/save_as_dialog.h"
#include "toolbar/wnd_main_toolbar.h"

namespace {

// How long the way out waits for a resize job that outlived Stop's two seconds: a save is let
// finish rather than have the picture released under it.
constexpr unsigned kExitJobWaitMs = 60000;

}  // namespace

// Where a job reports its end: the window until it goes, then nobody.
struct CTaviselDlg::SaveReply {
    std::mutex lock;
    QObject* window = nullptr;
    void Post(bool ok, bool reopen) {
        std::lock_guard<std::mutex> guard(lock);
        if (window) skin::PostWindowMessage(window, main_msg::kSaveFinished, ok ? 1 : 0, reopen ? 1 : 0);
    }
    void Forget() {
        std::lock_guard<std::mutex> guard(lock);
        window = nullptr;
    }
};

void CTaviselDlg::SaveAsCommand() {
    m_imageView->CloseContextMenu();
    CCurrentImageState& image = CCurrentImageState::Instance();
    if (!image.GetPicture()) return;
    DlgSaveAsFile dialog(this);
    dialog.SetCurrentPath(image.GetPath());
    if (!dialog.DoModal()) return;
    image.SaveAs(dialog.GetChosenPath(), CAppConfig::Instance().save_jpeg_quality);  // reports a failure itself
}

void CTaviselDlg::ResizeCommand() {
    CCurrentImageState& image = CCurrentImageState::Instance();
    if (!image.GetPicture()) return;
    ReportFeature(QStringLiteral("clip"));
    DlgResizeImage2 dialog;
    if (dialog.DoModal() != 1) return;
    m_imageView->ShowSavingTip();
    glimmora_trace::Event(QStringLiteral("saving tip shown"));
    m_toolbar->setEnabled(false);
    if (!m_saveReply) {
        m_saveReply = std::make_shared<SaveReply>();
        m_saveReply->window = this;
    }
    if (!m_resizeWorker) m_resizeWorker = std::make_unique<CResizeWorker>();
    const int width = dialog.GetNewWidth();
    const int height = dialog.GetNewHeight();
    const QString target = dialog.GetTargetPath();
    const bool queued = m_resizeWorker->Queue([reply = m_saveReply, width, height, target] {
        bool same = false;
        const bool ok = CCurrentImageState::Instance().SaveResized(width, height, target, &same);
        reply->Post(ok, same);
    });
    if (!queued) OnSaveFinished(false, false);
}

void CTaviselDlg::OnSaveFinished(bool ok, bool reopen) {
    m_toolbar->setEnabled(true);
    if (!ok) ShowSaveError();
    if (reopen) OpenPath(CCurrentImageState::Instance().GetPath());
    else m_imageView->OnSavingFinished();
    glimmora_trace::Event(QStringLiteral("save finished %1%2").arg(ok ? "ok" : "failed", reopen ? " reopen" : ""));
}

void CTaviselDlg::ShowSaveError() {
    ShowMessageBox(this, GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR")), kMsgBoxOk,
                   QStringLiteral("center"));
}

void CTaviselDlg::StopResizeWorker() {
    if (m_saveReply) m_saveReply->Forget();  // nothing is posted to a window that is going
    if (!m_resizeWorker) return;
    if (!m_resizeWorker->Stop(2000)) {
        MYLOG_INFO("a resize job is still running at the way out: it is let finish");
        if (!m_resizeWorker->WaitAllEnded(kExitJobWaitMs)) MYLOG_INFO("the resize job did not finish in time");
    }
    m_resizeWorker.reset();
}
