#pragma once
// The viewer's main window: its own caption strip, the image view, the toolbar, the menu bar
// button and the logo; the command table that keys, menus and the toolbar feed; full screen,
// placement, the title, dropped files, hand-overs from other viewers and the way out.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <memory>

#include "app/ipc_receivers.h"
#include "ipc/channel_listener.h"
#include "mainwnd/feedback_slot.h"
#include "mainwnd/handover_reception.h"
#include "mainwnd/main_command.h"
#include "mainwnd/title_info.h"
#include "platform/system/handover_channel.h"

class QLabel;
class CPngButton;
class CResizeWorker;
class DlgAbout2;
class WndMainImageView;
class WndMainToolbar;
class WndMainMenubar;
class WndMainLogo;

// Private messages the main window handles.
namespace main_msg {
inline constexpr unsigned kRebuildView = 0x81FC;
inline constexpr unsigned kStartupOpen = 0x81FE;
inline constexpr unsigned kHandoverOpen = 0x81FF;
inline constexpr unsigned kQuickIndexesChanged = 0x8201;
inline constexpr unsigned kDefaultViewerOnOff = 0x8202;
inline constexpr unsigned kMenuClosed = 0x8203;
inline constexpr unsigned kFeedbackFinished = 0x8204;
inline constexpr unsigned kSaveFinished = 0x8205;
inline constexpr unsigned kLockscreenSet = 0x8206;
inline constexpr unsigned kTitleLabelWidth = 0x5220;
inline constexpr int kTimerQuit = 4096;
inline constexpr int kTimerStartTray = 4097;
inline constexpr int kTimerReportStart = 4098;
inline constexpr int kTimerAfterSize = 4099;
inline constexpr int kCaptionHeight = 31;
inline constexpr int kToolbarBand = 62;
}  // namespace main_msg

class CTaviselDlg : public QDialog,
                    public IHandoverTarget,
                    public IHandoverWindow,
                    public IMainCommandTarget,
                    public ITitleSink,
                    public IChannelListener2 {
    Q_OBJECT
public:
    explicit CTaviselDlg(QWidget* parent = nullptr);
    ~CTaviselDlg() override;

    void OnCommand(int id) override;

    // Hand-overs (the receiving rules live in handover_reception).
    qint64 OnCopyData(quintptr wParam, quint32 tag, const QByteArray& data) override;
    bool IsClosing() const override { return m_closing; }
    void BringForward() override;
    void PostOpenSettings() override;
    void RestoreWindow() override;
    void PostLockscreenSet() override;
    void OpenHandedOverFile(const QString& path) override;

    // The tray program's channel: routing id 2; type 2 asks for the quit sequence, every other
    // type is ignored.
    void OnMessage(const IPC::Message& message) override;
    int GetRoutingId() override;
    void OnPeerGone(bool shutdown) override;

    // The title label and the caption.
    int MeasureTitle(const QString& text) override;
    int TitleLabelWidth() const override;
    void ResizeTitleLabel(int width, int height) override;
    void SetTitleLabelText(const QString& text) override;
    void SetCaption(const QString& caption) override;

    bool IsFullScreen() const { return m_fullScreen; }
    WndMainImageView* ImageView() const { return m_imageView; }
    WndMainToolbar* Toolbar() const { return m_toolbar; }
    // Where the children go for the present client size and toolbar dock.
    QRect ImageViewRect() const;
    QRect ToolbarRect() const;

    // Opens a path in the current-image state and shows it.
    void OpenPath(const QString& path);
    // A drop: the first file, when it is a picture. True when it was opened.
    bool OpenDroppedFiles(const QList<QUrl>& urls);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void accept() override {}  // Enter never ends the window
    void reject() override;    // Escape and closing: leave full screen first

private:
    void OnInitDialog();
    void Relayout();
    void PlaceCaptionButtons();
    void ShowImage();
    void StepTo(int step);
    void ToggleFullScreen();
    void ToggleKeepOnTop();
    void OpenFileDialog();
    void ConvertFormat();
    void ShowAbout();
    // Save as (21001) and resize (20010); message 0x8205 ends a background save.
    void SaveAsCommand();
    void ResizeCommand();
    void OnSaveFinished(bool ok, bool reopen);
    // The "SAVE_ERROR" text of section "FILE" in the program's message box, centred.
    void ShowSaveError();
    // Drops waiting resize jobs and lets a running one finish before the window goes.
    void StopResizeWorker();
    void ApplyDefaultViewer(bool on);
    // Usage reports and the quick-indexes flag (usage_reports.cpp).
    void ReportWindowOpened();
    void ReportLaunchSource();
    void TakeQuickIndexesFlag();
    void OnQuickIndexesChanged(qintptr state);
    void QuitSequence();
    void EndDialog();
    void CloseChildDialogs();
    bool StartEdgeResize(const QPoint& globalPos);
    Qt::Edges EdgesAt(const QPoint& globalPos) const;
    void SizeMoveSettled();
    void UpdateTitleFont();
    // The minimum size: 700 x 500 where the screen's work area allows it, the work area where not.
    void FitMinimumToScreen();
    // Keeps the minimum fitted when the window moves to another screen or the work area changes.
    void FollowScreen();

    WndMainImageView* m_imageView = nullptr;
    WndMainToolbar* m_toolbar = nullptr;
    WndMainMenubar* m_menubar = nullptr;
    WndMainLogo* m_logo = nullptr;
    QLabel* m_title = nullptr;
    CPngButton* m_closeButton = nullptr;
    CPngButton* m_maxButton = nullptr;
    CPngButton* m_minButton = nullptr;
    std::unique_ptr<QRect> m_savedRect;  // non-null exactly while in full screen
    QPointer<DlgAbout2> m_about;
    CFeedbackSlot m_feedback;  // command 21804, message 0x8204
    bool m_closing = false;
    bool m_fullScreen = false;
    bool m_initialised = false;
    bool m_sizeMoving = false;
    bool m_repeatQueued = false;  // a held arrow key's step waits to be made
    bool m_followingScreen = false;
    QMetaObject::Connection m_screenWatch;
    int m_trayTimer = 0;
    int m_reportStartTimer = 0;
    int m_quitTimer = 0;
    int m_afterSizeTimer = 0;
    int m_settleTimer = 0;
    platform::HandoverEndpoint m_endpoint;
    struct SaveReply;
    std::shared_ptr<SaveReply> m_saveReply;      // where resize jobs report, shared with them
    std::unique_ptr<CResizeWorker> m_resizeWorker;  // made by the first resize
};
