/*
 * Stands in for a second program that wants the same hot key. Grab turns a stored hot key value
 * into a keycode and modifier state, asks the server for that key on the root window and keeps
 * both numbers, which Release then needs to give the same grab back. Closing the connection also
 * ends a grab still held.
 */
#pragma once
// Another X client on the test display, holding a key the way another program would.
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

#include "ipc/hot_key_value.h"
#include "x11_keyboard.h"

class OtherClient {
public:
    explicit OtherClient(const QString& display) : m_connection(xcb_connect(display.toUtf8().constData(), nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    // True when the server granted the grab.
    bool Grab(int hotKeyValue) {
        bool keypad = false;
        const int qtKey = hot_key::QtKeyFromVirtualKey(hot_key::KeyCode(hotKeyValue), &keypad);
        m_keycode = tray_tools::KeycodeOfKeysym(m_connection, tray_tools::KeysymFromQtKey(qtKey, keypad));
        m_state = tray_tools::ModifierStateOfFlags(hot_key::Modifiers(hotKeyValue),
                                                   tray_tools::ReadModifierMasks(m_connection));
        // The checked request waits for the server's verdict. A key combination another client
        // already grabbed on this window comes back as an error; no error means granted.
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 0, m_root, m_state, m_keycode,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = error == nullptr;
        std::free(error);
        return granted;
    }
    void Release() {
        // The ungrab has no reply of its own and may still sit in the output buffer, so the round
        // trip below sends it and waits.
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_state);
        // Done when the server answers what came after it.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    std::uint16_t m_state = 0;
};
