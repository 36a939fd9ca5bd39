#include "global_hot_key.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include "ipc/hot_key_value.h"
#include "x11_keyboard.h"

Q_LOGGING_CATEGORY(lcHotKey, "glimmora.tray.hotkey")

namespace tray_tools {

namespace {

xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotKey::~GlobalHotKey() {
    Unregister();
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void GlobalHotKey::Unregister() {
    xcb_connection_t* connection = X11Connection();
    if (connection && !m_grabs.empty()) {
        for (const Grab& grab : m_grabs) xcb_ungrab_key(connection, m_keycode, grab.root, grab.state);
        // A round trip: once this returns the server has let the key go, for any other program.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    m_grabs.clear();
    m_value = 0;
    m_keycode = 0;
    m_releaseTime = 0;
}

bool GlobalHotKey::Register(int hotKeyValue) {
    Unregister();
    if (hotKeyValue == 0) return true;
    xcb_connection_t* connection = X11Connection();
    if (!connection) {
        qCInfo(lcHotKey) << "no global keys on" << QGuiApplication::platformName() << "- the hot key is not available";
        return false;
    }
    bool keypad = false;
    const int qtKey = hot_key::QtKeyFromVirtualKey(hot_key::KeyCode(hotKeyValue), &keypad);
    const std::uint8_t keycode = KeycodeOfKeysym(connection, KeysymFromQtKey(qtKey, keypad));
    if (keycode == 0) {
        qCWarning(lcHotKey) << "no key of this keyboard gives the hot key" << Qt::hex << hotKeyValue;
        return false;
    }
    const ModifierMasks masks = ReadModifierMasks(connection);
    const std::uint16_t state = ModifierStateOfFlags(hot_key::Modifiers(hotKeyValue), masks);
    const std::uint16_t extras[] = {0, masks.capsLock, masks.numLock, std::uint16_t(masks.capsLock | masks.numLock)};

    struct Pending {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    std::vector<Pending> pending;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && extras[i] == 0) continue;  // Num Lock unmapped: that combination is the plain one
            const std::uint16_t grabState = state | extras[i];
            pending.push_back({{it.data->root, grabState},
                               xcb_grab_key_checked(connection, 0, it.data->root, grabState, keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    // Another client holding the same combination answers BadAccess.
    bool refused = false;
    for (const Pending& p : pending) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, p.cookie)) {
            refused = true;
            std::free(error);
        } else {
            m_grabs.push_back(p.grab);
        }
    }
    m_keycode = keycode;
    if (refused) {
        qCWarning(lcHotKey) << "another program holds the hot key" << hot_key::DisplayText(hotKeyValue);
        Unregister();
        return false;
    }
    m_value = hotKeyValue;
    m_state = state;
    m_ignored = std::uint16_t(masks.capsLock | masks.numLock);
    return true;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_value == 0 || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->detail != m_keycode) return false;
    // The state holds the pointer buttons too; only the keyboard's modifiers count.
    constexpr std::uint16_t kModifierBits = 0xFF;
    if ((key->state & kModifierBits & ~m_ignored) != m_state) return false;
    if (type == XCB_KEY_RELEASE) {
        m_releaseTime = key->time;
        return true;
    }
    // A key held down repeats as release and press with one time stamp: only a new press counts.
    if (m_releaseTime != 0 && key->time == m_releaseTime) return true;
    emit Pressed();
    return true;
}

}  // namespace tray_tools
