#pragma once
// Shared pieces of the skin layer: window message numbers, notifications, attribute parsing.
#include <QColor>
#include <QEvent>
#include <QMargins>
#include <QRect>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;

namespace skin {

class CControlUI;

// Window message numbers, kept as the values the dialogs' code was written against.
constexpr unsigned kMsgCreate = 0x0001;
constexpr unsigned kMsgClose = 0x0010;
constexpr unsigned kMsgKillFocus = 0x0008;
constexpr unsigned kMsgNcHitTest = 0x0084;
constexpr unsigned kMsgNcLButtonDown = 0x00A1;
constexpr unsigned kMsgTimer = 0x0113;
constexpr unsigned kMsgKeyDown = 0x0100;  // wParam: the Qt key code
constexpr unsigned kMsgLButtonDown = 0x0201;
constexpr unsigned kMsgUser = 0x0400;

// Hit-test answers.
constexpr int kHtNowhere = 0;
constexpr int kHtClient = 1;
constexpr int kHtCaption = 2;

// Window style bits that callers pass at creation; the skin draws every frame itself.
constexpr unsigned kWsPopup = 0x80000000u;
constexpr unsigned kWsVisible = 0x10000000u;
constexpr unsigned kWsClipSiblings = 0x04000000u;
constexpr unsigned kWsClipChildren = 0x02000000u;
constexpr unsigned kWsCaption = 0x00C00000u;
constexpr unsigned kWsSysMenu = 0x00080000u;
constexpr unsigned kWsChild = 0x40000000u;
constexpr unsigned kDialogStyle = kWsPopup | kWsVisible | kWsClipSiblings | kWsClipChildren | kWsCaption | kWsSysMenu;

// Where a window's skin archive lives.
constexpr int kResourceZipFile = 2;
constexpr int kResourceZipEmbedded = 4;

// One notification from a control to its window.
struct TNotifyUI {
    QString sType;
    CControlUI* pSender = nullptr;
    qintptr wParam = 0;
    qintptr lParam = 0;
};

// A (message, wParam, lParam) triple posted to a window or to any owner object.
// Owners that are not skin windows catch it in their event() by EventType().
class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(unsigned message, qintptr w, qintptr l)
        : QEvent(EventType()), message(message), wParam(w), lParam(l) {}
    static QEvent::Type EventType();
    unsigned message;
    qintptr wParam;
    qintptr lParam;
};

// Queues the message for `target` on its thread; safe from any thread. False for no target.
bool PostWindowMessage(QObject* target, unsigned message, qintptr wParam, qintptr lParam);

// Where a window reports to: an object that takes CWindowMessageEvent, or a poster of the
// caller's own (for example a message window's PostMessage bound to its handle) with an
// optional test of whether the receiver still exists.
class CMessageTarget {
public:
    using Poster = std::function<bool(unsigned message, qintptr wParam, qintptr lParam)>;
    using AliveTest = std::function<bool()>;
    CMessageTarget() = default;
    CMessageTarget(QObject* object);  // NOLINT: an owner object converts on purpose
    CMessageTarget(Poster poster, AliveTest alive = nullptr);
    bool Post(unsigned message, qintptr wParam, qintptr lParam) const;
    bool IsAlive() const;

private:
    QPointer<QObject> m_object;
    bool m_hasObject = false;
    Poster m_poster;
    AliveTest m_alive;
};

// Log lines of the layer (bad skins, missing pictures); tests may listen in.
void Log(const QString& line);
void SetLogListener(std::function<void(const QString&)> listener);

// Attribute value parsing. Colours are 0xAARRGGBB or #AARRGGBB (#RRGGBB is opaque).
bool ParseColor(const QString& text, QColor* out);
bool ParseBool(const QString& text);
// "l,t,r,b" with missing numbers as 0.
QRect ParseRect(const QString& text);
QMargins ParseMargins(const QString& text);
QSize ParseSize(const QString& text);
int ParseInt(const QString& text, int fallback = 0);

// Text alignment flags from the skins' words ("left", "center", "right", "top", "vcenter",
// "bottom", "wrap", "endellipsis"), combined with |, comma or blanks.
enum TextAlign : unsigned {
    kAlignLeft = 0x1,
    kAlignCenter = 0x2,
    kAlignRight = 0x4,
    kAlignTop = 0x10,
    kAlignVCenter = 0x20,
    kAlignBottom = 0x40,
    kAlignWrap = 0x100,
    kAlignEllipsis = 0x200,
};
unsigned ParseAlign(const QString& text, unsigned current);
unsigned ParseVAlign(const QString& text, unsigned current);
int ToQtAlign(unsigned align);

// The face the skins name for their Chinese text maps to the installed CJK sans face.
QString MapFontFace(const QString& face);

}  // namespace skin

namespace skin {
// Extended style bits.
constexpr unsigned kWsExTopmost = 0x00000008u;
constexpr unsigned kWsExToolWindow = 0x00000080u;
constexpr unsigned kWsExLayered = 0x00080000u;
constexpr unsigned kWsExNoActivate = 0x08000000u;
}  // namespace skin
