/*
 * Lets the user record a hot key in a painted field and hands the result to onCommit. Focus or a
 * click starts a capture, which sets m_capturing and installs an application-wide event filter.
 * Key presses then go through TakeKeyPress into m_hotKey, until EndCapture is reached by Return,
 * Enter, Escape, loss of focus or a click elsewhere in the window. The drawn text and colour are
 * derived from m_hotKey and m_capturing alone.
 */
#include "popup_dialog/hotctrl_paint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "ipc/hot_key_value.h"
#include "popup_dialog/setting_texts.h"

namespace {

const QColor kKeyColor(75, 209, 255);
const QColor kPressColor(255, 187, 56);
const QColor kClickColor(134, 134, 134);

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

}  // namespace

bool HotkeyCtrlBase::TakeKeyPress(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (IsModifierKey(qtKey)) return false;
    int value = hot_key::ValueFromQt(qtKey, modifiers);
    // A key that yields 0 leaves the earlier combination in place.
    if (value == 0) return false;
    // Modifiers() gives the flags from bit 0 up, hence the shift by 8 back to bits 8-15. A plain A
    // becomes Ctrl + Alt + A, while Shift + A stays as pressed.
    if ((hot_key::Modifiers(value) & ~hot_key::kExtended) == 0)
        value |= (hot_key::kCtrl | hot_key::kAlt) << 8;
    m_hotKey = value;
    return true;
}

QString HotkeyCtrlBase::FormatHotkey(int value) { return hot_key::DisplayText(value); }

QString CHotctrlPaint::PressPrompt() { return GetSettingText(SettingText::HotKeyPress); }
QString CHotctrlPaint::ClickPrompt() { return GetSettingText(SettingText::HotKeyClick); }

CHotctrlPaint::CHotctrlPaint(QWidget* parent, const QRect& rect, const QFont& font, int value) : QWidget(parent) {
    m_hotKey = value;
    setGeometry(rect);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    // No input method: the keys themselves are wanted, not composed text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::IBeamCursor);
    show();
}

CHotctrlPaint::~CHotctrlPaint() {
    // EndCapture is not used here, so a field destroyed during a capture commits nothing.
    if (m_filtering) qApp->removeEventFilter(this);
}

QString CHotctrlPaint::ShownText() const {
    if (m_hotKey) return FormatHotkey(m_hotKey);
    return m_capturing ? PressPrompt() : ClickPrompt();
}

QColor CHotctrlPaint::ShownColor() const {
    if (m_hotKey) return kKeyColor;
    return m_capturing ? kPressColor : kClickColor;
}

void CHotctrlPaint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The field's own box (the placeholder under it) shows through.
    const QString text = ShownText();
    p.setFont(font());
    p.setPen(ShownColor());
    p.drawText(rect(), Qt::AlignCenter, text);
    if (m_capturing && m_hotKey) {
        // The caret after the text, as in a text field.
        const QFontMetrics metrics(font());
        // Centred text ends at (width + text width) / 2: in a field 200 wide, a text of 100 ends
        // at 150 and the caret stands at 152.
        const int x = (width() + metrics.horizontalAdvance(text)) / 2 + 2;
        const int h = metrics.height();
        p.fillRect(QRect(x, (height() - h) / 2, 1, h), ShownColor());
    }
}

void CHotctrlPaint::StartCapture() {
    if (m_capturing) return;
    m_capturing = true;
    // Cleared so that a value held from before is not committed when this capture ends without a
    // new key.
    m_setThisCapture = false;
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    update();
}

void CHotctrlPaint::EndCapture() {
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    if (!m_capturing) return;
    // Must be cleared before clearFocus(), whose focusOutEvent calls EndCapture again; that inner
    // call then returns at the check above.
    m_capturing = false;
    update();
    const bool set = m_setThisCapture && m_hotKey != 0;
    m_setThisCapture = false;
    if (hasFocus()) clearFocus();
    // Comes last, so the callback already finds IsCapturing() false.
    if (set && onCommit) onCommit(m_hotKey);
}

void CHotctrlPaint::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    StartCapture();
}

void CHotctrlPaint::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    EndCapture();
}

void CHotctrlPaint::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    StartCapture();  // also where the window is not the active one
    e->accept();
}

bool CHotctrlPaint::event(QEvent* e) {
    // Keys that would otherwise be shortcuts or dialog keys belong to the capture.
    if (e->type() == QEvent::ShortcutOverride && m_capturing) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering the shortcut.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void CHotctrlPaint::keyPressEvent(QKeyEvent* e) {
    e->accept();
    if (!m_capturing) StartCapture();
    const int key = e->key();
    // These keys end the capture even with modifiers held, so they cannot be part of a
    // combination.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        EndCapture();
        return;
    }
    if (key == Qt::Key_Backspace) return;
    if (TakeKeyPress(key, e->modifiers())) {
        m_setThisCapture = true;
        update();
    }
}

void CHotctrlPaint::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

bool CHotctrlPaint::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere else in the dialog ends the capture, as the focus leaving would.
    if (event->type() == QEvent::MouseButtonPress && watched != this) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window() && !isAncestorOf(widget)) EndCapture();
    }
    // The click is only observed; the widget under it still receives it.
    return false;
}
