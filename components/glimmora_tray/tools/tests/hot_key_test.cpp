// The screenshot hot key on a real X server: a grab of the root window that fires on the key
// (with Num Lock on too), not on other modifiers, and that another program's grab refuses.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <cstdlib>

#include "global_hot_key.h"
#include "ipc/hot_key_value.h"
#include "x11_keyboard.h"
#include "x_desktop.h"

namespace {

using tray_tools::GlobalHotKey;

// Another X client on the display, holding a key the way another program would.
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
        m_state = tray_tools::ModifierStateOfFlags(hot_key::Modifiers(hotKeyValue), tray_tools::ReadModifierMasks(m_connection));
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, m_state, m_keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void Release() {
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_state);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    std::uint16_t m_state = 0;
};

constexpr int kAlt = hot_key::kAlt << 8;
constexpr int kCtrl = hot_key::kCtrl << 8;
constexpr int kShift = hot_key::kShift << 8;
constexpr int kExtended = hot_key::kExtended << 8;

class HotKey : public XDesktopTest {};

TEST_F(HotKey, TheGrabbedKeyFiresAndNothingElse) {
    struct Case {
        const char* what;
        int value;
        const char* press;     // what xdotool presses for the value
        const char* notIt;     // the same key with other modifiers
    };
    const Case cases[] = {
        {"the default Alt + D", hot_key::kDefaultValue, "alt+d", "ctrl+d"},
        {"Ctrl + Alt + F", 'F' | kCtrl | kAlt, "ctrl+alt+f", "alt+f"},
        {"Ctrl + Shift + F5", 0x74 | kCtrl | kShift, "ctrl+shift+F5", "ctrl+F5"},
        {"Alt + Page Up, an extended key", 0x21 | kAlt | kExtended, "alt+Prior", "Prior"},
        {"Ctrl + Alt + semicolon", 0xBA | kCtrl | kAlt, "ctrl+alt+semicolon", "ctrl+semicolon"},
    };
    GlobalHotKey key;
    QSignalSpy pressed(&key, &GlobalHotKey::Pressed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(key.Register(c.value));
        EXPECT_EQ(key.Value(), c.value);
        pressed.clear();
        // The other combination first: had it fired, the count below would be 2.
        ASSERT_TRUE(Xdotool({"key", c.notIt}));
        ASSERT_TRUE(Xdotool({"key", c.press}));
        EXPECT_TRUE(PumpUntil([&] { return pressed.count() >= 1; }, kReactionWaitMs));
        PumpPending();
        EXPECT_EQ(pressed.count(), 1);
    }
}

TEST_F(HotKey, FiresWithNumLockOnAndOncePerPress) {
    GlobalHotKey key;
    QSignalSpy pressed(&key, &GlobalHotKey::Pressed);
    ASSERT_TRUE(key.Register(hot_key::kDefaultValue));
    ASSERT_TRUE(Xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(Xdotool({"key", "alt+d"}));
    ASSERT_TRUE(Xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(Xdotool({"key", "alt+d"}));
    EXPECT_TRUE(PumpUntil([&] { return pressed.count() >= 2; }, kReactionWaitMs));
    PumpPending();
    EXPECT_EQ(pressed.count(), 2);
}

TEST_F(HotKey, AKeyAnotherProgramHoldsIsRefused) {
    OtherClient other(Desktop().Display());
    const int value = 'G' | kAlt;
    ASSERT_TRUE(other.Grab(value));
    GlobalHotKey key;
    EXPECT_FALSE(key.Register(value));
    EXPECT_EQ(key.Value(), 0);
    // Once the other program lets it go, it is ours.
    other.Release();
    EXPECT_TRUE(key.Register(value));
    EXPECT_EQ(key.Value(), value);
}

TEST_F(HotKey, ZeroAndANewKeyReleaseTheOldOne) {
    GlobalHotKey key;
    const int first = 'J' | kAlt;
    ASSERT_TRUE(key.Register(first));
    ASSERT_TRUE(key.Register('K' | kAlt));
    {
        OtherClient other(Desktop().Display());
        EXPECT_TRUE(other.Grab(first)) << "the replaced key is still held";
        EXPECT_FALSE(other.Grab('K' | kAlt)) << "the new key is not held";
    }
    EXPECT_TRUE(key.Register(0));
    EXPECT_EQ(key.Value(), 0);
    OtherClient other(Desktop().Display());
    EXPECT_TRUE(other.Grab('K' | kAlt)) << "0 released the key";
}

TEST_F(HotKey, KeysWithoutAKeyOnThisKeyboardAreRefused) {
    GlobalHotKey key;
    EXPECT_FALSE(key.Register(0xFF | kAlt));  // no such virtual key
    EXPECT_EQ(key.Value(), 0);
}

}  // namespace
