// Dialogs and menus over a damaged skin archive: they log, show what they can, and still
// report to their owners.
#include <gtest/gtest.h>

#include <zip.h>

#include <QMap>
#include <QTemporaryDir>

#include "platform/skin/skin_list.h"
#include "popup_dialog/context_menu.h"
#include "popup_dialog/convert_msg_box.h"
#include "popup_dialog/main_menu.h"
#include "popup_dialog/menu_commands.h"
#include "popup_dialog/small_dialogs.h"
#include "popup_fixture.h"

using namespace popup_dialog;

namespace {

// Writes the entries into a new archive at path, replacing one that is there. Returns false as
// soon as a step fails.
bool WriteZip(const QString& path, const QMap<QString, QByteArray>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // The last argument, 0, leaves the buffer owned by the caller. libzip keeps only a pointer
        // and reads the bytes in zip_close, so the map's data must live until then.
        zip_source_t* s = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        if (!s || zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_OVERWRITE) < 0) {
            // Drops the archive without writing anything.
            zip_discard(z);
            return false;
        }
    }
    // The file is written only at this point, so success is not known before zip_close returns.
    return zip_close(z) == 0;
}

// Gives each test its own res.zip with three faulty skins: a context menu with only two rows, a
// main menu whose XML breaks off, and a conversion box with a single button. Other skins are
// absent from it. The archive setting, cache and log listener are shared beyond the fixture, so
// TearDown puts them back.
class BrokenSkinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Makes skins load from the new archive rather than from one cached by an earlier test.
        skin::CSkinArchive::ClearCache();
        // the entries must outlive zip_close
        m_context = QByteArray(R"(<Window size="260,366"><VerticalLayout><List name="list_menu">
            <ListContainerElement><Label text="a"/></ListContainerElement>
            <ListContainerElement><Label text="b"/></ListContainerElement></List></VerticalLayout></Window>)");
        m_menu = QByteArray("<Window size='238,260'><Container>");  // cut short
        m_convert = QByteArray(R"(<Window size="300,200"><VerticalLayout><Button name="right_btn"/></VerticalLayout></Window>)");
        ASSERT_TRUE(WriteZip(dir.filePath(QStringLiteral("res.zip")),
                             {{"context_menu.xml", m_context}, {"menu.xml", m_menu}, {"convert_box.xml", m_convert}}));
        skin::SetResourceArchive(dir.path(), QStringLiteral("res.zip"));
    }
    void TearDown() override {
        // The listener holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        skin::SetLogListener(nullptr);
        skin::CSkinArchive::ClearCache();
        UseStagedSkins();
    }
    QStringList CaptureLog() {
        // Lines arrive in the log member as they are logged, so tests read that member; the list
        // returned here is a copy taken before any of them.
        skin::SetLogListener([this](const QString& l) { log.append(l); });
        return log;
    }
    QTemporaryDir dir;
    QByteArray m_context, m_menu, m_convert;
    QStringList log;
};

TEST_F(BrokenSkinsTest, MenusWithDamagedSkinsStillReportAndCloseOnFocusLoss) {
    CaptureLog();
    MessageRecorder owner;
    CContextMenu ctx(&owner, QString(), true);
    ctx.ShowAt(QPoint(10, 10), QRect(0, 0, 800, 600), QRect(0, 0, 800, 600));
    QTest::mouseClick(ctx.FindControlAs<skin::CListUI>(QStringLiteral("list_menu"))->GetItemAt(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The fatal check stops the test before got[0] is read from an empty list.
    ASSERT_EQ(owner.got.size(), 1);
    EXPECT_EQ(owner.got[0].second, kCmdCopy);  // the rows it has keep their commands
    // The row count mismatch must be logged exactly once, not once per missing row.
    EXPECT_TRUE(log.filter(QStringLiteral("has 2 rows")).size() == 1) << log.join('\n').toStdString();

    MessageRecorder owner2;
    CMainMenu menu(&owner2);
    menu.ShowAt(QRect(300, 300, 40, 30), QRect(0, 0, 800, 600));
    EXPECT_FALSE(menu.SkinLoaded());
    EXPECT_FALSE(log.filter(QStringLiteral("malformed XML")).isEmpty());
    // Without a skin there is no row to click, so the loss of focus is sent by hand. The owner
    // must still get one message, saying that nothing was chosen.
    menu.SendMessage(skin::kMsgKillFocus, 0, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner2.got.size(), 1);
    EXPECT_EQ(owner2.got[0].second, kCmdNoChoice);
}

TEST_F(BrokenSkinsTest, DialogsMissingControlsOrSkinsStillClose) {
    CaptureLog();
    // no drop-down and no close box in this skin: the box still answers its button
    CConvertMsgBox box(nullptr, QStringLiteral("a.png"), {QStringLiteral("PNG格式 (*.png)")});
    // The first function opens the box and returns its result code; the second acts on the box
    // while it is open.
    const int code = DriveModal<CConvertMsgBox>([&] { return box.ShowConvertBox(); },
                                               [](CConvertMsgBox* w) { ClickControl(w, QStringLiteral("right_btn")); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(box.GetSelection(), -1);
    // The missing control is logged with its name in quotes.
    EXPECT_FALSE(log.filter(QStringLiteral("\"filename\"")).isEmpty());
    // a skin missing altogether: an empty window that Escape closes
    DlgDeleteConfirm2 dlg;
    const int code2 = DriveModal<DlgDeleteConfirm2>([&] { return dlg.DoModal(); },
                                                   [](DlgDeleteConfirm2* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Closing with Escape gives 0, which differs from the button's code of 1 above.
    EXPECT_EQ(code2, 0);
    EXPECT_FALSE(log.filter(QStringLiteral("skin deltip.xml is missing")).isEmpty());
}

}  // namespace
