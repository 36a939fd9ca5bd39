/*
 * Turns Qt events into hover, presses, clicks and painting of the items. event() sends mouse
 * positions to hover tracking or, while m_captured is set, to the capture handlers. In the base, a
 * press runs from OnLButtonDown to FinishPress, whichever way the capture ends. Painting composes
 * background and items in m_backBuffer and then copies the touched part to the target. Virtual
 * handlers may change the item list, so the order of the state changes around those calls matters.
 */
#include "widgets/widget_window.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

QPoint ClientPoint(const QMouseEvent* event) {
    const QPointF p = event->position();
    // Floor, not a plain cast: -0.5 must become -1, outside the window, while a cast would give 0
    // and hit the first column.
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

}  // namespace

CWidgetWindow::CWidgetWindow() {
    // Moves arrive without a button held, as they do for any native window.
    setMouseTracking(true);
    // Painting covers the whole update rectangle: nothing is erased beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

CWidgetWindow::~CWidgetWindow() {
    m_pressedItem = nullptr;
    m_toolTip.DestroyWindow();
    CWidgetItemList items;
    // The list is emptied first, so an item destructor that looks at the window finds no pointers
    // to deleted items.
    items.swap(m_items);
    for (CWidgetItem* item : items) delete item;
    m_layout.reset();
}

bool CWidgetWindow::Create(QWidget* parent, const CWidgetRect& rect) {
    if (!parent) return false;
    setParent(parent);
    setGeometry(rect.ToQRect());
    setFocusPolicy(Qt::TabFocus);
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    show();
    return true;
}

void CWidgetWindow::Relayout() {
    if (!m_layout) return;
    m_layout->Layout(*this, m_items);
    // The tools hold copies of the item rectangles, so they are registered again after the layout
    // has moved the items.
    ResetToolTips();
    update();
}

void CWidgetWindow::ResetToolTips() {
    m_toolTip.DestroyWindow();
    int toolId = kFirstToolId;
    for (CWidgetItem* item : m_items) {
        if (!item->IsVisible()) continue;
        // Created at the first visible item: with none, the control stays without a window and
        // tooltip requests go on to QWidget.
        if (!m_toolTip.HasWindow()) CreateToolTip();
        item->AddToolTip(m_toolTip, this, toolId);
        ++toolId;  // consumed even by an item without a text
    }
}

void CWidgetWindow::CreateToolTip() {
    m_toolTip.Create(this, CToolTipCtrl::TTS_ALWAYSTIP);
    m_toolTip.Activate(true);
}

void CWidgetWindow::OnDrawBackground(QPainter&, int, int, int, int) {}

int CWidgetWindow::OnItemPressed(CWidgetItem*) { return 0; }

void CWidgetWindow::OnItemReleased(CWidgetItem* item, int x, int y, bool inside) {
    // A press that began on no item is no click of anything.
    if (inside && item && HitTest(x, y) == item) OnItemClick(item);
}

void CWidgetWindow::OnItemClick(CWidgetItem*) {}

int CWidgetWindow::OnLButtonDown(int x, int y) {
    update();
    // A press can arrive without a move before it, so the hot item is brought up to date here.
    UpdateHover(x, y);
    CWidgetItem* item = HitTest(x, y);
    // Asked before the capture is taken and the press recorded, so a non-zero result has neither
    // to undo.
    const int result = OnItemPressed(item);
    if (result != 0) return result;
    // This can run FinishPress for the earlier press, which clears m_pressing and m_pressedItem.
    // Done after the assignments below, it would wipe out the new press.
    if (m_captured) ReleaseCapture();  // an unfinished capture ends before a new one starts
    SetCapture();
    m_pressing = true;
    m_pressedItem = item;
    if (item) item->SetPressed(true);
    return 0;
}

// Qt reports the second press of a double click as this event instead of a press; passing it on
// makes two quick clicks count as two.
int CWidgetWindow::OnLButtonDblClk(int x, int y) { return OnLButtonDown(x, y); }

void CWidgetWindow::OnCaptureMouseMove(int x, int y) {
    CWidgetItem* item = m_pressedItem;
    // A press on empty space still holds the capture, so the other items do not turn hot until it
    // ends.
    if (!item) return;
    const bool over = HitTest(x, y) == item;
    if (over != item->IsHot()) {
        item->SetHot(over);
        InvalidateRect(item->GetRect());
    }
}

void CWidgetWindow::OnCaptureLButtonUp(int x, int y) { FinishPress(x, y, true); }

void CWidgetWindow::OnCaptureLost(int x, int y) { FinishPress(x, y, false); }

void CWidgetWindow::FinishPress(int x, int y, bool inside) {
    // Nothing to finish when a subclass took the capture with SetCapture without starting a press.
    if (!m_pressing) return;
    m_pressing = false;
    CWidgetItem* item = m_pressedItem;
    // Cleared before the virtual call, so a handler that removes items or ends a capture finds
    // this press already over.
    m_pressedItem = nullptr;
    OnItemReleased(item, x, y, inside);
    // The click may have removed the item.
    if (item && Contains(item)) item->SetPressed(false);
    update();
}

void CWidgetWindow::OnMouseLeave() { UpdateHover(kOutsidePoint, kOutsidePoint); }

void CWidgetWindow::UpdateHover(int x, int y) {
    CWidgetItem* oldHot = nullptr;
    CWidgetItem* newHot = nullptr;
    for (CWidgetItem* item : m_items) {
        if (!oldHot && item->IsHot()) oldHot = item;
        if (!newHot && item->IsVisible() && item->IsEnabled() && item->GetRect().PtInRect(x, y)) {
            newHot = item;
        }
    }
    // Moves within one item, or over empty space, end here without a repaint.
    if (oldHot == newHot) return;
    if (oldHot) {
        oldHot->SetHot(false);
        oldHot->OnMouseLeave();
        InvalidateRect(oldHot->GetRect());
    }
    // OnMouseLeave of the old item may have removed the new one.
    if (newHot && Contains(newHot)) {
        newHot->SetHot(true);
        newHot->OnMouseEnter();
        InvalidateRect(newHot->GetRect());
    }
}

void CWidgetWindow::AddItem(CWidgetItem* item, int index) {
    if (!item) return;
    if (index == -1) {
        m_items.push_back(item);
    } else if (index >= 0 && std::size_t(index) <= m_items.size()) {
        // The count itself is a valid position: with 3 items, index 3 inserts at the end and 4
        // deletes the item.
        m_items.insert(m_items.begin() + index, item);
    } else {
        delete item;
    }
}

CWidgetItem* CWidgetWindow::FindItem(int id) const {
    for (CWidgetItem* item : m_items) {
        if (item->GetId() == id) return item;
    }
    return nullptr;
}

void CWidgetWindow::RemoveItem(int id) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->GetId() != id) continue;
        CWidgetItem* item = *it;
        // Only the list and the press are updated here; the item's tooltip tool stays until
        // ResetToolTips runs.
        m_items.erase(it);
        // A press on it goes on as a press on nothing.
        if (m_pressedItem == item) m_pressedItem = nullptr;
        delete item;
        // The erase has invalidated the iterator, so the walk must stop; a later item with the
        // same id stays.
        return;
    }
}

CWidgetItem* CWidgetWindow::HitTest(int x, int y) const {
    for (CWidgetItem* item : m_items) {
        if (item->IsVisible() && item->IsEnabled() && item->GetRect().PtInRect(x, y)) return item;
    }
    return nullptr;
}

// Compares addresses without reading the item, so the caller can ask about one that may have been
// deleted.
bool CWidgetWindow::Contains(const CWidgetItem* item) const {
    for (const CWidgetItem* candidate : m_items) {
        if (candidate == item) return true;
    }
    return false;
}

// Takes ownership and deletes the previous layout; null leaves the window without one. No item
// moves until the next Relayout.
void CWidgetWindow::SetLayout(CWidgetLayout* layout) { m_layout.reset(layout); }

const QFont& CWidgetWindow::GetPaintFont() const { return m_font ? *m_font : GetDefaultFont(); }

const QFont& CWidgetWindow::GetDefaultFont() {
    // Runs at the first call, which needs the QApplication to exist; later changes of the menu
    // font are not picked up.
    static const QFont font = [] {
        QFont result(QApplication::font("QMenu").family());
        result.setPointSize(9);
        return result;
    }();
    return font;
}

// A flag is enough: Qt keeps sending moves and the release to the widget that got the press while
// the button is held.
void CWidgetWindow::SetCapture() { m_captured = true; }

void CWidgetWindow::ReleaseCapture() { LoseCapture(); }

void CWidgetWindow::LoseCapture() {
    if (!m_captured) return;
    // Cleared before the handler runs, so a handler that releases the capture again returns at the
    // check above.
    m_captured = false;
    OnCaptureLost(m_lastX, m_lastY);
}

bool CWidgetWindow::PrepareBackBuffer() {
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (deviceSize.isEmpty()) return false;
    if (m_backBuffer.size() != deviceSize || m_backBuffer.devicePixelRatio() != ratio) {
        // The new pixels are uninitialised; PaintUpdateRect fills an area before it draws and
        // copies it.
        m_backBuffer = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        if (m_backBuffer.isNull()) return false;
        m_backBuffer.setDevicePixelRatio(ratio);
        // Point sizes in the buffer come out as they would on the window itself.
        const int dotsPerMeterX = qRound(logicalDpiX() / 0.0254);
        // An inch is 0.0254 metres: 96 dpi gives 3779.5, rounded to 3780.
        const int dotsPerMeterY = qRound(logicalDpiY() / 0.0254);
        m_backBuffer.setDotsPerMeterX(dotsPerMeterX);
        m_backBuffer.setDotsPerMeterY(dotsPerMeterY);
    }
    return true;
}

QRect CWidgetWindow::DeviceRect(const QRect& logical, qreal ratio) {
    // Every device pixel the logical rectangle touches: at a fractional ratio its edges may
    // fall inside device pixels, and those pixels must be painted too.
    const int left = int(std::floor(logical.x() * ratio + 1e-9));
    // The 1e-9 absorbs floating-point noise: 6.9999999999 must not drop to 6, nor 7.0000000001
    // rise to 8.
    const int top = int(std::floor(logical.y() * ratio + 1e-9));
    const int right = int(std::ceil((logical.x() + logical.width()) * ratio - 1e-9));
    const int bottom = int(std::ceil((logical.y() + logical.height()) * ratio - 1e-9));
    // For x 3 and width 5 at ratio 1.5 the edges are 4.5 and 12, which gives device columns 4 to
    // 11.
    return QRect(left, top, right - left, bottom - top);
}

bool CWidgetWindow::PaintUpdateRect(QPainter& target, const QRect& requested) {
    if ((requested & rect()).isEmpty()) return false;
    if (!PrepareBackBuffer()) return false;
    const qreal ratio = m_backBuffer.devicePixelRatio();
    // The buffer is painted and copied in whole device pixels. Its last column and row may
    // reach past the logical size (47.25 device pixels of 27 logical at 1.75): they are part
    // of the window on screen and are painted like the rest, never left as they were.
    const QRect device = DeviceRect(requested, ratio) & m_backBuffer.rect();
    if (device.isEmpty()) return false;
    const QRectF deviceInLogical(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                                 device.height() / ratio);
    // Rounded outwards: 48 device pixels at 1.75 are about 27.43 logical ones, so a window 27 wide
    // is drawn as 28.
    const QRect covered = deviceInLogical.toAlignedRect();
    {
        // The inner scope ends this painter before the buffer is copied to the target.
        QPainter dc(&m_backBuffer);
        // The clip is the exact fractional rectangle, so drawing into the larger covered area does
        // not disturb neighbouring device pixels.
        dc.setClipRect(deviceInLogical);
        dc.setCompositionMode(QPainter::CompositionMode_Source);
        dc.fillRect(covered, Qt::black);  // never show what an earlier paint left there
        dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
        dc.setBackgroundMode(Qt::TransparentMode);
        dc.setFont(GetPaintFont());

        const CWidgetRect area = CWidgetRect::FromQRect(covered);
        // Save and restore around each drawing call keep one item's pen, font or translation from
        // reaching the next.
        dc.save();
        OnDrawBackground(dc, area.left, area.top, area.right, area.bottom);
        dc.restore();
        // By index: an item's Draw must not be able to invalidate our walk.
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            CWidgetItem* item = m_items[i];
            // An empty rectangle intersects nothing, so an item that was never given a place is
            // not drawn.
            if (!item->IsVisible() || !item->GetRect().Intersects(area)) continue;
            dc.save();
            dc.translate(item->GetRect().left, item->GetRect().top);
            item->Draw(dc);
            dc.restore();
        }
    }
    target.save();
    target.setCompositionMode(QPainter::CompositionMode_Source);
    // The target rectangle is in logical units and the source in the buffer's own pixels; both
    // describe the same area, so nothing is scaled.
    target.drawImage(deviceInLogical, m_backBuffer, QRectF(device));
    target.restore();
    return true;
}

void CWidgetWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PaintUpdateRect(painter, event->rect());
}

void CWidgetWindow::resizeEvent(QResizeEvent* event) {
    Relayout();
    QWidget::resizeEvent(event);
}

void CWidgetWindow::hideEvent(QHideEvent* event) {
    // A hidden window may not get the button release, and the press would then stay open.
    LoseCapture();
    QWidget::hideEvent(event);
}

void CWidgetWindow::changeEvent(QEvent* event) {
    // The same event also reports enabling, which must not end a capture.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) LoseCapture();
    QWidget::changeEvent(event);
}

bool CWidgetWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint p = ClientPoint(mouse);
        if (m_captured) {
            if (mouse->buttons() & Qt::LeftButton) {
                m_lastX = p.x();
                m_lastY = p.y();
                OnCaptureMouseMove(p.x(), p.y());
                return true;
            }
            // The release went elsewhere: the capture is gone, this is a plain move again.
            LoseCapture();
        }
        // Stored after LoseCapture, so OnCaptureLost was given the last point of the capture and
        // not this one.
        m_lastX = p.x();
        m_lastY = p.y();
        TrackHoverEvent(this, event);
        UpdateHover(p.x(), p.y());
        QWidget::event(event);
        event->accept();  // handled here; not the parent's business
        return true;
    }
    case QEvent::Leave:
        // After a tracked move this calls OnMouseLeave, which clears the hot item.
        TrackHoverEvent(this, event);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        const QPoint p = ClientPoint(mouse);
        m_lastX = p.x();
        m_lastY = p.y();
        if (event->type() == QEvent::MouseButtonPress) {
            OnLButtonDown(p.x(), p.y());
        } else {
            OnLButtonDblClk(p.x(), p.y());
        }
        // Accepted whatever the handler returned, so the press does not go on to the parent.
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Without a capture, as after OnItemPressed refused the press, the release is left to
        // QWidget.
        if (mouse->button() != Qt::LeftButton || !m_captured) break;
        const QPoint p = ClientPoint(mouse);
        m_lastX = p.x();
        m_lastY = p.y();
        // Cleared directly: ReleaseCapture would report the capture as lost and the press would
        // end without a click.
        m_captured = false;
        OnCaptureLButtonUp(p.x(), p.y());
        event->accept();
        return true;
    }
    case QEvent::ToolTip:
        if (m_toolTip.ShowTipFor(*static_cast<QHelpEvent*>(event))) return true;
        break;
    case QEvent::WindowDeactivate:
        LoseCapture();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
