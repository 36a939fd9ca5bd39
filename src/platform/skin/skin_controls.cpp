#include "platform/skin/skin_controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "platform/skin/skin_window.h"

namespace skin {

// ---------------------------------------------------------------- CControlUI

CControlUI::CControlUI() {
    // Qt does not clear the widget before paintEvent, so a control without a fill colour lets its
    // parent show through.
    setAttribute(Qt::WA_NoSystemBackground, true);
}

CControlUI::~CControlUI() = default;

// Walks up the parent chain on every call instead of caching, so the answer stays right after a
// control is moved. It is null until the control sits somewhere inside a window.
CSkinWindow* CControlUI::GetManager() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* win = dynamic_cast<CSkinWindow*>(w)) return win;
    return nullptr;
}

// Looks at the direct parent only: a control whose parent is not a container gets null and causes
// no layout.
CContainerUI* CControlUI::GetParentContainer() const {
    return dynamic_cast<CContainerUI*>(parentWidget());
}

void CControlUI::SetName(const QString& name) {
    m_name = name;
    // The object name must stay equal to m_name, because FindSubControl searches descendants by Qt
    // object name.
    setObjectName(name);
}

void CControlUI::SetText(const QString& text) {
    if (m_text == text) return;
    m_text = text;
    update();
}

// m_visible is the wanted state and is kept apart from Qt's own visibility. Layout hides and shows
// widgets through QWidget::setVisible, which leaves m_visible alone, so a tab page that is merely
// not selected still counts as visible.
void CControlUI::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    // a control not yet in a container only remembers it: showing it would open a window
    if (parentWidget()) QWidget::setVisible(visible);
    // The layout runs after the widget was shown and has the last word: a page shown here that is
    // not the selected tab is hidden again at once.
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
    m_enabled = enabled;
    QWidget::setEnabled(enabled);
    // With the hover flag cleared, a leaveEvent that comes later sends no mouseleave, and the
    // control does not light up by itself when it is enabled again.
    if (!enabled) m_hot = false;
    update();
}

void CControlUI::SetFloat(bool f) {
    m_float = f;
    NeedParentUpdate();
}

// Outside float mode a positive width or height becomes the fixed size for the layouts, while zero
// or less leaves the earlier fixed size alone. The rectangle is stored in both modes.
void CControlUI::SetPos(const QRect& rc) {
    m_rcPos = rc;
    if (!m_float) {
        if (rc.width() > 0) m_fixedWidth = rc.width();
        if (rc.height() > 0) m_fixedHeight = rc.height();
    }
    // Runs the layout at once, so the control's geometry may already differ from what it was
    // before the call.
    NeedParentUpdate();
}

// Gives the rectangle in the coordinates of the window's root control, however deep this control
// is nested. Without a window or root it falls back to the geometry relative to the direct parent.
QRect CControlUI::GetPos() const {
    CSkinWindow* win = GetManager();
    if (!win || !win->GetRoot()) return geometry();
    if (win->GetRoot() == this) return QRect(QPoint(0, 0), size());
    // mapTo needs the root to be an ancestor of this control.
    const QPoint tl = mapTo(win->GetRoot(), QPoint(0, 0));
    return QRect(tl, size());
}

void CControlUI::SetFixedWidth(int w) {
    // Zero means "not fixed", which makes the layouts stretch the control; negative input is
    // treated the same way.
    m_fixedWidth = qMax(0, w);
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int h) {
    m_fixedHeight = qMax(0, h);
    NeedParentUpdate();
}

void CControlUI::SetPadding(const QMargins& m) {
    m_padding = m;
    NeedParentUpdate();
}

void CControlUI::SetTextColor(const QColor& c) {
    m_textColor = c;
    update();
}

void CControlUI::SetBkColor(const QColor& c) {
    m_bkColor = c;
    update();
}

void CControlUI::SetFontIndex(int index) {
    m_font = index;
    update();
}

// The index is resolved at each call, so it may be set before the control joins a window. Until
// then a 12 pixel default face is used.
QFont CControlUI::GetFontObject() const {
    if (CSkinWindow* win = GetManager()) return win->GetFont(m_font);
    QFont f(MapFontFace(QString()));
    f.setPixelSize(12);
    return f;
}

void CControlUI::SetTextAlign(unsigned align) {
    m_align = align;
    update();
}

void CControlUI::SetBkImage(const QString& imageText) {
    m_bkImageText = imageText;
    update();
}

// Lays out the parent immediately, not at some later event. A control with no container yet does
// nothing here; the sizes it has stored take effect when AddAt runs the layout.
void CControlUI::NeedParentUpdate() {
    if (CContainerUI* parent = GetParentContainer()) parent->DoLayout();
}

// Names are matched without regard to case, and unknown ones are ignored. The colour branches
// include ParseColor in their condition, so a colour that does not parse matches nothing and the
// old one stays. "align" and "valign" pass in the current flags and so build on each other, while
// the wrap and ellipsis switches set or mask out a single bit.
void CControlUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (n == QLatin1String("name")) SetName(value);
    else if (n == QLatin1String("text")) SetText(value);
    else if (n == QLatin1String("tooltip")) SetToolTip(value);
    else if (n == QLatin1String("userdata")) m_userData = value;
    else if (n == QLatin1String("tag")) m_tag = value.trimmed().toLongLong();
    else if (n == QLatin1String("pos")) SetPos(ParseRect(value));
    else if (n == QLatin1String("float")) SetFloat(ParseBool(value));
    else if (n == QLatin1String("width")) SetFixedWidth(ParseInt(value));
    else if (n == QLatin1String("height")) SetFixedHeight(ParseInt(value));
    else if (n == QLatin1String("minwidth")) m_minWidth = ParseInt(value);
    else if (n == QLatin1String("minheight")) m_minHeight = ParseInt(value);
    else if (n == QLatin1String("padding")) SetPadding(ParseMargins(value));
    else if (n == QLatin1String("bkcolor") && ParseColor(value, &c)) SetBkColor(c);
    else if (n == QLatin1String("bkcolor2") && ParseColor(value, &c)) m_bkColor2 = c;
    else if (n == QLatin1String("bordercolor") && ParseColor(value, &c)) m_borderColor = c;
    else if (n == QLatin1String("bordersize")) m_borderSize = ParseInt(value);
    else if (n == QLatin1String("borderround")) m_borderRound = ParseSize(value);
    else if (n == QLatin1String("textcolor") && ParseColor(value, &c)) SetTextColor(c);
    else if (n == QLatin1String("disabledtextcolor") && ParseColor(value, &c)) m_disabledTextColor = c;
    else if (n == QLatin1String("font")) SetFontIndex(ParseInt(value, -1));
    else if (n == QLatin1String("align")) SetTextAlign(ParseAlign(value, m_align));
    else if (n == QLatin1String("valign")) SetTextAlign(ParseVAlign(value, m_align));
    else if (n == QLatin1String("wordbreak") || n == QLatin1String("multiline"))
        SetTextAlign(ParseBool(value) ? (m_align | kAlignWrap) : (m_align & ~unsigned(kAlignWrap)));
    else if (n == QLatin1String("endellipsis"))
        SetTextAlign(ParseBool(value) ? (m_align | kAlignEllipsis) : (m_align & ~unsigned(kAlignEllipsis)));
    else if (n == QLatin1String("textpadding")) m_textPadding = ParseMargins(value);
    else if (n == QLatin1String("bkimage")) SetBkImage(value);
    else if (n == QLatin1String("visible")) SetVisible(ParseBool(value));
    else if (n == QLatin1String("enabled")) SetEnabled(ParseBool(value));
    else if (n == QLatin1String("mouse")) {
        m_mouse = ParseBool(value);
        // With this attribute Qt delivers mouse events as if the control and its children were not
        // there, so whatever lies beneath receives them.
        setAttribute(Qt::WA_TransparentForMouseEvents, !m_mouse);
    } else if (n == QLatin1String("cursor")) {
        if (value == QLatin1String("hand")) setCursor(Qt::PointingHandCursor);
        else if (value == QLatin1String("ibeam")) setCursor(Qt::IBeamCursor);
        else unsetCursor();
    }
}

void CControlUI::ApplyAttributeList(const QString& list) {
    // Picks out name="value" pairs and skips whatever stands between them; a value cannot contain
    // a double quote. Pairs apply from left to right, so for a repeated name the later one wins.
    static const QRegularExpression re(QStringLiteral("([\\w]+)\\s*=\\s*\"([^\"]*)\""));
    for (auto it = re.globalMatch(list); it.hasNext();) {
        const auto m = it.next();
        SetAttribute(m.captured(1), m.captured(2));
    }
}

// Tests this control first, then its descendants at any depth, and returns the first match that is
// a skin control. The empty name is refused because it would match an unnamed control, beginning
// with this one.
CControlUI* CControlUI::FindSubControl(const QString& name) {
    if (name.isEmpty()) return nullptr;
    if (m_name == name) return this;
    // controls carry no meta-object of their own: match widgets by name, then by type
    for (QWidget* w : findChildren<QWidget*>(name))
        if (auto* c = dynamic_cast<CControlUI*>(w)) return c;
    return nullptr;
}

void CControlUI::Notify(const QString& type, qintptr wParam, qintptr lParam) {
    if (CSkinWindow* win = GetManager()) win->SendNotify(this, type, wParam, lParam);
}

void CControlUI::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DoPaint(p);
}

// The order is the stacking order: a later step covers an earlier one, so text lies over the state
// picture and the border over everything else.
void CControlUI::DoPaint(QPainter& p) {
    PaintBkColor(p);
    PaintBkImage(p);
    PaintStatusImage(p);
    PaintText(p);
    PaintBorder(p);
}

void CControlUI::PaintBkColor(QPainter& p) {
    if (!m_bkColor.isValid() || m_bkColor.alpha() == 0) return;
    // The rounded fill returns before the gradient is reached, so a rounded control uses m_bkColor
    // alone. m_borderRound holds the full width and height of the corner ellipse, hence the
    // halves: 8 by 8 gives a radius of 4.
    if (m_borderRound.width() > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_borderRound.width() / 2.0, m_borderRound.height() / 2.0);
        p.fillPath(path, m_bkColor);
        return;
    }
    if (m_bkColor2.isValid()) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, m_bkColor);
        g.setColorAt(1, m_bkColor2);
        p.fillRect(rect(), g);
        return;
    }
    p.fillRect(rect(), m_bkColor);
}

void CControlUI::PaintBkImage(QPainter& p) {
    if (!m_bkImageText.isEmpty()) DrawSkinImage(p, m_bkImageText);
}

void CControlUI::PaintBorder(QPainter& p) {
    if (m_borderSize <= 0 || !m_borderColor.isValid()) return;
    QPen pen(m_borderColor);
    pen.setWidth(m_borderSize);
    // square corners: a bevel leaves the outer corner pixel open once the line is two pixels wide
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal half = m_borderSize / 2.0;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    if (m_borderRound.width() > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawRoundedRect(r, m_borderRound.width() / 2.0, m_borderRound.height() / 2.0);
    } else {
        p.drawRect(r);
    }
}

// The result lets the state painters try one picture after another: empty text or a missing window
// gives false, and the caller falls back. A null target means the whole control.
bool CControlUI::DrawSkinImage(QPainter& p, const QString& imageText, const QRect& target) {
    if (imageText.isEmpty()) return false;
    CSkinWindow* win = GetManager();
    if (!win) return false;
    return DrawImage(p, win->GetArchive(), ParseImageDescription(imageText), target.isNull() ? rect() : target);
}

void CControlUI::DrawText(QPainter& p, const QString& text, const QColor& color) {
    if (text.isEmpty()) return;
    const QRect r = rect().marginsRemoved(m_textPadding);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(GetFontObject());
    p.setPen(color);
    const int flags = ToQtAlign(m_align);
    // Eliding cuts the text to one line's width, so it is left out when the text may wrap.
    if ((m_align & kAlignEllipsis) && !(m_align & kAlignWrap))
        p.drawText(r, flags, p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    else
        p.drawText(r, flags, text);
}

void CControlUI::enterEvent(QEnterEvent*) {
    if (!m_enabled) return;
    m_hot = true;
    update();
    Notify(QStringLiteral("mouseenter"));
}

void CControlUI::leaveEvent(QEvent*) {
    // mouseleave is sent only if the hover flag was still set, so a control that was disabled on
    // entry, or since then, stays silent.
    const bool wasHot = m_hot;
    m_hot = false;
    update();
    if (wasHot) Notify(QStringLiteral("mouseleave"));
}

// ---------------------------------------------------------------- containers

void CContainerUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == QLatin1String("inset")) SetInset(ParseMargins(value));
    else if (n == QLatin1String("childpadding")) {
        m_childPadding = ParseInt(value);
        DoLayout();
    } else CControlUI::SetAttribute(name, value);
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, int(m_items.size())); }

// Takes ownership through the Qt parent. The index is clamped: -1 inserts at the front, and one
// past the end appends. False is returned only for a null control.
bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control) return false;
    index = qBound(0, index, int(m_items.size()));
    control->setParent(this);
    m_items.insert(index, control);
    // Qt hides a widget when it gets a new parent, so it is shown again here.
    // CControlUI::SetVisible would return early because m_visible has not changed. Floating
    // children depend on this line, since PlaceFloat sets their geometry but does not show them.
    control->QWidget::setVisible(control->IsVisible());
    OnItemAdded(control);
    DoLayout();
    return true;
}

// Deletes the control, so the caller's pointer is dead after a true result. A control that is not
// in this container is left untouched and gives false.
bool CContainerUI::Remove(CControlUI* control) {
    const qsizetype i = m_items.indexOf(control);
    if (i < 0) return false;
    m_items.removeAt(i);
    delete control;
    DoLayout();
    return true;
}

void CContainerUI::RemoveAll() {
    // The list is emptied before the deletions, so code that runs while the children are destroyed
    // does not find them in m_items.
    const QList<CControlUI*> items = std::exchange(m_items, {});
    qDeleteAll(items);
    DoLayout();
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

void CContainerUI::SetInset(const QMargins& m) {
    m_inset = m;
    DoLayout();
}

// Setting the geometry of a nested container resizes it and leads back here, which is how one
// layout run spreads down the tree.
void CContainerUI::resizeEvent(QResizeEvent*) { DoLayout(); }

// The fixed size fills in only where the stored rectangle has no width or height. With an inset of
// 5 on the left and top, a float at 10,20 lands at 15,25.
void CContainerUI::PlaceFloat(CControlUI* item) {
    QRect r = item->GetFloatPos();
    if (r.width() <= 0 && item->GetFixedWidth() > 0) r.setWidth(item->GetFixedWidth());
    if (r.height() <= 0 && item->GetFixedHeight() > 0) r.setHeight(item->GetFixedHeight());
    // floats are placed from the container's inset corner
    item->setGeometry(r.translated(m_inset.left(), m_inset.top()));
}

void CContainerUI::PlaceChild(CControlUI* item, const QRect& rc) {
    item->setGeometry(rc);
    // An earlier layout may have hidden the widget, for example as an unselected tab page.
    item->QWidget::setVisible(true);
}

// The plain container does not stack its children: each non-floating one gets the same inset area
// less its own padding, so they overlap. A fixed size is measured from that area's top left
// corner.
void CContainerUI::DoLayout() {
    const QRect rc = rect().marginsRemoved(m_inset);
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) {
            // Calls QWidget directly, as CControlUI::SetVisible would change the wanted state and
            // start another layout.
            item->QWidget::setVisible(false);
            continue;
        }
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        QRect r = rc.marginsRemoved(item->GetPadding());
        if (item->GetFixedWidth() > 0) r.setWidth(item->GetFixedWidth());
        if (item->GetFixedHeight() > 0) r.setHeight(item->GetFixedHeight());
        PlaceChild(item, r);
    }
}

// Shares `space` among the items along one axis: fixed sizes first, the rest evenly.
static QList<int> ShareSpace(const QList<CControlUI*>& items, int space, int childPadding, bool vertical) {
    // Holds one entry per item, with 0 for hidden and floating ones, so the callers can use the
    // same index for sizes and items.
    QList<int> sizes;
    int fixedTotal = 0, stretch = 0, count = 0;
    for (CControlUI* it : items) {
        if (!it->IsVisible() || it->IsFloat()) continue;
        const int fixed = vertical ? it->GetFixedHeight() : it->GetFixedWidth();
        const QMargins pad = it->GetPadding();
        fixedTotal += vertical ? pad.top() + pad.bottom() : pad.left() + pad.right();
        if (fixed > 0) fixedTotal += fixed;
        else ++stretch;
        ++count;
    }
    if (count > 1) fixedTotal += childPadding * (count - 1);
    // With a space of 200, a gap of 5, one item fixed at 50 and two stretching ones, fixedTotal is
    // 50 + 10 = 60 and 140 is left, 70 for each. When the fixed part exceeds the space, the rest
    // is 0 and not negative.
    const int rest = qMax(0, space - fixedTotal);
    int given = 0, stretchSeen = 0;
    for (CControlUI* it : items) {
        if (!it->IsVisible() || it->IsFloat()) {
            sizes.append(0);
            continue;
        }
        const int fixed = vertical ? it->GetFixedHeight() : it->GetFixedWidth();
        if (fixed > 0) {
            sizes.append(fixed);
        } else {
            // Dividing 100 among three stretching items gives 33, 33 and 34, so no pixel is lost
            // at the end.
            ++stretchSeen;
            // the last stretching item takes the rounding remainder
            const int s = stretchSeen == stretch ? rest - given : rest / qMax(1, stretch);
            given += s;
            // The minimum is applied after sharing and is not taken from the other items, so the
            // sizes can add up to more than the space, and the last items then run past the edge.
            const int minimum = vertical ? it->GetMinHeight() : it->GetMinWidth();
            sizes.append(qMax(s, minimum));
        }
    }
    return sizes;
}

void CVerticalLayoutUI::DoLayout() {
    const QRect rc = rect().marginsRemoved(m_inset);
    const QList<int> sizes = ShareSpace(m_items, rc.height(), m_childPadding, true);
    int y = rc.top();
    for (int i = 0; i < m_items.size(); ++i) {
        CControlUI* item = m_items[i];
        // Hidden and floating items are skipped by the same tests as in ShareSpace, so they take
        // up neither room nor a gap. The two places must stay in step, or sizes and positions
        // drift apart.
        if (!item->IsVisible()) {
            item->QWidget::setVisible(false);
            continue;
        }
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        const QMargins pad = item->GetPadding();
        y += pad.top();
        // Across the stacking direction an item without a fixed width fills the area less its side
        // padding; the qMax below keeps a narrow container from giving a negative width.
        const int w = item->GetFixedWidth() > 0 ? item->GetFixedWidth() : rc.width() - pad.left() - pad.right();
        PlaceChild(item, QRect(rc.left() + pad.left(), y, qMax(0, w), sizes[i]));
        // Starting from 0 with top padding 2, size 20, bottom padding 3 and a gap of 5, the item
        // sits at 2 and the next one starts from 30, before its own top padding.
        y += sizes[i] + pad.bottom() + m_childPadding;
    }
}

// The same procedure as the vertical layout with the axes swapped: widths are shared out, and an
// item without a fixed height fills the row.
void CHorizontalLayoutUI::DoLayout() {
    const QRect rc = rect().marginsRemoved(m_inset);
    const QList<int> sizes = ShareSpace(m_items, rc.width(), m_childPadding, false);
    int x = rc.left();
    for (int i = 0; i < m_items.size(); ++i) {
        CControlUI* item = m_items[i];
        if (!item->IsVisible()) {
            item->QWidget::setVisible(false);
            continue;
        }
        if (item->IsFloat()) {
            PlaceFloat(item);
            continue;
        }
        const QMargins pad = item->GetPadding();
        x += pad.left();
        const int h = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : rc.height() - pad.top() - pad.bottom();
        PlaceChild(item, QRect(x, rc.top() + pad.top(), sizes[i], qMax(0, h)));
        x += sizes[i] + pad.right() + m_childPadding;
    }
}

void CTabLayoutUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare(QLatin1String("selectedid"), Qt::CaseInsensitive) == 0) {
        // The index is not checked against the items, so it can be set before the pages exist; the
        // layout run by a later Add then applies it. No tabselect is sent on this path.
        m_curSel = ParseInt(value);
        DoLayout();
    } else {
        CContainerUI::SetAttribute(name, value);
    }
}

// An index outside the list gives false. Choosing the current page again succeeds without a layout
// or a notification.
bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= m_items.size()) return false;
    if (index == m_curSel) return true;
    const int old = m_curSel;
    m_curSel = index;
    DoLayout();
    // Sent after the layout, so the receiver finds the new page already in place. wParam is the
    // new index and lParam the previous one.
    Notify(QStringLiteral("tabselect"), m_curSel, old);
    return true;
}

void CTabLayoutUI::DoLayout() {
    const QRect rc = rect().marginsRemoved(m_inset);
    for (int i = 0; i < m_items.size(); ++i) {
        CControlUI* item = m_items[i];
        // Selection goes by position in m_items. A selected page whose own wanted state is hidden
        // leaves the tab area empty.
        if (i != m_curSel || !item->IsVisible()) {
            item->QWidget::setVisible(false);
            continue;
        }
        if (item->IsFloat()) {
            PlaceFloat(item);
            // PlaceFloat does not show the widget, and this page may have been hidden while
            // another one was selected.
            item->QWidget::setVisible(true);
        } else {
            PlaceChild(item, rc.marginsRemoved(item->GetPadding()));
        }
    }
}

// ---------------------------------------------------------------- label and buttons

CLabelUI::CLabelUI() { setAttribute(Qt::WA_TransparentForMouseEvents, false); }

void CLabelUI::PaintText(QPainter& p) {
    DrawText(p, m_text, m_enabled ? m_textColor : m_disabledTextColor);
}

CButtonUI::CButtonUI() {
    m_align = kAlignCenter | kAlignVCenter;
    // A click on a button leaves the keyboard focus where it is, so an edit field being typed in
    // does not lose it.
    setFocusPolicy(Qt::NoFocus);
}

void CButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (n == QLatin1String("normalimage")) SetNormalImage(value);
    else if (n == QLatin1String("hotimage")) SetHotImage(value);
    else if (n == QLatin1String("pushedimage")) SetPushedImage(value);
    else if (n == QLatin1String("disabledimage")) SetDisabledImage(value);
    else if (n == QLatin1String("focusedimage")) m_focusedImage = value;
    else if (n == QLatin1String("foreimage")) m_foreImage = value;
    else if (n == QLatin1String("hottextcolor") && ParseColor(value, &c)) m_hotTextColor = c;
    else if (n == QLatin1String("pushedtextcolor") && ParseColor(value, &c)) m_pushedTextColor = c;
    else if (n == QLatin1String("hotbkcolor") && ParseColor(value, &c)) m_hotBkColor = c;
    else if (n == QLatin1String("pushedbkcolor") && ParseColor(value, &c)) m_pushedBkColor = c;
    else CLabelUI::SetAttribute(name, value);
}

// Mouse and keyboard both end up here. The result tells whether the click was sent, which
// COptionUI::Activate uses to decide whether to change its selection.
bool CButtonUI::Activate() {
    if (!m_enabled || !m_visible) return false;
    Notify(QStringLiteral("click"));
    return true;
}

void CButtonUI::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_enabled) {
        // An ignored press goes on to the parent widget.
        e->ignore();
        return;
    }
    m_pushed = true;
    update();
}

void CButtonUI::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The pushed state is saved and cleared before Activate, so the button is already released
    // when click handlers run. Qt sends the release to the widget that got the press, even outside
    // its bounds, so the rectangle test lets the user cancel by dragging off.
    const bool was = m_pushed;
    m_pushed = false;
    update();
    if (was && rect().contains(e->position().toPoint())) Activate();
}

void CButtonUI::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) Activate();
    else CLabelUI::keyPressEvent(e);
}

void CButtonUI::PaintBkColor(QPainter& p) {
    // Swaps in the state colour for the length of the base call, which keeps the rounding and
    // gradient code in one place. The field is assigned directly because SetBkColor would request
    // another repaint from inside painting.
    const QColor saved = m_bkColor;
    if (m_enabled && m_pushed && m_pushedBkColor.isValid()) m_bkColor = m_pushedBkColor;
    else if (m_enabled && m_hot && m_hotBkColor.isValid()) m_bkColor = m_hotBkColor;
    CLabelUI::PaintBkColor(p);
    m_bkColor = saved;
}

// A missing picture falls back step by step: pushed to hot to normal, and hot or disabled straight
// to normal. This works because DrawSkinImage returns false for empty text.
void CButtonUI::PaintStatusImage(QPainter& p) {
    if (!m_enabled) {
        if (DrawSkinImage(p, m_disabledImage)) return;
    } else if (m_pushed) {
        if (DrawSkinImage(p, m_pushedImage)) return;
        if (DrawSkinImage(p, m_hotImage)) return;
    } else if (m_hot) {
        if (DrawSkinImage(p, m_hotImage)) return;
    }
    DrawSkinImage(p, m_normalImage);
}

// Disabled comes first, then pushed, then hot. A state colour that was never set is invalid and is
// passed over.
QColor CButtonUI::CurrentTextColor() const {
    if (!m_enabled) return m_disabledTextColor;
    if (m_pushed && m_pushedTextColor.isValid()) return m_pushedTextColor;
    if (m_hot && m_hotTextColor.isValid()) return m_hotTextColor;
    return m_textColor;
}

void CButtonUI::PaintText(QPainter& p) {
    // the fore picture lies over every state picture, under the text
    if (!m_foreImage.isEmpty()) DrawSkinImage(p, m_foreImage);
    DrawText(p, m_text, CurrentTextColor());
}

void COptionUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (n == QLatin1String("group")) m_group = value;
    else if (n == QLatin1String("selected")) Selected(ParseBool(value), false);
    else if (n == QLatin1String("selectedimage")) SetSelectedImage(value);
    else if (n == QLatin1String("selectedhotimage")) m_selectedHotImage = value;
    else if (n == QLatin1String("selectedpushedimage")) m_selectedPushedImage = value;
    else if (n == QLatin1String("selecteddisabledimage")) m_selectedDisabledImage = value;
    else if (n == QLatin1String("selectedtextcolor") && ParseColor(value, &c)) m_selectedTextColor = c;
    else if (n == QLatin1String("selectedbkcolor") && ParseColor(value, &c)) m_selectedBkColor = c;
    else CButtonUI::SetAttribute(name, value);
}

// Choosing an option clears the others of its group anywhere in the window, not just in the same
// container. The calls made for them do not search the group again, since their own state is then
// off. Without a window only this option's flag changes.
void COptionUI::Selected(bool selected, bool notify) {
    if (m_selected == selected) return;
    m_selected = selected;
    update();
    if (m_selected && !m_group.isEmpty()) {
        if (CSkinWindow* win = GetManager()) {
            for (QWidget* w : win->findChildren<QWidget*>()) {
                auto* other = dynamic_cast<COptionUI*>(w);
                if (other && other != this && other->m_group == m_group && other->m_selected) other->Selected(false, notify);
            }
        }
    }
    // The cleared options report before this one: if A was selected and B is chosen, A sends 0
    // first, then B sends 1. B already counts as selected while A's notice is handled.
    if (notify) Notify(QStringLiteral("selectchanged"), m_selected ? 1 : 0);
}

bool COptionUI::Activate() {
    if (!CButtonUI::Activate()) return false;
    // The click has already gone out at this point, so its handler still sees the old selection. A
    // grouped option can only be switched on by activating it; an ungrouped one toggles.
    if (!m_group.isEmpty()) Selected(true);
    else Selected(!m_selected);
    return true;
}

void COptionUI::PaintBkColor(QPainter& p) {
    if (m_selected && m_selectedBkColor.isValid()) {
        const QColor saved = m_bkColor;
        m_bkColor = m_selectedBkColor;
        // Goes straight to CControlUI, since the button's version would replace the selected
        // colour with the hot or pushed one.
        CControlUI::PaintBkColor(p);
        m_bkColor = saved;
        return;
    }
    CButtonUI::PaintBkColor(p);
}

// Tries the picture for the exact selected state, then the general selected one, then the button's
// unselected chain, so a skin may supply only some of them.
void COptionUI::PaintStatusImage(QPainter& p) {
    if (m_selected) {
        if (!m_enabled && DrawSkinImage(p, m_selectedDisabledImage)) return;
        if (m_enabled && m_pushed && DrawSkinImage(p, m_selectedPushedImage)) return;
        if (m_enabled && m_hot && DrawSkinImage(p, m_selectedHotImage)) return;
        if (DrawSkinImage(p, m_selectedImage)) return;
    }
    CButtonUI::PaintStatusImage(p);
}

QColor COptionUI::CurrentTextColor() const {
    // The selected colour outranks hot and pushed, but a disabled option keeps the disabled
    // colour.
    if (m_enabled && m_selected && m_selectedTextColor.isValid()) return m_selectedTextColor;
    return CButtonUI::CurrentTextColor();
}

// ---------------------------------------------------------------- edit

CEditUI::CEditUI() {
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    // The inner field holds the keyboard focus, not this control, so focus changes have to be
    // caught with a filter.
    m_edit->installEventFilter(this);
    // textEdited fires for the user's edits only, so a SetText from code sends no textchanged.
    QObject::connect(m_edit, &QLineEdit::textEdited, m_edit, [this](const QString& t) {
        m_text = t;
        Notify(QStringLiteral("textchanged"));
    });
    QObject::connect(m_edit, &QLineEdit::returnPressed, m_edit, [this] { Notify(QStringLiteral("return")); });
    ApplyLook();
}

void CEditUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (n == QLatin1String("maxchar")) SetMaxChar(ParseInt(value, 32767));
    else if (n == QLatin1String("multiline")) {
        // The switch to multi-line goes one way: a false value leaves the field as it is.
        if (ParseBool(value)) MakeMultiline();
    } else if (n == QLatin1String("prompttext")) {
        m_edit->setPlaceholderText(value);
        if (m_multi) m_multi->setPlaceholderText(value);
    } else if (n == QLatin1String("password")) m_edit->setEchoMode(ParseBool(value) ? QLineEdit::Password : QLineEdit::Normal);
    else if (n == QLatin1String("readonly")) SetReadOnly(ParseBool(value));
    else if (n == QLatin1String("numberonly")) {
        m_numberOnly = ParseBool(value);
        m_edit->setValidator(m_numberOnly ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit)
                                          : nullptr);
    } else if (n == QLatin1String("nativebkcolor") && ParseColor(value, &c)) {
        // This colours the inner field itself, whereas "bkcolor" fills the control around it.
        m_nativeBkColor = c;
        ApplyLook();
    } else {
        // The base class stores the value first; ApplyLook then copies it to the inner field,
        // which paints itself and would not notice the change.
        CLabelUI::SetAttribute(name, value);
        if (n == QLatin1String("textcolor") || n == QLatin1String("font") || n == QLatin1String("align") ||
            n == QLatin1String("textpadding"))
            ApplyLook();
    }
}

// Replaces the line edit with a plain text edit, carrying over the text and the prompt. The line
// edit stays alive but hidden, and from here on Field returns the new widget. Repeated calls do
// nothing.
void CEditUI::MakeMultiline() {
    if (m_multi) return;
    m_multi = new QPlainTextEdit(this);
    m_multi->setFrameShape(QFrame::NoFrame);
    m_multi->setPlaceholderText(m_edit->placeholderText());
    m_multi->setPlainText(m_edit->text());
    m_multi->installEventFilter(this);
    m_edit->hide();
    // Connected after the text was copied, so the takeover sends no textchanged.
    QObject::connect(m_multi, &QPlainTextEdit::textChanged, m_multi, [this] {
        // Unlike textEdited, this signal also fires for changes made by code; the flag keeps those
        // from being reported as typing.
        if (m_settingText) return;
        QString t = m_multi->toPlainText();
        if (t.size() > m_maxChar) {
            // keep the limit the way a line edit does: the excess is not taken
            t.truncate(m_maxChar);
            // setPlainText fires textChanged again before it returns, and the flag stops that
            // inner pass. With a limit of 5, "abcdefg" becomes "abcde" with the cursor at its end,
            // and one notification goes out.
            m_settingText = true;
            m_multi->setPlainText(t);
            m_multi->moveCursor(QTextCursor::End);
            m_settingText = false;
        }
        m_text = t;
        Notify(QStringLiteral("textchanged"));
    });
    ApplyLook();
}

QWidget* CEditUI::Field() const { return m_multi ? static_cast<QWidget*>(m_multi) : m_edit; }

QString CEditUI::GetText() const { return m_multi ? m_multi->toPlainText() : m_edit->text(); }

void CEditUI::SetText(const QString& text) {
    m_text = text;
    m_settingText = true;
    // QPlainTextEdit has no length limit of its own, so the text is cut here; the line edit
    // applies its maximum length itself.
    if (m_multi) m_multi->setPlainText(text.left(m_maxChar));
    else m_edit->setText(text);
    m_settingText = false;
}

void CEditUI::SetEnabled(bool enabled) {
    CLabelUI::SetEnabled(enabled);
    Field()->setEnabled(enabled);
}

// The limit is at least 1. The line edit enforces it at once, while text already in a multi-line
// field is cut at the next edit.
void CEditUI::SetMaxChar(int n) {
    m_maxChar = qMax(1, n);
    m_edit->setMaxLength(m_maxChar);
}
int CEditUI::GetMaxChar() const { return m_maxChar; }
void CEditUI::SetReadOnly(bool ro) {
    m_edit->setReadOnly(ro);
    if (m_multi) m_multi->setReadOnly(ro);
}
void CEditUI::SetFocusToEdit() { Field()->setFocus(Qt::OtherFocusReason); }

// Pushes colours, font and geometry into the inner field. It has to run again whenever one of
// these changes, which is why the attribute code, resizeEvent and the Show event call it.
void CEditUI::ApplyLook() {
    QWidget* field = Field();
    // Starts from the field's own palette so that roles such as the selection colours are kept.
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, m_nativeBkColor);
    pal.setColor(QPalette::Text, m_textColor);
    field->setPalette(pal);
    field->setFont(GetFontObject());
    // The word wrap bit is a text flag, not an alignment, and is removed before the cast.
    if (!m_multi) m_edit->setAlignment(Qt::Alignment(ToQtAlign(m_align) & ~Qt::TextWordWrap));
    field->setGeometry(rect().marginsRemoved(m_textPadding));
}

void CEditUI::resizeEvent(QResizeEvent*) { ApplyLook(); }

// Returns false so the field still handles the event itself. The look is applied again on Show
// because the font comes from the window, which may not have been there when the field was set up.
// Once multi-line, events of the hidden line edit are ignored.
bool CEditUI::eventFilter(QObject* o, QEvent* e) {
    if (o == Field()) {
        if (e->type() == QEvent::FocusIn) Notify(QStringLiteral("setfocus"));
        else if (e->type() == QEvent::FocusOut) Notify(QStringLiteral("killfocus"));
        else if (e->type() == QEvent::Show) ApplyLook();
    }
    return false;
}

// ---------------------------------------------------------------- progress

void CProgressUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    QColor c;
    if (n == QLatin1String("min")) SetRange(ParseInt(value), m_max);
    else if (n == QLatin1String("max")) SetRange(m_min, ParseInt(value));
    else if (n == QLatin1String("value")) SetValue(ParseInt(value));
    else if (n == QLatin1String("hor")) m_horizontal = ParseBool(value);
    else if (n == QLatin1String("foreimage")) m_foreImage = value;
    else if (n == QLatin1String("forecolor") && ParseColor(value, &c)) m_foreColor = c;
    else CLabelUI::SetAttribute(name, value);
}

void CProgressUI::SetRange(int minValue, int maxValue) {
    m_min = minValue;
    // The maximum is never below the minimum: setting min to 200 while max is 100 raises max to
    // 200, and a later max of 300 then applies normally.
    m_max = qMax(minValue, maxValue);
    // Fits the current value into the new range, so 80 becomes 50 when the range shrinks to 0..50.
    // A value set before its range is clamped to the old one, so the range attributes have to come
    // first.
    SetValue(m_value);
}

void CProgressUI::SetValue(int v) {
    m_value = qBound(m_min, v, m_max);
    update();
}

// Draws the bar in the state picture step, above the background picture and below the text. An
// empty range draws no bar, which also avoids dividing by zero.
void CProgressUI::PaintStatusImage(QPainter& p) {
    if (m_max <= m_min) return;
    const double f = double(m_value - m_min) / double(m_max - m_min);
    // With a range of 0..200 and a value of 50 the fraction is 0.25: a horizontal bar 120 wide
    // fills 30 pixels from the left. A vertical one 100 high starts at 99 + 1 - 25 = 75 and fills
    // upwards from the bottom; the 1 is there because QRect::bottom() is the last row inside.
    QRect r = rect();
    if (m_horizontal) r.setWidth(int(r.width() * f));
    else r.setTop(r.bottom() + 1 - int(r.height() * f));
    if (r.isEmpty()) return;
    if (m_foreColor.isValid()) p.fillRect(r, m_foreColor);
    if (!m_foreImage.isEmpty()) {
        // The picture is drawn at the control's full size and clipped, so progress uncovers it
        // without squeezing it. The painter is restored because the text and border are drawn with
        // it next and must not be clipped.
        p.save();
        p.setClipRect(r);
        DrawSkinImage(p, m_foreImage);
        p.restore();
    }
}

}  // namespace skin
