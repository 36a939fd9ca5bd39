// Printing with no printer anywhere: a message that says so, and nothing else happens (no
// print copy is written).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "basic_lib/picture_actions.h"
#include "decode/current_image_state.h"
#include "lang/language.h"
#include "popup_dialog/message_box.h"
#include "popup_dialog/popup_fixture.h"

// Opens a picture in two formats in turn, asks for a print with no scheduler to reach, and checks
// that the message box carries the language file's text and that the temporary print file is
// absent.
TEST(PrintPicture, WithoutAnyPrinterOnlyAMessageSaysSo) {
    UseStagedSkins();
    // A scheduler address where nothing answers: the desktop has no printers at all.
    qputenv("CUPS_SERVER", QFile::encodeName(SharedRoot().path() + "/no-scheduler.sock"));
    const QString expected = GetLanguageText("PRINT_WALLPAPER", "NO_PRINTER");
    // shownText starts out empty, so an empty expectation would match even if no label had text.
    ASSERT_FALSE(expected.isEmpty()) << "the language file is missing";
    for (const char* name : {"shown.png", "shown.webp"}) {
        SCOPED_TRACE(name);
        const QString path = SharedRoot().path() + "/pictures/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        ASSERT_TRUE(image.save(path));
        CCurrentImageState::Instance().Open(path);
        ASSERT_TRUE(CCurrentImageState::Instance().GetPicture());
        QString shownText;
        // The print call is wrapped to return a number because DriveModal passes on a result; the
        // 0 is not looked at.
        DriveModal<CMessageBox>([] { basic_lib::PrintPicture(nullptr); return 0; },
                                [&](CMessageBox* box) {
                                    for (CLabelUI2* label : ChildrenOf<CLabelUI2>(box))
                                        if (!label->GetText().isEmpty()) shownText = label->GetText();
                                    box->close();
                                });
        EXPECT_EQ(shownText, expected);
        EXPECT_FALSE(QFileInfo::exists(SharedRoot().dataFolder() + "temp/tempprint.jpg"));
    }
    CCurrentImageState::Instance().Close();
}
