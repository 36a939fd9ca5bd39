/*
 * Builds the main viewer window and ties together its image view, toolbar, caption strip, folder
 * list and messages from other processes. Keys, buttons and posted messages mostly lead to
 * OnCommand or OpenPath; OpenPath gives the path to CCurrentImageState and then lets the view show
 * it. Picture state and folder list report back through hooks that feed the title and the picture
 * cache. Children must exist before the stored window position is restored. On the way out running
 * child dialogs are ended first, and the destructor withdraws what still refers to the window.
 */
#include "mainwnd/taviseldlg.h"

#include "platform/imaging/qt_picture_read.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/app_ids.h"
#include "app/command_line.h"
#include "app/instance_control.h"
#include "app_config.h"
#include "decode/current_image_state.h"
#include "decode/picture_type.h"
#include "folder/folder_list_instance.h"
#include "ipc/ipc_message.h"
#include "ipc/ipc_message_mgr.h"
#include "ipc/tray_messages.h"
#include "image_view/wnd_main_image_view.h"
#include "integration/start_default_viewer_check.h"
#include "lang/language.h"
#include "log/my_log.h"
#include "mainwnd/convert_targets.h"
#include "mainwnd/enhance_panel.h"
#include "mainwnd/info_panel.h"
#include "mainwnd/main_accelerators.h"
#include "mainwnd/resize_worker.h"
#include "mainwnd/trace.h"
#include "platform/skin/skin_common.h"
#include "platform/system/folders.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/open_file_dialog.h"
#include "popup_dialog/png_button.h"
#include "popup_dialog/small_dialogs.h"
#include "toolbar/wnd_main_logo.h"
#include "toolbar/wnd_main_menubar.h"
#include "toolbar/wnd_main_toolbar.h"
#include "view_render/system_cache.h"

// Called by the constructor before OnInitDialog, where the caption buttons load their pictures.
void InitCaptionPictures();

namespace {

const QColor kBackground(39, 39, 39);
// The smallest window the layout is made for, in logical pixels.
constexpr QSize kMinimumSize(700, 500);
const QColor kTitleText(238, 238, 238);
// Measured inwards from the window's outer frame, because a frameless window has no border of its
// own to grab.
constexpr int kResizeBorder = 5;

// Every pattern of the open dialog's one filter entry.
const char* const kOpenPatterns =
    "*.bmp *.dib *.jpg *.jpeg *.jfif *.jpe *.gif *.tiff *.tif *.png *.ico *.psd *.cut *.dds *.exr *.g3 *.hdr "
    "*.iff *.lbm *.j2k *.j2c *.jng *.jp2 *.jxr *.wdp *.hdp *.koa *.pcd *.pcx *.pfm *.pct *.pict *.pic *.pbm "
    "*.pgm *.ppm *.ras *.sgi *.rgb *.rgba *.bw *.tga *.targa *.wap *.wbmp *.wbm *.webp *.xbm *.xpm *.3fr *.arw "
    "*.bay *.bmq *.cap *.cine *.cr2 *.crw *.cs1 *.dc2 *.dcr *.drf *.dsc *.dng *.erf *.fff *.ia *.iiq *.k25 "
    "*.kc2 *.kdc *.mdc *.mef *.mos *.mrw *.nef *.nrw *.orf *.pef *.ptx *.pxn *.qtk *.raf *.raw *.rdc *.rw2 "
    "*.rwl *.rwz *.sr2 *.srf *.srw *.sti *.x3f";

QFont TitleFont(bool bold) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}


}  // namespace

CTaviselDlg::CTaviselDlg(QWidget* parent) : QDialog(parent) {
    InitCaptionPictures();
    setObjectName(app_ids::kMainWindowClass);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint);
    // Tells Qt that the window paints all its pixels, so no background is cleared first;
    // paintEvent must therefore fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Must precede OnInitDialog, which takes minimumSize() as the size of the window's default
    // place.
    FitMinimumToScreen();
    setAcceptDrops(true);
    setWindowIcon(QIcon(QPixmap::fromImage(imaging::ReadPictureOfItsType(platform::ProgramFolder() + "resources/icons/glimmora-256.png"))));
    OnInitDialog();
}

CTaviselDlg::~CTaviselDlg() {
    m_defaultViewerCheck.reset();  // waits for a check still asking the association component
    // Can block: up to two seconds for the running job, then up to sixty more if that was not
    // enough.
    StopResizeWorker();
    qApp->removeEventFilter(this);
    // Another target may have been set since; only this window's own registration is taken back.
    if (GetHandoverTarget() == this) SetHandoverTarget(nullptr);
    CTitleInfo::Instance().SetSink(nullptr);
    // The picture state and the title object are not owned by the window. The title sink and the
    // save-error hook hold `this`, so they are cleared before the window is gone.
    CCurrentImageState::Instance().SetTitleHook({});
    CCurrentImageState::Instance().SetSaveErrorHook({});
    CAppConfig& config = CAppConfig::Instance();
    // Puts the windowed rectangle back, so that StorePosition does not record the full-screen size
    // as the window's normal place.
    if (m_fullScreen && m_savedRect) setGeometry(*m_savedRect);
    config.StorePosition(this);
    config.Save();
    // The window leaves the listener list before the channel is closed.
    CIPCMessageMgr::Instance().RemoveListener(this);
    CIPCMessageMgr::Instance().Disconnect();
}

void CTaviselDlg::OnInitDialog() {
    using namespace main_msg;
    main_view::SetFolderList(&GetCurrentFolderImage());
    m_imageView = new WndMainImageView(this);
    // Both factories are in place before the toolbar exists, so its buttons find them from the
    // first click.
    RegisterEnhancePanel();
    RegisterInfoPanel();
    m_toolbar = new WndMainToolbar();
    m_toolbar->SetFolderList(&GetCurrentFolderImage());
    m_toolbar->Create(this, CWidgetRect::FromQRect(ToolbarRect()));
    m_logo = new WndMainLogo();
    m_logo->Create(this, CWidgetRect(9, 6, 103, 30));
    m_menubar = new WndMainMenubar();
    m_menubar->Create(this, CWidgetRect(width() - 120, 1, width() - 90, 31));
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, kTitleText);
    m_title->setPalette(palette);
    m_title->setFont(TitleFont(true));
    m_closeButton = new CPngButton(this);
    m_maxButton = new CPngButton(this);
    m_minButton = new CPngButton(this);
    m_closeButton->LoadPng(155, 3, CPngButton::kLeaveNormal);
    m_maxButton->LoadPng(154, 3, CPngButton::kLeaveNormal);
    m_minButton->LoadPng(157, 3, CPngButton::kLeaveNormal);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { OnCommand(main_cmd::kCloseButton); });
    connect(m_maxButton, &QAbstractButton::clicked, this, [this] { OnCommand(main_cmd::kMaximiseButton); });
    connect(m_minButton, &QAbstractButton::clicked, this, [this] { OnCommand(main_cmd::kMinimiseButton); });

    // The title follows the picture, its position in the folder and the zoom.
    CTitleInfo::Instance().SetSink(this);
    CCurrentImageState::Instance().SetTitleHook(
        [](const QString& path, const CExifInfo* metadata, imaging::Size size) {
            CTitleInfo::Instance().SetFile(path, metadata, size.width, size.height);
        });
    CCurrentImageState::Instance().SetSaveErrorHook([this] { ShowSaveError(); });
    CCurrentFolderImage& folder = GetCurrentFolderImage();
    // Neither folder hook captures the window, which is why the destructor can leave both in
    // place.
    folder.SetPositionHook([](int index, int count) { CTitleInfo::Instance().SetPosition(index, count); });
    folder.SetCurrentHook([](const QString& f, int index, const std::deque<QString>& names) {
        CSystemCache::Instance().SetCurrent(f, index, names);
    });

    // Handler and caption provider are set before listening starts, so the first hand-over already
    // finds them. The sender handle is not used here and is passed as 0.
    m_endpoint.SetDataHandler([this](quint32 tag, const QByteArray& data) { return OnCopyData(0, tag, data); });
    m_endpoint.SetCaptionProvider([this] { return windowTitle(); });
    m_endpoint.ListenAsMainWindow(app_ids::kMainWindowClass);
    SetHandoverTarget(this);

    CIPCMessageMgr::Instance().Connect();
    CIPCMessageMgr::Instance().AddListener(this);

    setWindowTitle(app_ids::kIdleCaption);
    // The place a window restored as maximised goes back to (and keeps where nothing maximises
    // it): centred in the work area at the minimum size, never Qt's default of 640 x 480.
    if (const QScreen* shown = screen()) {
        // In a work area of 1920 x 1040 at the origin, a 700 x 500 window is placed at 610, 270.
        const QRect work = shown->availableGeometry();
        QRect place(QPoint(), minimumSize());
        place.moveCenter(work.center());
        setGeometry(place);
    }
    // Only now that every child exists: restoring a maximised window shows it at once, and
    // children made after their parent is shown would stay hidden.
    CAppConfig::Instance().RestorePosition(this);
    // Qt holds back the resize event of a window not yet shown, so the children are placed here
    // explicitly.
    Relayout();
    PlaceCaptionButtons();
    ReportWindowOpened();

    // The command line's picture is opened before the window is shown, so its decode runs on the
    // workers while the window maps and paints; the default-viewer check once the window runs.
    OpenPath(CCommandLine::Instance().GetFilePath());
    QTimer::singleShot(0, this, [this] { StartDefaultViewerCheck(); });
    const CCommandLine& commandLine = CCommandLine::Instance();
    // --setting wins when both switches are given. Either request is deferred to the event loop,
    // so no dialog runs inside the constructor.
    if (commandLine.HasSwitch("--setting"))
        QTimer::singleShot(0, this, [this] { OnCommand(main_cmd::kSettings); });
    else if (commandLine.HasSwitch("--LockscreenSet"))
        PostLockscreenSet();

    // Installed on the application, so the filter sees the events of every widget, dialogs
    // included; eventFilter sorts out those of this window.
    qApp->installEventFilter(this);
    // Both timers fire after a second, and timerEvent kills each on its first tick, so tray start
    // and launch report happen once, after the window is up.
    m_trayTimer = startTimer(1000);
    m_reportStartTimer = startTimer(1000);
    TakeQuickIndexesFlag();
    m_initialised = true;
}

// ---- layout ---------------------------------------------------------------------------------

void CTaviselDlg::FitMinimumToScreen() {
    // A screen smaller than the minimum in logical pixels (a small screen at a large scale
    // factor) would push the window past its edges: there the minimum gives way to the work area.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // boundedTo takes the smaller value for each side separately: a work area of 1280 x 480 gives
    // a minimum of 700 x 480.
    const QSize minimum = shown ? kMinimumSize.boundedTo(shown->availableGeometry().size()) : kMinimumSize;
    if (minimumSize() != minimum) setMinimumSize(minimum);
}

void CTaviselDlg::FollowScreen() {
    QWindow* handle = windowHandle();
    // The native window does not exist in the constructor, so this runs from showEvent. That comes
    // again with each show, and the flag keeps the signals from being connected twice.
    if (!handle || m_followingScreen) return;
    m_followingScreen = true;
    const auto watch = [this](QScreen* shown) {
        // Drops the connection to the previous screen; otherwise changes there would still trigger
        // a refit.
        disconnect(m_screenWatch);
        if (shown)
            m_screenWatch = connect(shown, &QScreen::availableGeometryChanged, this, [this] { FitMinimumToScreen(); });
        FitMinimumToScreen();
    };
    connect(handle, &QWindow::screenChanged, this, watch);
    watch(handle->screen());
}

QRect CTaviselDlg::ToolbarRect() const {
    using namespace main_msg;
    // The toolbar is two pixels lower than its band. At the bottom those two pixels stay free
    // under it, at the top they separate it from the caption; in both places it ends flush with
    // its neighbour, the image view.
    const QRect client = rect();
    if (CAppConfig::Instance().toolbar_dock)
        return QRect(0, client.height() - kToolbarBand, client.width(), kToolbarBand - 2);
    return QRect(0, kCaptionHeight + 2, client.width(), kToolbarBand - 2);
}

QRect CTaviselDlg::ImageViewRect() const {
    using namespace main_msg;
    QRect area = rect();
    // setTop moves the upper edge alone, so the rectangle shrinks instead of sliding down. The
    // toolbar's band then comes off the side it is docked to.
    area.setTop(area.top() + kCaptionHeight);
    if (CAppConfig::Instance().toolbar_dock)
        area.setBottom(area.bottom() - kToolbarBand);
    else
        area.setTop(area.top() + kToolbarBand);
    return area;
}

void CTaviselDlg::Relayout() {
    // The view is the first child made, so a null pointer means there is nothing to lay out yet.
    if (!m_imageView) return;
    m_toolbar->setGeometry(ToolbarRect());
    // The information window is placed relative to a toolbar button, so the toolbar must have its
    // new geometry first.
    m_toolbar->PlaceInfoWindow();
    m_imageView->setGeometry(ImageViewRect());
    m_imageView->Relayout();
    m_menubar->setGeometry(width() - 120, 1, 30, 30);
    m_menubar->update();
}

void CTaviselDlg::PlaceCaptionButtons() {
    if (!m_closeButton) return;
    // The strip is divided into 30-pixel slots from the right edge. In a window 700 wide, close
    // starts at 670, maximise at 640, minimise at 610 and the menu, placed by Relayout, at 580.
    m_closeButton->setGeometry(width() - 30, 1, 30, 30);
    m_maxButton->setGeometry(width() - 60, 1, 30, 30);
    m_minButton->setGeometry(width() - 90, 1, 30, 30);
    // The button's picture depends on the window state, so changeEvent calls this method for state
    // changes too.
    m_maxButton->LoadPng(isMaximized() ? 154 : 166, 3, CPngButton::kLeaveNormal);
}

void CTaviselDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A minimised window has no useful size; the children keep their last layout.
    if (isMinimized()) return;
    PlaceCaptionButtons();
    // A size change while the left button is held is the user dragging an edge: the view only
    // stretches its last frame until the size settles, then fits once.
    if (m_imageView && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // The view is told once per drag, however many size events follow; SizeMoveSettled makes
        // the matching exit call.
        if (!m_sizeMoving) {
            m_sizeMoving = true;
            m_imageView->OnEnterSizeMove();
        }
        // Restarting the timer with each event means it fires 120 ms after the last size change,
        // not after the first.
        if (m_settleTimer) killTimer(m_settleTimer);
        m_settleTimer = startTimer(120);
    }
    Relayout();
    update();
    if (m_afterSizeTimer) killTimer(m_afterSizeTimer);
    m_afterSizeTimer = startTimer(50);
}

void CTaviselDlg::SizeMoveSettled() {
    // The timer is left running here and repeats, so the test is made again every 120 ms until the
    // button is released.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;  // still dragging
    killTimer(m_settleTimer);
    m_settleTimer = 0;
    if (!m_sizeMoving) return;
    m_sizeMoving = false;
    if (m_imageView) m_imageView->OnExitSizeMove();
}

void CTaviselDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // The information window is a window of its own and does not move along by itself. The toolbar
    // can still be null if a move comes early.
    if (m_toolbar) m_toolbar->PlaceInfoWindow();
}

void CTaviselDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) PlaceCaptionButtons();
}

void CTaviselDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}

void CTaviselDlg::showEvent(QShowEvent* event) {
    FollowScreen();
    QDialog::showEvent(event);
    activateWindow();
    raise();
}

// ---- caption strip and edges ---------------------------------------------------------------

Qt::Edges CTaviselDlg::EdgesAt(const QPoint& globalPos) const {
    Qt::Edges edges;
    // A maximised or full-screen window has no edges to drag, so it reports none.
    if (m_fullScreen || isMaximized()) return edges;
    const QRect frame = frameGeometry();
    if (!frame.contains(globalPos)) return edges;
    // With a frame from 100 to 899, the left edge covers x = 100 to 104 and the right edge 895 to
    // 899, five pixels each. Near a corner two flags are set together.
    if (globalPos.x() < frame.left() + kResizeBorder) edges |= Qt::LeftEdge;
    if (globalPos.x() > frame.right() - kResizeBorder) edges |= Qt::RightEdge;
    if (globalPos.y() < frame.top() + kResizeBorder) edges |= Qt::TopEdge;
    if (globalPos.y() > frame.bottom() - kResizeBorder) edges |= Qt::BottomEdge;
    return edges;
}

bool CTaviselDlg::StartEdgeResize(const QPoint& globalPos) {
    const Qt::Edges edges = EdgesAt(globalPos);
    // False when the point is on no edge, when there is no native window, or when the platform
    // does not take over the resize; the caller then handles the press in the usual way.
    return edges && windowHandle() && windowHandle()->startSystemResize(edges);
}

void CTaviselDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_fullScreen) {
        // Edges come before the caption: rows 0 to 4 resize the window and rows 5 to 29 move it.
        // In the opposite order the top edge could not be grabbed.
        if (StartEdgeResize(event->globalPosition().toPoint())) return;
        // The caption strip drags the window.
        if (event->position().y() < 30 && windowHandle() && windowHandle()->startSystemMove()) return;
    }
    QDialog::mousePressEvent(event);
}

void CTaviselDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_fullScreen && event->position().y() < 30) {
        OnCommand(main_cmd::kMaximiseButton);
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}

// ---- keys, wheel and edges across the children ----------------------------------------------

bool CTaviselDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets in dialogs and in the information window belong to another top-level window, and
    // their events pass untouched.
    if (!widget || widget->window() != this) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const int command = AcceleratorCommand(*key);
        if (!command) return false;
        // A held arrow key repeats faster than pictures can be shown. Repeats that pile up while
        // a step is being made are folded into one step, and none is taken while the last
        // picture still waits for its first frame, so the viewer stops where the user let go.
        if (key->isAutoRepeat() && (command == main_cmd::kNext || command == main_cmd::kPrevious)) {
            event->accept();
            if (event->type() != QEvent::KeyPress) return false;
            // While a step is queued or the view waits, the repeat is swallowed rather than kept,
            // so no backlog builds up.
            if (m_repeatQueued || (m_imageView && m_imageView->IsWaitingForFirstFrame())) return true;
            m_repeatQueued = true;
            // A zero timer runs after the window system events already waiting, so repeats lined
            // up behind this one still find the flag set and are dropped.
            QTimer::singleShot(0, this, [this, command] {
                m_repeatQueued = false;
                OnCommand(command);
            });
            return true;
        }
        // Qt sends ShortcutOverride ahead of the key press. Accepting it claims the key, so it
        // arrives as a normal KeyPress, and the command runs at that second event; running it at
        // both would carry it out twice.
        if (event->type() == QEvent::KeyPress) OnCommand(command);
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    case QEvent::Wheel:
        // The wheel over any other child belongs to the image view.
        if (m_imageView && widget != m_imageView && !m_imageView->isAncestorOf(widget) && widget != this) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The position must be in the view's own coordinates, since the original event carries
            // that of the child under the pointer.
            const QPointF local = m_imageView->mapFromGlobal(wheel->globalPosition());
            QWheelEvent copy(local, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                             wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
            // The copy passes through this filter as well, but its receiver is now the image view,
            // which the condition above excludes, so it is not forwarded again.
            QCoreApplication::sendEvent(m_imageView, &copy);
            return true;
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Children cover most of the window's edges, so a press on one of them is checked here; a
        // press on the window itself is left to mousePressEvent.
        if (mouse->button() == Qt::LeftButton && widget != this &&
            StartEdgeResize(mouse->globalPosition().toPoint()))
            return true;
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // With a button down something is being dragged, and the cursor is left alone.
        if (mouse->buttons() != Qt::NoButton) return false;
        const Qt::Edges edges = EdgesAt(mouse->globalPosition().toPoint());
        if (!edges) {
            // Taken back only when one was set, as this runs for each mouse move inside the
            // window.
            if (testAttribute(Qt::WA_SetCursor)) unsetCursor();
            return false;
        }
        // Opposite corners share a diagonal, so top-left and bottom-right use one cursor and the
        // other two corners the mirrored one. A single edge matches neither and gets the
        // horizontal or vertical cursor.
        const bool diagonalA = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        const bool diagonalB = edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge);
        setCursor(diagonalA ? Qt::SizeFDiagCursor
                  : diagonalB ? Qt::SizeBDiagCursor
                  : (edges & (Qt::LeftEdge | Qt::RightEdge)) ? Qt::SizeHorCursor
                                                             : Qt::SizeVerCursor);
        return false;
    }
    default:
        return false;
    }
}

// ---- messages ------------------------------------------------------------------------------

bool CTaviselDlg::event(QEvent* event) {
    // Messages sent with skin::PostWindowMessage arrive here as events on the window thread. A
    // message number without a branch is consumed as well and does not reach QDialog.
    if (event->type() == skin::CWindowMessageEvent::EventType()) {
        auto* msg = static_cast<skin::CWindowMessageEvent*>(event);
        // A wParam of -1 carries no command. Otherwise the id is in the low 16 bits: 86536 (65536
        // + 21000) gives 21000.
        if (msg->message == main_msg::kMenuClosed && msg->wParam != -1) OnCommand(int(msg->wParam & 0xFFFF));
        else if (msg->message == main_msg::kSaveFinished) OnSaveFinished(msg->wParam != 0, msg->lParam != 0);
        else if (msg->message == main_msg::kQuickIndexesChanged) OnQuickIndexesChanged(msg->lParam);
        else if (msg->message == main_msg::kFeedbackFinished) m_feedback.OnFinished();
        else if (msg->message == main_msg::kAskDefaultViewer) AskDefaultViewer();
        else if (msg->message == main_msg::kDefaultViewerOnOff) ApplyDefaultViewer(msg->lParam != 0);
        else if (msg->message == main_msg::kLockscreenSet) ShowSettings(4);
        return true;
    }
    return QDialog::event(event);
}

void CTaviselDlg::timerEvent(QTimerEvent* event) {
    const int id = event->timerId();
    if (id == m_trayTimer) {
        // Qt timers repeat until they are killed, so each one-time timer is stopped before its
        // work is done; id 0 marks it as not running.
        killTimer(m_trayTimer);
        m_trayTimer = 0;
        StartTrayProgram(QString());
    } else if (id == m_reportStartTimer) {
        killTimer(m_reportStartTimer);
        m_reportStartTimer = 0;
        ReportLaunchSource();
    } else if (id == m_quitTimer) {
        std::exit(0);  // the quit sequence gives the window one second to end by itself
    } else if (id == m_afterSizeTimer) {
        killTimer(m_afterSizeTimer);
        m_afterSizeTimer = 0;
    } else if (id == m_settleTimer) {
        SizeMoveSettled();
    } else {
        QDialog::timerEvent(event);
    }
}

// ---- the tray program's channel -----------------------------------------------------------

void CTaviselDlg::OnMessage(const IPC::Message& message) {
    // The tray program's request to exit takes the same path as the close button; other message
    // types are ignored.
    if (message.type() == tray_messages::kTypeCompleteExit) QuitSequence();
}

int CTaviselDlg::GetRoutingId() { return tray_messages::kRoutingViewer; }

void CTaviselDlg::OnPeerGone(bool shutdown) {
    // Nothing to do: the tray is started again with the next viewer. Noted for diagnosis.
    MYLOG_INFO(QStringLiteral("tray channel peer gone, shutdown=%1").arg(shutdown ? 1 : 0));
}

// ---- hand-overs ----------------------------------------------------------------------------

qint64 CTaviselDlg::OnCopyData(quintptr, quint32 tag, const QByteArray& data) {
    return ReceiveHandover(*this, tag, data);
}

void CTaviselDlg::BringForward() {
    raise();
    activateWindow();
}

void CTaviselDlg::PostOpenSettings() {
    // Deferred, so the other process has its answer before the command runs.
    QTimer::singleShot(0, this, [this] { OnCommand(main_cmd::kSettings); });
}

void CTaviselDlg::RestoreWindow() {
    if (isMinimized()) {
        showNormal();
        return;
    }
    BringForward();
}

void CTaviselDlg::PostLockscreenSet() {
    // Comes back through event(), which opens the settings at page 4 once the current call has
    // returned.
    skin::PostWindowMessage(this, main_msg::kLockscreenSet, 0, 0);
}

void CTaviselDlg::OpenHandedOverFile(const QString& path) {
    // Message 0x81FF: to the foreground, then open.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    OpenPath(path);
}

// ---- title ---------------------------------------------------------------------------------

int CTaviselDlg::MeasureTitle(const QString& text) {
    // Bold and normal text differ in width, so the font must match the present state before
    // measuring.
    UpdateTitleFont();
    return QFontMetrics(m_title->font()).horizontalAdvance(text);
}

int CTaviselDlg::TitleLabelWidth() const { return m_title->width(); }

void CTaviselDlg::ResizeTitleLabel(int width, int height) {
    const bool noPicture = CCurrentImageState::Instance().GetPath().isEmpty();
    // The logo's size is set first because the label starts 16 pixels after the logo's width.
    if (m_logo) m_logo->SetLarge(noPicture);
    // With a logo 94 wide in a window of 700, x is 110 and 700 - 130 - 110 = 460 pixels remain.
    // The 130 covers the four 30-pixel buttons and a gap of 10; a narrower window gives 0 rather
    // than a negative width.
    const int x = (m_logo ? m_logo->width() : 0) + 16;
    // Never under the caption buttons.
    const int room = std::max(0, this->width() - 130 - x);
    // A little slack: the label's own text layout may round wider than the measure.
    m_title->setGeometry(x, 1, std::min(width + 6, room), height);
}

void CTaviselDlg::SetTitleLabelText(const QString& text) {
    UpdateTitleFont();
    const QFontMetrics metrics(m_title->font());
    // Text that does not fit is cut in the middle, which keeps its beginning and its end readable;
    // the tooltip holds the full text.
    m_title->setText(metrics.horizontalAdvance(text) <= m_title->width()
                         ? text
                         : metrics.elidedText(text, Qt::ElideMiddle, m_title->width()));
    m_title->setToolTip(text);
}

void CTaviselDlg::SetCaption(const QString& caption) { setWindowTitle(caption); }

void CTaviselDlg::UpdateTitleFont() {
    // Without a picture the title is bold, with one it is normal.
    const bool picture = bool(CCurrentImageState::Instance().GetPicture());
    m_title->setFont(TitleFont(!picture));
}

// ---- opening -------------------------------------------------------------------------------

void CTaviselDlg::OpenPath(const QString& path) {
    glimmora_trace::Opening(path);
    // The state must hold the new path before ShowImage runs, because view and title read it from
    // there. An empty path, as at a start without a file, is passed on as well.
    CCurrentImageState::Instance().Open(path);
    ShowImage();
}

void CTaviselDlg::ShowImage() {
    if (m_imageView) m_imageView->ShowImage();
    ResizeTitleLabel(m_title->width(), 29);
}

void CTaviselDlg::StepTo(int step) {
    const QString neighbour = GetCurrentFolderImage().GetNeighbour(step);
    // An empty result means there is no picture at that distance, and the present one stays.
    if (neighbour.isEmpty()) return;
    // 2 stands for backwards and 1 for forwards, so a step of -7 gives 2. The cache learns the
    // direction before the new picture is opened.
    CSystemCache::Instance().SetDirection(step < 0 ? 2 : 1);
    OpenPath(neighbour);
}

void CTaviselDlg::OpenFileDialog() {
    const QString current = CCurrentImageState::Instance().GetPath();
    // For /pictures/a.png the dialog gets "/pictures/"; without a picture the folder is empty.
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath() + "/";
    const QString filter = GetLanguageText("FILE", "SUPPORT_FILE") + " (" + QString::fromLatin1(kOpenPatterns) + ")";
    const QString chosen = ChooseFileToOpen(this, folder, filter);
    // An empty path means nothing was chosen, and the shown picture is kept.
    if (!chosen.isEmpty()) OpenPath(chosen);
}

void CTaviselDlg::dragEnterEvent(QDragEnterEvent* event) {
    // The offer is accepted for URLs of any kind; whether the file can be opened is decided at the
    // drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CTaviselDlg::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    OpenDroppedFiles(event->mimeData()->urls());
}

bool CTaviselDlg::OpenDroppedFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !urls.front().isLocalFile()) return false;
    const QString path = urls.front().toLocalFile();  // only the first dropped file counts
    // The type is taken from the path, so a folder called holiday.png would pass the first test;
    // the second one turns it away.
    if (GetPictureType(path) == 0 || QFileInfo(path).isDir()) return false;
    OpenPath(path);
    return true;
}

// ---- the way out ---------------------------------------------------------------------------

void CTaviselDlg::CloseChildDialogs() {
    // These pointers are set while the dialogs run modally on top of this window's own calls. Each
    // run has to end before the stack can unwind, so this comes ahead of leaving the window's
    // loop.
    if (m_about) m_about->Close(2);
    m_feedback.CloseRunning();
    if (m_defaultViewerPrompt) m_defaultViewerPrompt->Close(2);
    CloseSettings();
    if (g_pDlgMouseWheelFavorite) g_pDlgMouseWheelFavorite->Close(2);
}

void CTaviselDlg::QuitSequence() {
    // Set before close(), since closeEvent would otherwise take the full-screen branch and refuse
    // to close.
    m_closing = true;
    // Queued before close() and run from the event loop, so the dialog's result is set even when
    // the close event alone does not end it.
    QTimer::singleShot(0, this, [this] { EndDialog(); });
    close();
    // Started once, so a repeated quit does not push the deadline back. If the process is still
    // running after a second, timerEvent ends it.
    if (!m_quitTimer) m_quitTimer = startTimer(1000);
}

void CTaviselDlg::EndDialog() {
    CloseChildDialogs();
    // Calls done() rather than reject(), which in full screen would merely return to the window.
    done(QDialog::Rejected);
}

void CTaviselDlg::closeEvent(QCloseEvent* event) {
    CloseChildDialogs();
    if (m_fullScreen && !m_closing) {
        // Closing in full screen first leaves full screen, as Escape does.
        event->ignore();
        OnCommand(main_cmd::kFullScreen);
        return;
    }
    // Also set when the close came from the window system; ShowSettings reads it and does not open
    // the picture again in a closing window.
    m_closing = true;
    QDialog::closeEvent(event);
    // Reached only when the close goes ahead, not when it was turned into leaving full screen.
    if (CAppConfig::Instance().completely_exit) CompleteExit();
}
