// The picture-information window on real pictures, offscreen, beside the shipped language
// files (English): the rows of an EXIF photo, of a picture without metadata and of a turned
// picture, updates on the event bus, hostile texts, placement and the close requests.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app_config.h"
#include "decode/current_image_state.h"
#include "decode/exif_fixture.h"
#include "popup_dialog/imginfo_rows.h"
#include "popup_dialog/wnd_show_exif2.h"
#include "popup_fixture.h"
#include "widgets/ui_event.h"

namespace {

// Runs the window against the real process-wide state. A test opens a picture in
// CCurrentImageState, creates the window, which fills its rows from that picture, and reads the
// row texts back through the skin's controls. Opening another picture later does not touch the
// rows; that takes a view-changed event or a call to UpdateInfo. A window declared in a test body
// is gone before TearDown closes the picture, and m_root lives longer than both.
class InfoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseStagedSkins();
        // True places the window above the button. The setting is shared by the whole process and
        // one test below turns it off, so it is set again before each test.
        CAppConfig::Instance().toolbar_dock = true;
    }
    void TearDown() override { CCurrentImageState::Instance().Close(); }

    // A 64 x 40 JPEG; `edit` writes its EXIF tags.
    QString Photo(const QString& name, const std::function<void(Exiv2::ExifData&)>& edit = {}) {
        // without Qt's JFIF segment, so the resolution is the EXIF one
        const QString path = m_root.writeFile(QStringLiteral("pics/") + name,
                                              fixture::WithoutJfif(fixture::Encode(fixture::Gradient(64, 40), "JPEG")));
        // Without a callback the file keeps no EXIF tags. With one, the tags are written into the
        // finished file before the path is returned, so a lambda may capture the caller's locals
        // by reference.
        if (edit) fixture::EditExif(path, edit);
        return path;
    }
    static QString Row(const WndShowExif2& w, const char* name) {
        skin::CControlUI* c = w.FindControl(QString::fromLatin1(name));
        // A missing control gives a visible marker instead of an empty text. Otherwise the checks
        // for empty rows would pass when a row's name is wrong or the skin lacks it.
        return c ? c->GetText() : QStringLiteral("<no control>");
    }

    TempRoot m_root;
};

void CameraTags(Exiv2::ExifData& exif) {
    fixture::SetAscii(exif, "Exif.Image.Make", "Examplecam");
    fixture::SetAscii(exif, "Exif.Image.Model", "EX-100");
    fixture::SetAscii(exif, "Exif.Photo.LensModel", "Zoom 18-55mm");
    fixture::SetAscii(exif, "Exif.Photo.DateTimeOriginal", "2021:01:02 03:04:05");
    // Rationals are numerator and denominator pairs: 28/10 is shown as 2.8, 1/250 stays a fraction
    // of a second and 50/1 becomes 50.0.
    fixture::SetRationals(exif, "Exif.Photo.FNumber", {{28, 10}});
    fixture::SetRationals(exif, "Exif.Photo.MaxApertureValue", {{17, 10}});
    fixture::SetRationals(exif, "Exif.Photo.ExposureTime", {{1, 250}});
    fixture::SetRationals(exif, "Exif.Photo.FocalLength", {{50, 1}});
    fixture::SetShort(exif, "Exif.Photo.ISOSpeedRatings", 400);
    fixture::SetShort(exif, "Exif.Photo.MeteringMode", 5);
    // 0x19 is 25, whose lowest bit is set, so the row says the flash fired.
    fixture::SetShort(exif, "Exif.Photo.Flash", 0x19);
    fixture::SetShort(exif, "Exif.Photo.WhiteBalance", 1);
    fixture::SetShort(exif, "Exif.Photo.ExposureProgram", 8);
    fixture::SetRationals(exif, "Exif.Image.XResolution", {{300, 1}});
    // In EXIF, unit 2 means inches, which makes the 300/1 above 300 dpi.
    fixture::SetShort(exif, "Exif.Image.ResolutionUnit", 2);
    fixture::SetAscii(exif, "Exif.GPSInfo.GPSLatitudeRef", "N");
    // Degrees, minutes and seconds, with 3000/100 standing for 30 seconds.
    fixture::SetRationals(exif, "Exif.GPSInfo.GPSLatitude", {{30, 1}, {15, 1}, {3000, 100}});
    fixture::SetAscii(exif, "Exif.GPSInfo.GPSLongitudeRef", "W");
    fixture::SetRationals(exif, "Exif.GPSInfo.GPSLongitude", {{120, 1}, {30, 1}, {0, 1}});
}

}  // namespace

TEST_F(InfoWindowTest, ShowsTheRowsOfACameraPicture) {
    // The picture must be open before CreateAt, because the rows are filled when the window is
    // created. Only the last suffix is cut from the file name, leaving "holiday.photo".
    CCurrentImageState::Instance().Open(Photo(QStringLiteral("holiday.photo.jpg"), CameraTags));
    WndShowExif2 w(nullptr);
    w.CreateAt(QRect(500, 700, 34, 34));
    ASSERT_TRUE(w.SkinLoaded());
    const struct {
        const char* row;
        const char* want;
    } rows[] = {
        {"name", "holiday.photo"},       {"type", "JPG"},           {"size", "64 * 40"},
        {"shooting_time", "2021-01-02 03:04:05"}, {"firm", "Examplecam"}, {"dev_model", "EX-100"},
        {"camera_lens", "Zoom 18-55mm"}, {"aperture_value", "F2.8"}, {"max_aperture_value", "1.7"},
        {"time_of_exposure", "1/250 sec"}, {"resolving_power", "300 dpi"}, {"ISO", "400"},
        {"focal_length", "50.0 mm"},     {"test_model", "Pattern"},  {"flash_lamp", "Fired"},
        {"white_balance", "Manual"},     {"program", "Landscape mode"},
    };
    for (const auto& r : rows) EXPECT_EQ(Row(w, r.row), QString::fromUtf8(r.want)) << r.row;
    // The byte count depends on the JPEG encoder, so only the presence of a text is checked.
    EXPECT_FALSE(Row(w, "capacity").isEmpty());
    // The file was written moments ago by Photo, so its modification time starts with the current
    // year.
    EXPECT_TRUE(Row(w, "modify_time").startsWith(QString::number(QDate::currentDate().year()))) << Row(w, "modify_time").toStdString();
    EXPECT_TRUE(w.FindControl(QStringLiteral("firm"))->GetToolTip().contains(QStringLiteral("Examplecam")));
    EXPECT_TRUE(CAppConfig::Instance().info_window_flag);
}

TEST_F(InfoWindowTest, APictureWithoutMetadataHasEmptyCameraRows) {
    const QString path = m_root.writeFile(QStringLiteral("pics/plain.png"), fixture::Encode(fixture::Gradient(30, 20), "PNG"));
    CCurrentImageState::Instance().Open(path);
    WndShowExif2 w(nullptr);
    w.CreateAt(QRect(500, 700, 34, 34));
    EXPECT_EQ(Row(w, "name"), QStringLiteral("plain"));
    EXPECT_EQ(Row(w, "type"), QStringLiteral("PNG"));
    EXPECT_EQ(Row(w, "size"), QStringLiteral("30 * 20"));
    // Rows 0 to 4 hold the file texts and the picture size. The rows taken from metadata start at
    // 5 with the shooting time.
    for (int i = 5; i < imginfo::kRowCount; ++i) {
        if (std::string(imginfo::kRowNames[std::size_t(i)]) == "resolving_power") continue;  // PNG may state one
        EXPECT_TRUE(Row(w, imginfo::kRowNames[std::size_t(i)]).isEmpty()) << imginfo::kRowNames[std::size_t(i)];
    }

    // the file gone meanwhile: its rows empty, the decoded picture still has its size
    ASSERT_TRUE(QFile::remove(path));
    // The file rows are read from disk again on each update, while the size comes from the picture
    // already held in memory.
    w.UpdateInfo();
    for (const char* name : {"name", "type", "capacity", "modify_time"}) EXPECT_TRUE(Row(w, name).isEmpty()) << name;
    EXPECT_EQ(Row(w, "size"), QStringLiteral("30 * 20"));

    // no picture at all: every row empty
    CCurrentImageState::Instance().Open(QString());
    w.UpdateInfo();
    for (const char* name : imginfo::kRowNames) EXPECT_TRUE(Row(w, name).isEmpty()) << name;
}

TEST_F(InfoWindowTest, ATurnedPictureReportsItsSizeTurned) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    // The stored picture is 64 x 40. Orientation 6 asks for a quarter turn, so the shown size has
    // its sides swapped.
    state.Open(Photo(QStringLiteral("turned.jpg"), [](Exiv2::ExifData& e) { fixture::SetShort(e, "Exif.Image.Orientation", 6); }));
    WndShowExif2 w(nullptr);
    w.CreateAt(QRect(500, 700, 34, 34));
    EXPECT_EQ(Row(w, "size"), QStringLiteral("40 * 64")) << "orientation 6 is a quarter turn";

    // turned on screen: the next update shows the new shape
    CAppConfig::Instance().rotate_auto_save = false;
    // A second quarter turn swaps the sides back to 64 * 40. Either direction would give that
    // size, so this does not check which way the picture turns.
    state.Rotate(true);
    // The event reaches the window before SendUIEvent returns, so the row can be read on the next
    // line without running an event loop.
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(Row(w, "size"), QStringLiteral("64 * 40"));
}

TEST_F(InfoWindowTest, EveryShownPictureRewritesTheRows) {
    CCurrentImageState& state = CCurrentImageState::Instance();
    state.Open(Photo(QStringLiteral("first.jpg"), CameraTags));
    WndShowExif2 w(nullptr);
    w.CreateAt(QRect(500, 700, 34, 34));
    ASSERT_EQ(Row(w, "firm"), QStringLiteral("Examplecam"));
    // The second picture carries no tags on purpose: a row that was skipped instead of cleared
    // would still show the first camera's maker.
    state.Open(Photo(QStringLiteral("second.jpeg")));
    EXPECT_EQ(Row(w, "name"), QStringLiteral("first")) << "nothing changes before the view says so";
    SendUIEvent(CUIEventViewImageChanged());
    EXPECT_EQ(Row(w, "name"), QStringLiteral("second"));
    EXPECT_EQ(Row(w, "type"), QStringLiteral("JPEG"));
    EXPECT_TRUE(Row(w, "firm").isEmpty()) << "no value of the previous picture stays behind";
    SendUIEvent(CUIEventViewZoomChanged(1.0f, 0.5f));  // other events change nothing
    EXPECT_EQ(Row(w, "name"), QStringLiteral("second"));
}

TEST_F(InfoWindowTest, LongAndBrokenTextsStayOnOneLineOfTheCard) {
    const std::string longModel(3000, 'M');
    // The byte E9 alone is not valid UTF-8. Only the "Caf" before it is checked below, so the test
    // does not fix how that byte is shown.
    const std::string latin1Make = "Caf\xE9\nPhoto\tGmbH";  // not UTF-8, with line breaks
    CCurrentImageState::Instance().Open(Photo(QStringLiteral("odd.jpg"), [&](Exiv2::ExifData& e) {
        fixture::SetAscii(e, "Exif.Image.Make", latin1Make);
        fixture::SetAscii(e, "Exif.Image.Model", longModel);
        fixture::SetAscii(e, "Exif.Photo.LensModel", "<b>bold</b>");
    }));
    WndShowExif2 w(nullptr);
    w.CreateAt(QRect(500, 700, 34, 34));
    const QString make = Row(w, "firm");
    EXPECT_FALSE(make.contains(QLatin1Char('\n')) || make.contains(QLatin1Char('\t'))) << make.toStdString();
    EXPECT_TRUE(make.startsWith(QStringLiteral("Caf"))) << make.toStdString();

    skin::CControlUI* model = w.FindControl(QStringLiteral("dev_model"));
    ASSERT_TRUE(model);
    // The 3000 letters are cut for the row, to at most 512 units including any ellipsis.
    EXPECT_LE(model->GetText().size(), 512);
    // The tool tip has to hold at least 64 letters in a row without a break, which is the line
    // width used in the RowToolTip test.
    EXPECT_TRUE(model->GetToolTip().contains(QString(64, QLatin1Char('M'))));
    // the row keeps the skin's place however long its text is
    const int rowHeight = model->height();
    EXPECT_EQ(rowHeight, 20);
    EXPECT_LE(model->geometry().right(), w.GetClientSize().width());
    // The client area still has the size given by the skin, so a long text does not stretch the
    // window.
    EXPECT_EQ(w.GetClientSize(), w.GetWindowInfo().size);
    // The lens text is markup taken from the file. The tool tip must show it as characters and not
    // as bold type.
    EXPECT_FALSE(w.FindControl(QStringLiteral("camera_lens"))->GetToolTip().contains(QStringLiteral("<b>")));
}

TEST_F(InfoWindowTest, SitsAgainstTheButtonAndFollowsIt) {
    CCurrentImageState::Instance().Open(Photo(QStringLiteral("a.jpg")));
    WndShowExif2 w(nullptr);
    const QRect button(300, 700, 34, 34);
    w.CreateAt(button);
    const QSize size = w.GetClientSize();
    // The window's bottom edge touches the button's top at 700, and the left edges share x = 300.
    EXPECT_EQ(w.GetClientRectOnScreen().topLeft(), QPoint(300, 700 - size.height())) << "above a toolbar at the bottom";
    EXPECT_TRUE(w.isVisible());
    w.MoveAt(button.translated(40, -20));
    EXPECT_EQ(w.GetClientRectOnScreen().topLeft(), QPoint(340, 680 - size.height()));
    // The dock side is read at each placement and not remembered from creation, so the next MoveAt
    // already puts the window below the button: 60 + 34 = 94.
    CAppConfig::Instance().toolbar_dock = false;
    w.MoveAt(QRect(300, 60, 34, 34));
    EXPECT_EQ(w.GetClientRectOnScreen().topLeft(), QPoint(300, 94)) << "below a toolbar at the top";
}

TEST_F(InfoWindowTest, CloseBoxEscapeAndKeysGoToTheOwner) {
    CCurrentImageState::Instance().Open(Photo(QStringLiteral("a.jpg")));
    WndShowExif2 w(nullptr);
    int closeRequests = 0;
    QList<int> keys;
    // The window only reports that it wants to close. The owner decides, which is why it is still
    // visible after the click on the close box.
    w.SetCloseRequest([&] { ++closeRequests; });
    w.SetKeyHandler([&](const QKeyEvent& key) {
        keys << key.key();
        // The return value tells the window whether the key was used. Tab is claimed here, and its
        // event must end up accepted.
        return key.key() == Qt::Key_Tab;
    });
    w.CreateAt(QRect(500, 700, 34, 34));
    ASSERT_TRUE(ClickControl(&w, QStringLiteral("cls")));
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(w.isVisible()) << "the toolbar's toggle closes it, not the window itself";

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &escape);
    // Escape takes the same path as the close box and never reaches the key handler, so the list
    // below holds Tab alone.
    EXPECT_EQ(closeRequests, 2);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(&w, &tab);
    EXPECT_TRUE(tab.isAccepted());
    EXPECT_EQ(keys, QList<int>{Qt::Key_Tab}) << "Escape is the window's own";
    EXPECT_EQ(closeRequests, 2);
}

TEST_F(InfoWindowTest, DestroyingTheWindowClearsTheFlag) {
    {
        // The inner block ends the window's life before the flag is read again. No picture is
        // opened here, and the window can still be created.
        WndShowExif2 w(nullptr);
        w.CreateAt(QRect(500, 700, 34, 34));
        EXPECT_TRUE(CAppConfig::Instance().info_window_flag);
    }
    EXPECT_FALSE(CAppConfig::Instance().info_window_flag);
}
