// The screenshot hot key on a real X server: a grab of the root window that fires on the key
// (with Num Lock on too), not on other modifiers, and that another program's grab refuses.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "global_hot_key.h"
#include "ipc/hot_key_value.h"
#include "other_x_client.h"
#include "x_desktop.h"

namespace {

using tray_tools::GlobalHotKey;

constexpr int kAlt = hot_key::kAlt << 8;
constexpr int kCtrl = hot_key::kCtrl << 8;
constexpr int kShift = hot_key::kShift << 8;
constexpr int kExtended = hot_key::kExtended << 8;

class HotKey : public XDesktopTest {};

TEST_F(HotKey, TheGrabbedKeyFiresAndNothingElse) {
    struct Case {
        const char* what;
        int value;
        const char* press;  // what xdotool presses for the value
        const char* notIt;  // the same key with other modifiers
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

TEST_F(HotKey, AKeyHeldDownFiresOnce) {
    GlobalHotKey key;
    QSignalSpy pressed(&key, &GlobalHotKey::Pressed);
    ASSERT_TRUE(key.Register(hot_key::kDefaultValue));
    // Held past the server's repeat delay (660 ms), which sends release and press pairs.
    ASSERT_TRUE(Xdotool({"keydown", "alt+d"}));
    PumpUntil([] { return false; }, 1200);
    ASSERT_TRUE(Xdotool({"keyup", "alt+d"}));
    // Then a new press: had the repeats counted, the count would pass 2 first.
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
