// The convert command with the real converter beside the program: a new file is written, a file
// of the target's name is replaced only after a yes, and a failed conversion says so.
#include <gtest/gtest.h>

#include "../popup_dialog/popup_fixture.h"
#include "app_config.h"
#include "decode/current_image_state.h"
#include "decode/exif_fixture.h"
#include "mainwnd/main_accelerators.h"
#include "mainwnd/taviseldlg.h"
#include "lang/language.h"
#include "popup_dialog/convert_msg_box.h"
#include "popup_dialog/list_wnd.h"
#include "popup_dialog/menu_commands.h"
#include "popup_dialog/message_box.h"
#include "support/exit_sequence.h"

#include <QDir>
#include <QImageReader>

namespace {

// Answers the windows the command opens, in turn: the conversion box gets the first format
// (PNG for a JPEG) and OK; each message box is recorded and answered with the next button.
class Answers {
public:
    explicit Answers(QStringList messageButtons) : m_buttons(std::move(messageButtons)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }
    QStringList messages;
    int convertBoxes = 0;

private:
    void Step() {
        // Each window is answered once; a later one may well sit at the same address.
        if (auto* box = FindShown<CConvertMsgBox>(); box && !box->property(kAnswered).toBool()) {
            box->setProperty(kAnswered, true);
            ++convertBoxes;
            ClickControl(box, QStringLiteral("dropList"));
            box->SendMessage(popup_dialog::kMsgListSelected, 0, 0);
            ClickControl(box, QStringLiteral("right_btn"));
        } else if (auto* message = FindShown<CMessageBox>(); message && !message->property(kAnswered).toBool()) {
            message->setProperty(kAnswered, true);
            QString text;
            for (CLabelUI2* label : ChildrenOf<CLabelUI2>(message)) text += label->GetText();
            messages << text;
            ClickControl(message, m_buttons.isEmpty() ? QStringLiteral("cls") : m_buttons.takeFirst());
        }
    }
    QTimer m_timer;
    QStringList m_buttons;
    static constexpr const char* kAnswered = "answered_by_test";
};

class ConvertFormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::InstallExitSequence(); }
    void SetUp() override {
        UseStagedSkins();
        folder = root.path() + "/pics";
        QDir().mkpath(folder);
        source = folder + "/photo.jpg";
        ASSERT_TRUE(fixture::WriteFile(source, fixture::Encode(fixture::Gradient(48, 32), "JPG")));
        target = folder + "/photo.png";
    }
    void TearDown() override { CCurrentImageState::Instance().Close(); }
    // Runs the command with its windows answered; the messages shown come back.
    QStringList Convert(const QStringList& buttons, int* convertBoxes = nullptr) {
        CTaviselDlg window;
        window.show();
        // After the window's own start-up open, which finds no picture on the command line.
        QCoreApplication::processEvents();
        CCurrentImageState::Instance().Open(source);
        EXPECT_TRUE(CCurrentImageState::Instance().GetPicture());
        Answers answers(buttons);
        window.OnCommand(main_cmd::kConvert);
        if (convertBoxes) *convertBoxes = answers.convertBoxes;
        return answers.messages;
    }

    TempRoot root;
    QString folder, source, target;
};

TEST_F(ConvertFormatTest, ANewTargetIsWrittenWithoutAQuestion) {
    int boxes = 0;
    EXPECT_EQ(Convert({}, &boxes), QStringList());
    EXPECT_EQ(boxes, 1);
    QImageReader reader(target);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(48, 32));
}

TEST_F(ConvertFormatTest, AnExistingTargetIsReplacedOnlyAfterYes) {
    ASSERT_TRUE(fixture::WriteFile(target, "keep me"));
    const QStringList askedNo = Convert({"left_btn"});
    ASSERT_EQ(askedNo.size(), 1);
    EXPECT_TRUE(askedNo[0].contains("photo.png")) << askedNo[0].toStdString();
    EXPECT_EQ(fixture::ReadFile(target), QByteArray("keep me")) << "no means nothing is written";

    EXPECT_EQ(Convert({"cls"}).size(), 1);
    EXPECT_EQ(fixture::ReadFile(target), QByteArray("keep me")) << "closing the question is no too";

    EXPECT_EQ(Convert({"right_btn"}).size(), 1);
    EXPECT_EQ(QImageReader(target).format(), QByteArray("png"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"photo.jpg", "photo.png"}));
}

TEST_F(ConvertFormatTest, AFailedConversionShowsTheSaveError) {
    // A folder of the target's name: the user agrees to replace it, and the converter cannot.
    QDir().mkpath(target);
    const QStringList messages = Convert({"right_btn", "right_btn"});
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], GetLanguageText(QStringLiteral("FILE"), QStringLiteral("SAVE_ERROR")));
    EXPECT_TRUE(QFileInfo(target).isDir());
}

}  // namespace
