/*
 * Runs a frameless skinned window on top of QWidget. Create loads the skin, sizes the window and
 * calls the start hooks; after that Qt events are translated into numbered messages. Most of these
 * go through Dispatch, which asks HandleMessage first and then a more specific hook or a default.
 * The root control fills the client area, which is the widget less shadowSize on each side, so the
 * geometry methods convert between the two. Close marks the end of use: m_closed stops later focus
 * messages and lets closeEvent accept.
 */
#include "platform/skin/skin_window.h"

#include "platform/skin/compositing.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include "platform/skin/skin_archive.h"
#include "platform/skin/skin_builder.h"
#include "platform/skin/skin_image.h"

namespace skin {

namespace {
// A QPointer turns null when the widget is destroyed, so MainWindow() then returns null rather
// than a dangling pointer.
QPointer<QWidget> g_mainWindow;
}

// Each coordinate is cut to 16 bits, so values outside -32768..32767 wrap. The point (-5, 10)
// packs to 0x000AFFFB.
qintptr MakeLParam(const QPoint& p) {
    return qintptr(quint32((quint32(quint16(p.y())) << 16) | quint16(p.x())));
}

// The cast to qint16 brings the sign back, 0xFFFB becoming -5; without it, points on a screen left
// of or above the primary one would turn into large positive values.
QPoint PointFromLParam(qintptr l) {
    return QPoint(qint16(quint16(l & 0xFFFF)), qint16(quint16((l >> 16) & 0xFFFF)));
}

void SetMainWindow(QWidget* window) { g_mainWindow = window; }
QWidget* MainWindow() { return g_mainWindow; }

CSkinWindow::CSkinWindow() {
    QFont f(MapFontFace(QString()));
    f.setPixelSize(12);
    m_defaultFont = f;
}

CSkinWindow::~CSkinWindow() {
    if (m_loop) m_loop->exit(m_closeCode);
}

QString CSkinWindow::GetZIPFileName() const { return ResourceArchivePath(); }

void CSkinWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == QLatin1String("click")) OnClick(msg);
}

// Leaving bHandled false is what lets Dispatch go on to the later hooks; an override that sets it
// true ends the message with its own result.
qintptr CSkinWindow::HandleMessage(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = false;
    return 0;
}

qintptr CSkinWindow::HandleCustomMessage(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = false;
    return 0;
}

qintptr CSkinWindow::OnKillFocus(unsigned, qintptr, qintptr, bool& bHandled) {
    bHandled = false;
    return 0;
}

// The returned code is ignored while bHandled is false; Dispatch then uses DefaultHitTest.
int CSkinWindow::OnNcHitTest(const QPoint&, bool& bHandled) {
    bHandled = false;
    return kHtClient;
}

int CSkinWindow::DefaultHitTest(const QPoint& pt) const {
    const QSize sz = GetClientSize();
    if (!QRect(QPoint(0, 0), sz).contains(pt)) return kHtNowhere;
    const QMargins c = m_info.caption;
    const int bottom = c.bottom() < 0 ? sz.height() : c.bottom();
    // QRect takes inclusive corners, hence the -1. For a client of 300x200 and a caption of
    // 0,0,40,30 the drag area is x 0..259, y 0..29. With all four values 0 it is empty and nothing
    // drags.
    const QRect caption(QPoint(c.left(), c.top()), QPoint(sz.width() - c.right() - 1, bottom - 1));
    return caption.contains(pt) ? kHtCaption : kHtClient;
}

// Each failure is logged and leaves m_root null, which Create answers with a blank root. The
// archive stays open in m_archive after loading because paintEvent reads the shadow picture from
// it.
bool CSkinWindow::LoadSkin() {
    if (GetResourceType() == kResourceZipEmbedded) m_archive = CSkinArchive::OpenEmbedded(GetResourceID());
    else m_archive = CSkinArchive::OpenFile(GetZIPFileName());
    QString file = GetSkinFolder();
    if (!file.isEmpty() && !file.endsWith('/')) file += '/';
    file += GetSkinFile();
    if (!m_archive) {
        Log(QStringLiteral("window %1 has no skin: its archive cannot be opened").arg(GetWindowClassName()));
        return false;
    }
    QByteArray xml;
    if (!m_archive->Read(file, &xml)) {
        Log(QStringLiteral("skin %1 is missing from %2").arg(file, m_archive->Label()));
        return false;
    }
    QString error;
    CControlUI* root = BuildSkin(xml, this, &m_info, &error);
    if (!root) {
        Log(QStringLiteral("skin %1 in %2 cannot be used: %3").arg(file, m_archive->Label(), error));
        return false;
    }
    // Parenting the root to the window gives Qt its ownership, so it is deleted along with the
    // window.
    root->setParent(this);
    m_root = root;
    return true;
}

// A skin that fails to load still gives true here; SkinLoaded() tells the two cases apart.
// InitWindow runs before kMsgCreate, and "windowinit" follows at the first show.
bool CSkinWindow::Create(QWidget* owner, const QString& title, unsigned style, unsigned exStyle, const QRect& rc) {
    if (m_created) return false;
    m_created = true;
    m_owner = owner;
    m_style = style;
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    flags |= (exStyle & kWsExToolWindow) ? Qt::Tool : Qt::Window;
    if (exStyle & kWsExTopmost) flags |= Qt::WindowStaysOnTopHint;
    if (exStyle & kWsExNoActivate) flags |= Qt::WindowDoesNotAcceptFocus;
    // A non-null owner becomes the Qt parent, so destroying the owner destroys this window too.
    setParent(owner, flags);
    setWindowTitle(title);
    m_skinLoaded = LoadSkin();
    if (!m_root) {
        m_root = new CVerticalLayoutUI;  // an empty window rather than none
        m_root->setParent(this);
        m_root->SetBkColor(QColor(255, 255, 255));
    }
    // This needs the values LoadSkin put into m_info, and must come before the first show, as
    // translucency is settled when the native window is made.
    if (!m_info.shadowImage.isEmpty() || m_info.shadowSize > 0 || m_info.transparent) setAttribute(Qt::WA_TranslucentBackground, true);
    // The size comes from rc if it is not empty, else from the skin, else it is 320x200.
    QSize size = m_info.size.isValid() && !m_info.size.isEmpty() ? m_info.size : QSize(320, 200);
    if (!rc.isEmpty()) size = rc.size();
    SetClientSize(size);
    if (!rc.isEmpty()) MoveClientTo(rc.topLeft());
    m_root->show();
    InitWindow();
    Dispatch(kMsgCreate, 0, 0);
    if (style & kWsVisible) ShowWindow(true, true);
    return true;
}

void CSkinWindow::PlaceRoot() {
    if (!m_root) return;
    const int s = m_info.shadowSize;
    // With a shadow of 10, a widget of 320x220 gets its card at (10, 10) with size 300x200.
    const QRect card(QPoint(s, s), size() - QSize(2 * s, 2 * s));
    m_root->setGeometry(card);
    // Without a compositing manager the shadow's translucent edge would show black: only the
    // card itself is shown then.
    if (s > 0 && testAttribute(Qt::WA_TranslucentBackground) && !CompositingAvailable()) setMask(QRegion(card));
}

void CSkinWindow::SetClientSize(const QSize& sz) {
    const int s = m_info.shadowSize;
    const QSize outer = sz + QSize(2 * s, 2 * s);
    if (m_info.fixedSize) setFixedSize(outer);
    else resize(outer);
    // Qt holds back the resize event of a hidden widget until it is shown, so the root is placed
    // here at once.
    PlaceRoot();
}

QSize CSkinWindow::GetClientSize() const {
    const int s = m_info.shadowSize;
    return size() - QSize(2 * s, 2 * s);
}

QRect CSkinWindow::GetClientRectOnScreen() const {
    const int s = m_info.shadowSize;
    // pos() includes any window frame, but the window is frameless, so only the shadow has to be
    // added.
    return QRect(pos() + QPoint(s, s), GetClientSize());
}

void CSkinWindow::MoveClientTo(const QPoint& p) {
    const int s = m_info.shadowSize;
    move(p - QPoint(s, s));
}

void CSkinWindow::SetClientGeometry(const QRect& r) {
    SetClientSize(r.size());
    MoveClientTo(r.topLeft());
}

void CSkinWindow::resizeEvent(QResizeEvent*) { PlaceRoot(); }

// Centers on the owner when that is visible, else on the work area. It uses the current client
// size, so the size has to be set first.
void CSkinWindow::CenterWindow() {
    QRect area;
    QWidget* owner = m_owner ? m_owner->window() : nullptr;
    if (owner && owner->isVisible()) area = owner->frameGeometry();
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (area.isEmpty()) area = work;
    QRect r(QPoint(0, 0), GetClientSize());
    r.moveCenter(area.center());
    // keep the whole window on the work area
    if (r.right() > work.right()) r.moveRight(work.right());
    if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
    // Left and top are corrected last so that an oversized window keeps its top left corner in
    // view. At 1200 wide on a work area of 0..1023, the right edge rule gives left = -176 and this
    // one moves it back to 0.
    if (r.left() < work.left()) r.moveLeft(work.left());
    if (r.top() < work.top()) r.moveTop(work.top());
    MoveClientTo(r.topLeft());
}

void CSkinWindow::ShowWindow(bool show, bool takeFocus) {
    if (!show) {
        hide();
        return;
    }
    // Qt reads this attribute while showing, so it has to be set before show().
    setAttribute(Qt::WA_ShowWithoutActivating, !takeFocus);
    QWidget::show();
    if (takeFocus) {
        raise();
        activateWindow();
    }
}

int CSkinWindow::ShowModal() {
    if (!m_created) return -1;
    // A window already closed, for instance by InitWindow during Create, gives its stored code
    // without being shown.
    if (m_closed) return m_closeCode;
    setWindowModality(Qt::ApplicationModal);
    ShowWindow(true, true);
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return m_closeCode;
}

// Only the first call counts; later ones cannot change the code. The window is hidden, not
// deleted, so controls and close code can still be read.
void CSkinWindow::Close(int code) {
    if (m_closed) return;
    // Set before hide(), since hiding can deactivate the window and event() would otherwise send
    // kMsgKillFocus.
    m_closed = true;
    m_closeCode = code;
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) killTimer(it.key());
    m_timers.clear();
    hide();
    if (m_loop) m_loop->exit(code);
}

CControlUI* CSkinWindow::FindControlQuiet(const QString& name) const {
    return m_root ? m_root->FindSubControl(name) : nullptr;
}

CControlUI* CSkinWindow::FindControl(const QString& name) const {
    CControlUI* c = FindControlQuiet(name);
    if (!c) Log(QStringLiteral("skin %1 of %2 has no control \"%3\"").arg(GetSkinFile(), GetWindowClassName(), name));
    return c;
}

CControlUI* CSkinWindow::FindControlAt(const QPoint& clientPt) const {
    if (!m_root) return nullptr;
    // childAt may return a helper widget that is not a skin control, so the loop climbs to the
    // nearest parent that is one. Client points serve as root coordinates because the root covers
    // exactly the client area.
    QWidget* w = m_root->childAt(clientPt);
    for (; w && w != m_root; w = w->parentWidget())
        if (auto* c = dynamic_cast<CControlUI*>(w)) return c;
    return QRect(QPoint(0, 0), m_root->size()).contains(clientPt) ? m_root : nullptr;
}

QFont CSkinWindow::GetFont(int index) const {
    if (auto it = m_fonts.find(index); it != m_fonts.end()) return it.value();
    // An index with no font, such as the -1 default of ListInfo, gets the default font.
    return m_defaultFont;
}

void CSkinWindow::AddFont(int index, const QFont& font, bool isDefault) {
    m_fonts.insert(index, font);
    if (isDefault) m_defaultFont = font;
}

void CSkinWindow::SendNotify(CControlUI* sender, const QString& type, qintptr wParam, qintptr lParam) {
    // The notification lives on the stack and is handled before SendNotify returns, so a handler
    // must not keep its address.
    TNotifyUI msg{type, sender, wParam, lParam};
    Notify(msg);
}

qintptr CSkinWindow::Dispatch(unsigned uMsg, qintptr wParam, qintptr lParam) {
    bool handled = false;
    qintptr r = HandleMessage(uMsg, wParam, lParam, handled);
    if (handled) return r;
    switch (uMsg) {
        case kMsgKillFocus:
            return OnKillFocus(uMsg, wParam, lParam, handled);
        case kMsgNcHitTest: {
            // Hit test points arrive in screen coordinates while the hook expects client ones.
            // With the client at (100, 50), screen point (130, 60) becomes (30, 10).
            const QPoint pt = PointFromLParam(lParam) - GetClientRectOnScreen().topLeft();
            const int ht = OnNcHitTest(pt, handled);
            return handled ? ht : DefaultHitTest(pt);
        }
        default:
            return HandleCustomMessage(uMsg, wParam, lParam, handled);
    }
}

qintptr CSkinWindow::SendMessage(unsigned uMsg, qintptr wParam, qintptr lParam) {
    return Dispatch(uMsg, wParam, lParam);
}

void CSkinWindow::PostMessage(unsigned uMsg, qintptr wParam, qintptr lParam) {
    PostWindowMessage(this, uMsg, wParam, lParam);
}

void CSkinWindow::SetTimer(int id, int ms) {
    // Setting an id that is already running replaces its timer instead of adding a second one.
    KillTimer(id);
    // An interval of 0 would make Qt fire on every pass of the event loop, so 1 ms is the least.
    // The timer repeats until KillTimer or Close.
    const int qtId = startTimer(qMax(1, ms));
    if (qtId) m_timers.insert(qtId, id);
}

void CSkinWindow::KillTimer(int id) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it.value() == id) {
            killTimer(it.key());
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

bool CSkinWindow::HasTimer(int id) const {
    for (int v : m_timers) if (v == id) return true;
    return false;
}

void CSkinWindow::timerEvent(QTimerEvent* e) {
    auto it = m_timers.find(e->timerId());
    if (it == m_timers.end()) return;
    // The id is copied into the call and the iterator is not used afterwards, so a handler may set
    // or kill timers.
    Dispatch(kMsgTimer, it.value(), 0);
}

bool CSkinWindow::event(QEvent* e) {
    // A message wrapped in an event takes the same path as SendMessage, but its result is dropped.
    if (e->type() == CWindowMessageEvent::EventType()) {
        auto* m = static_cast<CWindowMessageEvent*>(e);
        Dispatch(m->message, m->wParam, m->lParam);
        return true;
    }
    if (e->type() == QEvent::WindowDeactivate && m_created && !m_closed) Dispatch(kMsgKillFocus, 0, 0);
    return QWidget::event(e);
}

void CSkinWindow::paintEvent(QPaintEvent*) {
    if (m_info.shadowImage.isEmpty() || !m_archive) return;
    int scale = 1;
    const QImage shadow = DensityImage(m_archive.get(), m_info.shadowImage, devicePixelRatioF(), &scale);
    if (shadow.isNull()) return;
    QPainter p(this);
    // Source mode overwrites the old pixels with transparency; blending over them would darken the
    // translucent shadow at each repaint.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawNineSlice(p, shadow, shadow.rect(), rect(), m_info.shadowCorner, scale);
}

void CSkinWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint screenPt = e->globalPosition().toPoint();
    // The hit test decides the route: a caption press is reported with screen coordinates and
    // starts a move, any other is reported with client coordinates.
    const int ht = int(Dispatch(kMsgNcHitTest, 0, MakeLParam(screenPt)));
    if (ht == kHtCaption) {
        Dispatch(kMsgNcLButtonDown, kHtCaption, MakeLParam(screenPt));
        // The handler just called may have closed the window, so this is checked before the
        // desktop takes over the drag.
        if (!m_closed && windowHandle()) windowHandle()->startSystemMove();
    } else {
        const QPoint client = screenPt - GetClientRectOnScreen().topLeft();
        Dispatch(kMsgLButtonDown, 0, MakeLParam(client));
    }
}

void CSkinWindow::OnCloseRequest() {
    // Activating the enabled "cls" button lets its click handling decide; if it is missing or
    // disabled, the window closes with code 0.
    if (auto* cls = dynamic_cast<CButtonUI*>(FindControlQuiet(QStringLiteral("cls"))); cls && cls->IsEnabled()) {
        cls->Activate();
        return;
    }
    Close(0);
}

void CSkinWindow::keyPressEvent(QKeyEvent* e) {
    bool keyHandled = false;
    // Keys and close requests go straight to HandleMessage, not through Dispatch, so
    // HandleCustomMessage does not see them.
    HandleMessage(kMsgKeyDown, e->key(), 0, keyHandled);
    if (keyHandled) return;
    if (e->key() == Qt::Key_Escape) {
        bool handled = false;
        HandleMessage(kMsgClose, 0, 0, handled);
        if (!handled) OnCloseRequest();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CSkinWindow::closeEvent(QCloseEvent* e) {
    // Once Close has run there is nothing left to ask, so Qt may finish closing.
    if (m_closed) {
        e->accept();
        return;
    }
    e->ignore();  // the window decides through its close box
    bool handled = false;
    HandleMessage(kMsgClose, 0, 0, handled);
    if (!handled) OnCloseRequest();
}

void CSkinWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_windowInitSent && m_root) {
        // Set before sending, so a handler that hides and shows the window does not cause a second
        // "windowinit".
        m_windowInitSent = true;
        SendNotify(m_root, QStringLiteral("windowinit"));
    }
}

}  // namespace skin
