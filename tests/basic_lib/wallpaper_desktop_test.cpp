// Which desktop's wallpaper setting is used for an XDG_CURRENT_DESKTOP value, and how the
// viewer's wallpaper styles read in each desktop's own terms.
#include <gtest/gtest.h>

#include "basic_lib/wallpaper_desktop.h"
#include "basic_lib/wallpaper_setters.h"

#include <QJsonArray>
#include <QJsonDocument>

using basic_lib::WallpaperDesktop;

TEST(WallpaperDesktopChooser, TheFirstKnownNameOfTheListDecides) {
    struct Case {
        const char* value;
        WallpaperDesktop desktop;
    } cases[] = {
        {"GNOME", WallpaperDesktop::Gnome},
        {"ubuntu:GNOME", WallpaperDesktop::Gnome},
        {"GNOME-Classic:GNOME", WallpaperDesktop::Gnome},
        {"GNOME-Flashback:GNOME", WallpaperDesktop::Gnome},
        {"Budgie:GNOME", WallpaperDesktop::Gnome},
        {"Unity", WallpaperDesktop::Gnome},
        {"Pantheon", WallpaperDesktop::Gnome},
        {"pop:GNOME", WallpaperDesktop::Gnome},
        {"X-Cinnamon", WallpaperDesktop::Cinnamon},
        {"MATE", WallpaperDesktop::Mate},
        {"KDE", WallpaperDesktop::Kde},
        {"kde", WallpaperDesktop::Kde},
        {"XFCE", WallpaperDesktop::Xfce},
        {"LXQt", WallpaperDesktop::Lxqt},
        // an unknown first name does not hide a known one after it
        {"Deepin:GNOME", WallpaperDesktop::Gnome},
        {"X-Generic:XFCE", WallpaperDesktop::Xfce},
        // the first known one wins, not the best-known one
        {"MATE:GNOME", WallpaperDesktop::Mate},
        {" KDE ", WallpaperDesktop::Kde},
        {"::LXQt:", WallpaperDesktop::Lxqt},
        // parts of names are not names
        {"GNOMEish", WallpaperDesktop::None},
        {"KDE-Plasma-Fork", WallpaperDesktop::None},
        {"sway", WallpaperDesktop::None},
        {"i3", WallpaperDesktop::None},
        {"", WallpaperDesktop::None},
        {":", WallpaperDesktop::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(basic_lib::ChooseWallpaperDesktop(QString::fromLatin1(c.value)), c.desktop) << c.value;
}

TEST(WallpaperDesktopChooser, EveryStyleHasItsTermInEveryDesktop) {
    struct Case {
        int style;
        const char* gnome;
        int plasma;
        int xfce;
        const char* lxqt;
    } cases[] = {
        {0, "centered", 6, 1, "center"}, {1, "wallpaper", 3, 2, "tile"}, {2, "stretched", 0, 3, "stretch"},
        {3, "scaled", 1, 4, "fit"},      {4, "zoom", 2, 5, "zoom"},      {5, "spanned", 2, 6, "zoom"},
        // an unknown style keeps the aspect, as the viewer itself asks
        {42, "scaled", 1, 4, "fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(basic_lib::GnomePictureOption(c.style), QLatin1String(c.gnome));
        EXPECT_EQ(basic_lib::PlasmaFillMode(c.style), c.plasma);
        EXPECT_EQ(basic_lib::XfceImageStyle(c.style), c.xfce);
        EXPECT_EQ(basic_lib::LxqtWallpaperMode(c.style), QLatin1String(c.lxqt));
    }
}

TEST(PlasmaWallpaperScript, TheUriStaysOneStringWhateverItHolds) {
    const QString uris[] = {
        "file:///home/a/wallpaper.jpg",
        "file:///home/a/it's%20\"quoted\"/wall\\paper.jpg",
        "file:///home/a/');%20desktops()[0].wallpaperPlugin='x';%20('/w.jpg",
        "file:///home/a/%2C%2F%25/w.jpg",  // escapes that look like text placeholders
        QString::fromUtf8("file:///home/a/\u2028line/\u56fe.jpg"),
    };
    for (const QString& uri : uris) {
        SCOPED_TRACE(uri.toStdString());
        const QString script = basic_lib::PlasmaWallpaperScript(uri, 1);
        const QString opening = "d.writeConfig('Image', ";
        const qsizetype start = script.indexOf(opening);
        ASSERT_GE(start, 0);
        const qsizetype end = script.indexOf(");  d.writeConfig('FillMode', 1);", start);
        ASSERT_GT(end, start);
        // the argument is exactly one string literal that reads back as the URI
        const QString literal = script.mid(start + opening.size(), end - start - opening.size());
        const QJsonDocument parsed = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
        ASSERT_TRUE(parsed.isArray()) << literal.toStdString();
        ASSERT_EQ(parsed.array().size(), 1);
        EXPECT_EQ(parsed.array().at(0).toString(), uri);
        EXPECT_FALSE(literal.contains(QChar(0x2028))) << "a line separator ends a script line";
    }
}
