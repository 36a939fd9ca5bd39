/*
 * Groundwork for the skin code: window messages carried as Qt events or through a caller's
 * function, a log with an optional listener, and parsers that turn attribute strings into Qt
 * values. The parsers do not fail on bad text but give zeros, false, a fallback or the current
 * value; only ParseColor reports an error.
 */
#include "platform/skin/skin_common.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include "log/my_log.h"

namespace skin {

// The number is registered once, on first use, and stays the same for the run, so senders and
// receivers must both get it here.
QEvent::Type CWindowMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// True means queued, not handled: the event is delivered later by the target's thread, and Qt
// deletes it afterwards.
bool PostWindowMessage(QObject* target, unsigned message, qintptr wParam, qintptr lParam) {
    if (!target) return false;
    QCoreApplication::postEvent(target, new CWindowMessageEvent(message, wParam, lParam));
    return true;
}

CMessageTarget::CMessageTarget(QObject* object) : m_object(object), m_hasObject(object != nullptr) {}

CMessageTarget::CMessageTarget(Poster poster, AliveTest alive) : m_poster(std::move(poster)), m_alive(std::move(alive)) {}

bool CMessageTarget::Post(unsigned message, qintptr wParam, qintptr lParam) const {
    // With a poster set, the object is not looked at and the result is whatever the poster
    // returns.
    if (m_poster) return m_poster(message, wParam, lParam);
    return m_object && PostWindowMessage(m_object, message, wParam, lParam);
}

bool CMessageTarget::IsAlive() const {
    // A poster given without an alive test counts as alive.
    if (m_poster) return !m_alive || m_alive();
    return m_hasObject && !m_object.isNull();
}

namespace {
QMutex g_logLock;
std::function<void(const QString&)> g_logListener;
}  // namespace

void Log(const QString& line) {
    MYLOG_INFO(QStringLiteral("skin: ") + line);
    std::function<void(const QString&)> listener;
    {
        // The listener is copied under the lock and called outside it, so it may itself log or
        // replace the listener without a deadlock.
        QMutexLocker lock(&g_logLock);
        listener = g_logListener;
    }
    if (listener) listener(line);
}

void SetLogListener(std::function<void(const QString&)> listener) {
    QMutexLocker lock(&g_logLock);
    g_logListener = std::move(listener);
}

// Up to six digits are opaque: "#FF0000" is red with alpha 255, while "#80FF0000" has alpha 128.
// There is no short form: "#FFF" reads as 0x000FFF, that is 0, 15, 255. `out` is unchanged on
// failure.
bool ParseColor(const QString& text, QColor* out) {
    QString t = text.trimmed();
    if (t.startsWith('#')) t = t.mid(1);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    else return false;
    bool ok = false;
    const quint32 v = t.toUInt(&ok, 16);
    if (!ok || t.isEmpty() || t.size() > 8) return false;
    const int a = t.size() <= 6 ? 255 : int((v >> 24) & 0xFF);
    *out = QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), a);
    return true;
}

bool ParseBool(const QString& text) {
    const QString t = text.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

// The result has exactly `count` numbers: missing or unreadable parts are 0 and extra ones are
// dropped, so "4,x" with count 4 gives 4, 0, 0, 0.
static QList<int> ParseInts(const QString& text, int count) {
    QList<int> v(count, 0);
    const QStringList parts = text.split(',');
    for (int i = 0; i < count && i < parts.size(); ++i) v[i] = parts[i].trimmed().toInt();
    return v;
}

// The text holds left, top, right, bottom with the last two exclusive, whereas QRect's corner
// point is inclusive, hence the -1. "10,20,110,70" is 100 wide and 50 high; empty text gives an
// empty rectangle.
QRect ParseRect(const QString& text) {
    const QList<int> v = ParseInts(text, 4);
    return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

QMargins ParseMargins(const QString& text) {
    const QList<int> v = ParseInts(text, 4);
    return QMargins(v[0], v[1], v[2], v[3]);
}

QSize ParseSize(const QString& text) {
    const QList<int> v = ParseInts(text, 2);
    return QSize(v[0], v[1]);
}

// The whole text must be a number: "13px" gives the fallback, not 13.
int ParseInt(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Bits 0x7 hold the horizontal choice and 0x70 the vertical one. A word clears only its own group,
// so "left right" ends as right and the vertical part of `current` survives. Wrap and ellipsis can
// be added here but not removed.
unsigned ParseAlign(const QString& text, unsigned current) {
    const QStringList words = text.toLower().split(QRegularExpression(QStringLiteral("[|,\\s]+")), Qt::SkipEmptyParts);
    for (const QString& w : words) {
        if (w == QLatin1String("left")) current = (current & ~0x7u) | kAlignLeft;
        else if (w == QLatin1String("center")) current = (current & ~0x7u) | kAlignCenter;
        else if (w == QLatin1String("right")) current = (current & ~0x7u) | kAlignRight;
        else if (w == QLatin1String("top")) current = (current & ~0x70u) | kAlignTop;
        else if (w == QLatin1String("vcenter")) current = (current & ~0x70u) | kAlignVCenter;
        else if (w == QLatin1String("bottom")) current = (current & ~0x70u) | kAlignBottom;
        else if (w == QLatin1String("wrap")) current |= kAlignWrap;
        else if (w == QLatin1String("endellipsis")) current |= kAlignEllipsis;
    }
    return current;
}

// Here "center" means the vertical centre, unlike in ParseAlign, where it is horizontal.
unsigned ParseVAlign(const QString& text, unsigned current) {
    const QString w = text.trimmed().toLower();
    if (w == QLatin1String("top")) return (current & ~0x70u) | kAlignTop;
    if (w == QLatin1String("bottom")) return (current & ~0x70u) | kAlignBottom;
    if (w == QLatin1String("vcenter") || w == QLatin1String("center")) return (current & ~0x70u) | kAlignVCenter;
    return current;
}

// Without a matching bit the text goes left and vertically centred. kAlignEllipsis is not carried
// over, so drawing code has to test for it separately.
int ToQtAlign(unsigned align) {
    int f = 0;
    if (align & kAlignCenter) f |= Qt::AlignHCenter;
    else if (align & kAlignRight) f |= Qt::AlignRight;
    else f |= Qt::AlignLeft;
    if (align & kAlignTop) f |= Qt::AlignTop;
    else if (align & kAlignBottom) f |= Qt::AlignBottom;
    else f |= Qt::AlignVCenter;
    if (align & kAlignWrap) f |= Qt::TextWordWrap;
    return f;
}

// An empty name is mapped too, so a Font element without a name still gets a definite face.
QString MapFontFace(const QString& face) {
    if (face.isEmpty() || face == QStringLiteral("微软雅黑"))
        return QStringLiteral("Noto Sans CJK SC");
    return face;
}

}  // namespace skin
