// The accelerator table and the convert-format choices.
#include <gtest/gtest.h>

#include "mainwnd/convert_targets.h"
#include "mainwnd/main_accelerators.h"
#include "support/qt_print.h"

// Command 0 means that the key has no command. Modifiers must fit exactly for key entries: Ctrl+R
// gives 20008 but Ctrl+Shift+R gives 0, and Home works only without Ctrl. The keypad flag does not
// count, so Left and Ctrl+0 act the same with it. Several keys may share a command, as '/' and '1'
// do.
TEST(Accelerators, KeysGiveTheirCommandsOnlyWithTheirModifiers) {
    // The text is the character that comes with the key press, such as "\x0c" for Ctrl+L. It is
    // empty in many rows, where the command must follow from key and modifiers alone.
    struct Case { int key; Qt::KeyboardModifiers mods; const char* text; int command; };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, "\t", 20000},
        {Qt::Key_G, Qt::NoModifier, "g", 20001},
        {Qt::Key_G, Qt::ShiftModifier, "G", 0},
        {Qt::Key_Slash, Qt::NoModifier, "/", 20002},
        {Qt::Key_1, Qt::NoModifier, "1", 20002},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", 20003},   // a character entry: shift does not matter
        {Qt::Key_Equal, Qt::NoModifier, "=", 20003},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", 20003},
        {Qt::Key_Minus, Qt::NoModifier, "-", 20004},
        {Qt::Key_Left, Qt::NoModifier, "", 20005},
        {Qt::Key_Left, Qt::KeypadModifier, "", 20005},
        {Qt::Key_Right, Qt::NoModifier, "", 20006},
        {Qt::Key_Space, Qt::NoModifier, " ", 20006},
        {Qt::Key_L, Qt::ControlModifier, "\x0c", 20007},
        {Qt::Key_L, Qt::NoModifier, "l", 0},
        {Qt::Key_R, Qt::ControlModifier, "\x12", 20008},
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "", 0},
        {Qt::Key_Delete, Qt::NoModifier, "", 20009},
        {Qt::Key_F2, Qt::NoModifier, "", 20010},
        {Qt::Key_E, Qt::ControlModifier, "", 20011},
        {Qt::Key_M, Qt::NoModifier, "m", 20012},
        {Qt::Key_Return, Qt::NoModifier, "\r", 20013},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 20013},
        {Qt::Key_O, Qt::ControlModifier, "", 21000},
        {Qt::Key_S, Qt::ControlModifier, "", 21001},
        {Qt::Key_C, Qt::ControlModifier, "", 21002},
        {Qt::Key_P, Qt::ControlModifier, "", 21100},
        {Qt::Key_T, Qt::NoModifier, "t", 21600},
        {Qt::Key_F5, Qt::NoModifier, "", 21800},
        {Qt::Key_Up, Qt::NoModifier, "", 26000},
        {Qt::Key_Down, Qt::NoModifier, "", 26001},
        {Qt::Key_Home, Qt::NoModifier, "", 20015},
        {Qt::Key_End, Qt::NoModifier, "", 20016},
        {Qt::Key_Home, Qt::ControlModifier, "", 0},
        {Qt::Key_PageUp, Qt::NoModifier, "", 20005},
        {Qt::Key_PageDown, Qt::NoModifier, "", 20006},
        {Qt::Key_F11, Qt::NoModifier, "", 20013},
        {Qt::Key_0, Qt::ControlModifier, "", 20017},
        {Qt::Key_0, Qt::KeypadModifier | Qt::ControlModifier, "", 20017},
        {Qt::Key_0, Qt::NoModifier, "0", 0},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", 0},
        {Qt::Key_A, Qt::NoModifier, "a", 0},
    };
    // The key is printed in hexadecimal because Qt numbers its non-character keys from 0x01000000.
    for (const Case& c : cases)
        EXPECT_EQ(AcceleratorCommand(c.key, c.mods, QString::fromLatin1(c.text)), c.command) << std::hex << c.key;
}

// The choices keep the order JPEG, PNG, TIFF, BMP with the picture's own family left out. The
// extension's case does not matter, "tif" and "dib" count as TIFF and BMP, and "webp" belongs to
// none of the four, so it gets them all. A GIF is refused and gets an empty list.
TEST(ConvertTargets, OfferEveryFamilyButThePicturesOwn) {
    const QString jpeg = QString::fromUtf8("JPEG格式 (*.jpg)"), png = QString::fromUtf8("PNG格式 (*.png)"),
                  tiff = QString::fromUtf8("TIFF格式 (*.tiff)"), bmp = QString::fromUtf8("BMP格式 (*.bmp)");
    EXPECT_EQ(ConvertTargetsFor("/p/a.JPEG"), (QStringList{png, tiff, bmp}));
    EXPECT_EQ(ConvertTargetsFor("/p/a.png"), (QStringList{jpeg, tiff, bmp}));
    EXPECT_EQ(ConvertTargetsFor("/p/a.tif"), (QStringList{jpeg, png, bmp}));
    EXPECT_EQ(ConvertTargetsFor("/p/a.dib"), (QStringList{jpeg, png, tiff}));
    EXPECT_EQ(ConvertTargetsFor("/p/a.webp"), (QStringList{jpeg, png, tiff, bmp}));
    EXPECT_TRUE(IsConvertRefused("/p/anim.GIF"));
    EXPECT_TRUE(ConvertTargetsFor("/p/anim.gif").isEmpty());
}

TEST(ConvertTargets, ChosenEntryGivesTheNewExtensionOfACopyOfThePath) {
    // The extension comes from the pattern in parentheses: "(*.tiff)" gives ".tiff".
    EXPECT_EQ(ExtensionOfTarget(QString::fromUtf8("TIFF格式 (*.tiff)")), ".tiff");
    EXPECT_EQ(ExtensionOfTarget(QString::fromUtf8("JPEG格式 (*.jpg)")), ".jpg");
    // Only a dot in the file name counts, so the folder "a.b" stays untouched. A name without an
    // extension gets the new one appended.
    EXPECT_EQ(RenameExtension("/p/a.b/photo.png", ".jpg"), "/p/a.b/photo.jpg");
    EXPECT_EQ(RenameExtension("/p/a.b/photo", ".jpg"), "/p/a.b/photo.jpg");
}
