// Which desktop's wallpaper setting is used for an XDG_CURRENT_DESKTOP value, and how the
// viewer's wallpaper styles read in each desktop's own terms.
#include <gtest/gtest.h>

#include "basic_lib/wallpaper_desktop.h"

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
