// The packed resource archive holds every skin, and every picture the skins name.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/skin/skin_builder.h"
#include "skin_fixture.h"

using namespace skin;

namespace {

// The build passes the stage folder in as a string literal, which the compiler joins with the rest
// of the path.
const QString kArchive = QStringLiteral(GLIMMORA_STAGE_DIR "/resources/res.zip");

TEST(SkinArchiveContent, EverySkinParsesAndEveryPictureItNamesIsThere) {
    TestApp();
    auto archive = CSkinArchive::OpenFile(kArchive);
    ASSERT_TRUE(archive) << kArchive.toStdString();
    const QStringList skins = {"msgbox.xml", "msgbox1.xml", "convert_box.xml", "deltip.xml", "default.xml",
                               "mousewheel.xml", "about.xml", "menu.xml", "context_menu.xml", "listwnd.xml"};
    // Two patterns are needed for two spellings. This one finds file='x.png' inside an image
    // description; the next finds a bare name in bkimage or shadowimage and excludes quotes and
    // "=", so a description isn't also taken as a name. Another attribute that takes a bare name
    // must be added there to be checked.
    static const QRegularExpression fileRe(QStringLiteral("file='([^']+)'"));
    static const QRegularExpression plainRe(QStringLiteral("(?:bkimage|shadowimage)=\"([^\"=']+)\""));
    for (const QString& name : skins) {
        SCOPED_TRACE(name.toStdString());
        QByteArray xml;
        ASSERT_TRUE(archive->Read(name, &xml));
        // Listens before the skin is built, so an unknown class or attribute that gets logged
        // fails the test even if a root comes back.
        LogCapture log;
        WindowInfo info;
        QString error;
        std::unique_ptr<CControlUI> root(BuildSkin(xml, nullptr, &info, &error));
        EXPECT_TRUE(root) << error.toStdString();
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
        QStringList pictures;
        const QString text = QString::fromUtf8(xml);
        for (auto it = fileRe.globalMatch(text); it.hasNext();) pictures << it.next().captured(1);
        for (auto it = plainRe.globalMatch(text); it.hasNext();) pictures << it.next().captured(1);
        for (const QString& p : pictures) {
            EXPECT_FALSE(archive->Image(p).isNull()) << p.toStdString();
        }
    }
}

TEST(SkinArchiveContent, SpritesHaveTheCellsTheCodeCutsFrom) {
    TestApp();
    auto archive = CSkinArchive::OpenFile(kArchive);
    ASSERT_TRUE(archive);
    // The sizes are lower limits; a larger sheet passes.
    struct Case {
        const char* name;
        QSize atLeast;
    } cases[] = {
        {"images/btn-orange.png", {372, 36}}, {"images/btn-grey.png", {372, 36}},
        {"images/main_close_btn.png", {90, 30}}, {"images/bg_msg.png", {392, 182}},
        {"images/icon.png", {180, 20}},         {"images/disable_icon.png", {180, 20}},
        {"images/icon1.png", {40, 20}},         {"Images/shadow.png", {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = archive->Image(QString::fromLatin1(c.name));
        ASSERT_FALSE(img.isNull());
        EXPECT_GE(img.width(), c.atLeast.width());
        EXPECT_GE(img.height(), c.atLeast.height());
    }
    // every menu cell of the enabled sprite is drawn, and its disabled twin is dimmer (nearer the dark card)
    const QImage on = archive->Image(QStringLiteral("images/icon.png"));
    const QImage off = archive->Image(QStringLiteral("images/disable_icon.png"));
    // Nine cells of 20 x 20 fill the 180 pixel width; cell 2, for example, covers columns 40 to
    // 59.
    for (int cell = 0; cell < 9; ++cell) {
        SCOPED_TRACE(cell);
        int inkOn = 0, inkOff = 0, brightOn = 0, brightOff = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = cell * 20; x < cell * 20 + 20; ++x) {
                const QColor a = on.pixelColor(x, y), b = off.pixelColor(x, y);
                // Only nearly opaque pixels count, so soft edges and shadows don't pass for a
                // drawn icon. The brightest such pixel stands for the whole cell, and more than 10
                // of its 400 pixels must be drawn.
                if (a.alpha() > 200) ++inkOn, brightOn = qMax(brightOn, a.value());
                if (b.alpha() > 200) ++inkOff, brightOff = qMax(brightOff, b.value());
            }
        EXPECT_GT(inkOn, 10);
        EXPECT_GT(inkOff, 10);
        EXPECT_GT(brightOn, brightOff);
    }
}

}  // namespace
