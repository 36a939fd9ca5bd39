// The screenshot hot key's capture field: what a key press makes of the value, the text shown
// for it, and the way back from a value to the keys that make it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "ipc/hot_key_value.h"
#include "popup_dialog/hotctrl_paint.h"
#include "popup_dialog/setting_texts.h"
#include "support/test_app.h"

namespace {

std::string S(const QString& s) { return s.toStdString(); }

class HotkeyFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
    void SetUp() override {
        owner.resize(300, 60);
        owner.show();
        field = new CHotctrlPaint(&owner, QRect(10, 10, 240, 30), QFont(), 0);
        field->onCommit = [this](int value) { committed.push_back(value); };
    }
    // A press (and release) of one key as the field gets it while capturing.
    void Press(int key, Qt::KeyboardModifiers modifiers) {
        QTest::keyPress(field, Qt::Key(key), modifiers);
        QTest::keyRelease(field, Qt::Key(key), modifiers);
    }
    QWidget owner;
    CHotctrlPaint* field = nullptr;
    std::vector<int> committed;
};

constexpr int kCtrlAlt = (hot_key::kCtrl | hot_key::kAlt) << 8;

TEST_F(HotkeyFieldTest, KeysBecomeValuesAndTextsAndTheValuesLeadBackToTheSameKeys) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int value;
        const char* text;
    } cases[] = {
        // a key alone gets Ctrl + Alt: it could not serve as a global hot key by itself
        {Qt::Key_F, Qt::NoModifier, 'F' | kCtrlAlt, "Ctrl + Alt + F"},
        {Qt::Key_D, Qt::AltModifier, hot_key::kDefaultValue, "Alt + D"},
        {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, 0x74 | ((hot_key::kCtrl | hot_key::kShift) << 8), "Ctrl + Shift + F5"},
        // navigation keys carry the extended flag, which is no modifier of its own
        {Qt::Key_Home, Qt::AltModifier, 0x24 | ((hot_key::kAlt | hot_key::kExtended) << 8), "Alt + Home"},
        {Qt::Key_PageUp, Qt::NoModifier, 0x21 | kCtrlAlt | (hot_key::kExtended << 8), "Ctrl + Alt + PgUp"},
        {Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, 0x65 | (hot_key::kCtrl << 8), "Ctrl + Num 5"},
        // a shifted symbol names the key under it
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, '1' | ((hot_key::kCtrl | hot_key::kShift) << 8), "Ctrl + Shift + 1"},
        {Qt::Key_Tab, Qt::ControlModifier, 0x09 | (hot_key::kCtrl << 8), "Ctrl + Tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        field->setFocus();
        field->SetHotKey(0);
        Press(c.key, c.modifiers);
        EXPECT_EQ(field->GetHotKey(), c.value);
        EXPECT_EQ(S(CHotctrlPaint::FormatHotkey(c.value)), c.text);
        EXPECT_EQ(S(field->ShownText()), c.text);
        // the stored value's own key and modifiers make the same value again
        bool keypad = false;
        const int qtKey = hot_key::QtKeyFromVirtualKey(hot_key::KeyCode(c.value), &keypad);
        Qt::KeyboardModifiers modifiers = hot_key::QtModifiersFromFlags(hot_key::Modifiers(c.value));
        if (keypad) modifiers |= Qt::KeypadModifier;
        HotkeyCtrlBase again;
        ASSERT_TRUE(again.TakeKeyPress(qtKey, modifiers));
        EXPECT_EQ(again.GetHotKey(), c.value);
    }
}

TEST_F(HotkeyFieldTest, ModifiersAloneBackspaceAndEscapeSetNothing) {
    field->SetHotKey(hot_key::kDefaultValue);
    field->setFocus();
    Press(Qt::Key_Control, Qt::ControlModifier);
    Press(Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
    Press(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(field->GetHotKey(), hot_key::kDefaultValue);
    Press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(field->IsCapturing());
    EXPECT_TRUE(committed.empty()) << "nothing was set, nothing is applied";
}

TEST_F(HotkeyFieldTest, TheCaptureEndsWithEnterOrAClickElsewhereAndHandsOverWhatWasSet) {
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->IsCapturing());
    Press(Qt::Key_G, Qt::NoModifier);
    Press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(field->IsCapturing());
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], 'G' | kCtrlAlt);

    QTest::mouseClick(field, Qt::LeftButton);
    Press(Qt::Key_H, Qt::AltModifier);
    QTest::mouseClick(&owner, Qt::LeftButton, {}, QPoint(290, 55));  // beside the field
    EXPECT_FALSE(field->IsCapturing());
    ASSERT_EQ(committed.size(), 2u);
    EXPECT_EQ(committed[1], 'H' | (hot_key::kAlt << 8));
}

TEST_F(HotkeyFieldTest, WithoutAKeyTheFieldAsksToClickAndThenToPress) {
    field->SetHotKey(0);
    EXPECT_EQ(field->ShownText(), CHotctrlPaint::ClickPrompt());
    EXPECT_EQ(field->ShownColor(), QColor(134, 134, 134));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(field->ShownText(), CHotctrlPaint::PressPrompt());
    EXPECT_EQ(field->ShownColor(), QColor(255, 187, 56));
    Press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->ShownColor(), QColor(75, 209, 255));
}

// The prompts' built-in wording is the Chinese one, which cn_simp.ini repeats exactly.
TEST(SettingTexts, BuiltInWordingIsWhatTheChineseFileSays) {
    QFile f(QStringLiteral(GLIMMORA_SOURCE_DIR "/resources/locales/cn_simp.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromUtf8(f.readAll());
    const int section = file.indexOf(QStringLiteral("[SETTING_TEXT]\n"));
    ASSERT_GE(section, 0);
    EXPECT_EQ(SettingTextBuiltIn(SettingText::HotKeyClick), QStringLiteral("点击设置"));
    EXPECT_EQ(SettingTextBuiltIn(SettingText::HotKeyPress), QStringLiteral("请按键盘进行设置"));
    EXPECT_EQ(SettingTextBuiltIn(SettingText::ScreenshotPage), QStringLiteral("截图功能"));
    for (int i = 0; i < int(SettingText::Count); ++i) {
        const auto id = SettingText(i);
        EXPECT_TRUE(file.indexOf(SettingTextKey(id) + "=" + SettingTextBuiltIn(id) + "\n", section) > section)
            << S(SettingTextKey(id));
    }
}

}  // namespace
