#pragma once
// Which desktop's own wallpaper setting to use, chosen at run time from XDG_CURRENT_DESKTOP,
// and the ways each desktop is told. Window thread: each setter waits (bounded) for the
// programs or the bus call it makes.
#include <QString>

#include <vector>

namespace basic_lib {

enum class WallpaperDesktop { None, Gnome, Cinnamon, Mate, Kde, Xfce, Lxqt };

// XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME",
// "Budgie:GNOME", "X-Cinnamon"); the first name we know decides, letter case ignored.
// None for an empty or unknown list.
WallpaperDesktop ChooseWallpaperDesktop(const QString& currentDesktop);

// One step that did not work: its name (as it goes into the log) and its result code.
struct WallpaperStepFailure {
    QString step;
    int result = -1;
};

// What one way of setting the wallpaper did: whether the desktop took the picture, and the
// steps that failed on the way (a way may fail a step and still succeed).
struct WallpaperOutcome {
    bool applied = false;
    std::vector<WallpaperStepFailure> failures;
    void Fail(const QString& step, int result) { failures.push_back({step, result}); }
};

// `style` is the Windows wallpaper style number: 0 centre, 1 tile, 2 stretch, 3 keep the
// aspect (fit), 4 crop to fill, 5 span. Each setter maps it to its desktop's own term.

// The desktop portal (org.freedesktop.portal.Wallpaper) on the session bus: not tried (and
// nothing recorded) when no portal is on the bus.
bool IsWallpaperPortalAvailable();
WallpaperOutcome SetWallpaperThroughPortal(const QString& path, int style);
// The desktop's own setting: GSettings for GNOME, Cinnamon and MATE; Plasma's shell over
// D-Bus, else its plasma-apply-wallpaperimage; xfconf-query; pcmanfm-qt.
WallpaperOutcome SetDesktopWallpaper(WallpaperDesktop desktop, const QString& path, int style);

// The names the desktops use for a style.
QString GnomePictureOption(int style);
int PlasmaFillMode(int style);
int XfceImageStyle(int style);
QString LxqtWallpaperMode(int style);

}  // namespace basic_lib
