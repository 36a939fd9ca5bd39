// The resize dialog driven as a user drives it: typing in its edits, the lock, the preset
// drop-down, the save-as chooser cancelled and confirmed, and its close buttons.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include "platform/skin/skin_combo.h"
#include "popup_dialog/dlg_resize_image.h"
#include "popup_fixture.h"

namespace {

// The helpers take the window that DriveModal hands to the driver. A test builds the dialog, and
// its driver does the typing while DoModal runs; the driver has to close the dialog at the end, or
// DoModal would not return.
class ResizeDialogTest : public ::testing::Test {
protected:
    // Runs before the test body, so the application and the skin archive are in place when the
    // body constructs its dialog.
    void SetUp() override { UseStagedSkins(); }

    static QString Text(skin::CSkinWindow* w, const char* name) { return w->FindControl(QString::fromLatin1(name))->GetText(); }
    // The order is width, height, width percent, height percent, and the expected lists in the
    // tests below rely on it.
    static QStringList Edits(skin::CSkinWindow* w) {
        return {Text(w, "wide"), Text(w, "height"), Text(w, "wide_percent"), Text(w, "height_percent")};
    }
    // Replaces an edit's text by typing: select all, then the keys (an empty text: Backspace).
    static void Type(skin::CSkinWindow* w, const char* name, const QString& keys) {
        auto* edit = w->FindControlAs<skin::CEditUI>(QString::fromLatin1(name));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE(edit, nullptr) << name;
        QLineEdit* line = edit->LineEdit();
        line->setFocus();
        // With the old text selected, the first key replaces it. The keys arrive one by one, so
        // typing "1000" passes through 1, 10 and 100, and the tests look at the last state.
        line->selectAll();
        if (keys.isEmpty()) QTest::keyClick(line, Qt::Key_Backspace);
        else QTest::keyClicks(line, keys);
    }
    static void SetLock(skin::CSkinWindow* w, bool on) {
        auto* lock = w->FindControlAs<skin::CCheckBoxUI>(QStringLiteral("lock"));
        ASSERT_NE(lock, nullptr);
        // Clicks only when the state differs, so the helper works whatever state the box starts
        // in. The check after it makes sure that the click took effect.
        if (lock->GetCheck() != on) ClickControl(w, QStringLiteral("lock"));
        ASSERT_EQ(lock->GetCheck(), on);
    }
    // Answers the save-as chooser that the next click opens: cancel, or a file name.
    static void AnswerChooser(const QString& fileName, bool* seen) {
        // Has to be set up before the click that opens the chooser, because that click does not
        // return until the chooser is answered. The timer then fires inside the chooser's own
        // loop. This helper has returned by then, so the name and the pointer are captured by
        // value, and the bool behind `seen` must outlive the click.
        QTimer::singleShot(0, [fileName, seen] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QFileDialog*>(top);
                // The resize dialog is a top-level window too, so anything that is not a visible
                // file dialog is passed over.
                if (!d || !d->isVisible()) continue;
                *seen = true;
                if (fileName.isEmpty()) {
                    d->reject();
                } else {
                    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(fileName);
                    // QFileDialog makes accept() protected while QDialog has it public. The call
                    // is virtual, so the chooser's own version still runs.
                    static_cast<QDialog*>(d)->accept();
                }
                return;
            }
        });
    }
};

TEST_F(ResizeDialogTest, TypingInTheEditsFollowsTheLock) {
    DlgResizeImage2 dlg(QSize(4000, 3000), QString());
    const int code = DriveModal<DlgResizeImage2>([&] { return dlg.DoModal(); }, [&](DlgResizeImage2* w) {
        EXPECT_EQ(Edits(w), QStringList({"4000", "3000", "100", "100"}));
        SetLock(w, true);
        Type(w, "wide", "1000");
        EXPECT_EQ(Edits(w), QStringList({"1000", "750", "25", "25"}));
        Type(w, "wide_percent", "050");
        EXPECT_EQ(Edits(w), QStringList({"2000", "1500", "050", "050"}));
        Type(w, "wide", "");
        EXPECT_EQ(Edits(w), QStringList({"0", "0", "0", "0"}));
        SetLock(w, false);
        // Without the lock the width keeps the 0 it got when it was cleared, and only the height
        // pair changes: 1500 of 3000 is 50 percent.
        Type(w, "height", "1500");
        EXPECT_EQ(Edits(w), QStringList({"0", "1500", "0", "50"}));
        Type(w, "wide", "1000");
        EXPECT_EQ(Edits(w), QStringList({"1000", "1500", "25", "50"}));
        ClickControl(w, QStringLiteral("cancel"));
    });
    // Both "cancel" here and "cls" in the next test end the loop with 2; a confirmed save ends it
    // with 1.
    EXPECT_EQ(code, 2);
}

TEST_F(ResizeDialogTest, PresetDropDownShowsTheSizesAndAChosenRowFillsTheEdits) {
    DlgResizeImage2 dlg(QSize(4000, 3000), QString());
    const int code = DriveModal<DlgResizeImage2>([&] { return dlg.DoModal(); }, [&](DlgResizeImage2* w) {
        EXPECT_EQ(Text(w, "item1"), "400X300");
        EXPECT_EQ(Text(w, "item2"), "1000X750");
        EXPECT_EQ(Text(w, "item3"), "2000X1500");
        EXPECT_EQ(Text(w, "item4"), "3000X2250");
        auto* box = w->FindControlAs<skin::CComboUI>(QStringLiteral("recommend"));
        ASSERT_NE(box, nullptr);
        ClickControl(w, QStringLiteral("recommend"));
        ASSERT_TRUE(box->IsDroppedDown());
        QWidget* rows = box->DropDownWidget();
        // the rows open right under the box, as wide as it
        EXPECT_EQ(rows->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y());
        EXPECT_EQ(rows->width(), box->width());
        // The middle of the third row: one pixel down, past two whole rows, then half of the
        // third. Row heights are asked for one by one, so they need not be equal.
        const QPoint third(rows->width() / 2, 1 + box->RowHeight(0) + box->RowHeight(1) + box->RowHeight(2) / 2);
        QTest::mouseMove(rows, third);
        QTest::mouseClick(rows, Qt::LeftButton, {}, third);
        EXPECT_FALSE(box->IsDroppedDown());
        EXPECT_EQ(box->GetCurSel(), 2);
        EXPECT_EQ(Edits(w), QStringList({"2000", "1500", "50", "50"}));
        // the keyboard walks the presets on the closed box
        box->setFocus();
        // Down moves from row 2 to row 3, and the selection alone applies the preset: 75 percent
        // of 4000 x 3000 is 3000 x 2250.
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(Edits(w), QStringList({"3000", "2250", "75", "75"}));
        ClickControl(w, QStringLiteral("cls"));
    });
    EXPECT_EQ(code, 2);
    // Closing with 2 does not reset the sizes; the getters still give the last preset chosen.
    EXPECT_EQ(dlg.GetNewWidth(), 3000);
    EXPECT_EQ(dlg.GetNewHeight(), 2250);
}

TEST_F(ResizeDialogTest, CancellingTheChooserKeepsTheDialogOpenAndConfirmingAcceptsIt) {
    QTemporaryDir tmp;
    const QString current = tmp.path() + "/cat.png";
    DlgResizeImage2 dlg(QSize(640, 480), current);
    const int code = DriveModal<DlgResizeImage2>([&] { return dlg.DoModal(); }, [&](DlgResizeImage2* w) {
        SetLock(w, true);
        // With the lock on, 50 percent applies to both sides: 640 x 480 becomes 320 x 240.
        Type(w, "height_percent", "50");
        bool seen = false;
        AnswerChooser(QString(), &seen);
        ClickControl(w, QStringLiteral("ok"));
        EXPECT_TRUE(seen);
        // A rejected chooser must leave the resize dialog's own loop running, with the edits as
        // they were, so that the user can try again.
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->IsClosed());
        EXPECT_EQ(Edits(w), QStringList({"320", "240", "50", "50"}));
        // Enter in an edit accepts as the button does
        seen = false;
        AnswerChooser(QStringLiteral("half"), &seen);
        QTest::keyClick(w->FindControlAs<skin::CEditUI>(QStringLiteral("wide"))->LineEdit(), Qt::Key_Return);
        EXPECT_TRUE(seen);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(dlg.GetNewWidth(), 320);
    EXPECT_EQ(dlg.GetNewHeight(), 240);
    // "half" has no extension and no other filter was chosen, so it gets .jpg although the current
    // picture is a .png. The folder is that of the current picture.
    EXPECT_EQ(dlg.GetTargetPath(), tmp.path() + "/half.jpg");
}

}  // namespace
