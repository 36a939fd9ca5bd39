/*
 * Picks one desktop from the name list, translates the wallpaper style number into each desktop's
 * own term, and hands the work to that desktop's setter. The style functions keep no state; style
 * 3 has no case of its own in them and shares the keep-aspect default with every unknown number.
 * Setters that need an external program go through RunDesktopProgram, which blocks the calling
 * thread until the program ends or the wait runs out.
 */
#include "basic_lib/wallpaper_desktop.h"

#include <QStringList>

namespace basic_lib {

WallpaperDesktop ChooseWallpaperDesktop(const QString& currentDesktop) {
    struct Known {
        const char* name;
        WallpaperDesktop desktop;
    };
    // Desktops built on GNOME's shell or settings keep their wallpaper in GNOME's schema.
    static const Known kKnown[] = {
        {"gnome", WallpaperDesktop::Gnome},        {"gnome-classic", WallpaperDesktop::Gnome},
        {"gnome-flashback", WallpaperDesktop::Gnome}, {"ubuntu", WallpaperDesktop::Gnome},
        {"unity", WallpaperDesktop::Gnome},        {"budgie", WallpaperDesktop::Gnome},
        {"pantheon", WallpaperDesktop::Gnome},     {"pop", WallpaperDesktop::Gnome},
        {"x-cinnamon", WallpaperDesktop::Cinnamon}, {"cinnamon", WallpaperDesktop::Cinnamon},
        {"mate", WallpaperDesktop::Mate},          {"kde", WallpaperDesktop::Kde},
        {"xfce", WallpaperDesktop::Xfce},          {"lxqt", WallpaperDesktop::Lxqt},
    };
    // The list's order wins over the table's: for "Foo: GNOME" the part "Foo" matches nothing,
    // then " GNOME" is trimmed and lowered to "gnome" and gives Gnome.
    for (const QString& part : currentDesktop.split(':', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        for (const Known& known : kKnown)
            if (name == QLatin1String(known.name)) return known.desktop;
    }
    return WallpaperDesktop::None;
}

QString GnomePictureOption(int style) {
    switch (style) {
    case 0: return QStringLiteral("centered");
    case 1: return QStringLiteral("wallpaper");
    case 2: return QStringLiteral("stretched");
    case 4: return QStringLiteral("zoom");
    case 5: return QStringLiteral("spanned");
    default: return QStringLiteral("scaled");
    }
}

int PlasmaFillMode(int style) {
    // The image wallpaper's fill modes: 0 stretch, 1 fit, 2 crop, 3 tile, 6 centre.
    switch (style) {
    case 0: return 6;
    case 1: return 3;
    case 2: return 0;
    // None of the modes above spans screens, so 5 is cropped like 4.
    case 4:
    case 5: return 2;
    default: return 1;
    }
}

int XfceImageStyle(int style) {
    // xfdesktop: 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed, 6 spanning screens.
    switch (style) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 4: return 5;
    case 5: return 6;
    default: return 4;
    }
}

QString LxqtWallpaperMode(int style) {
    switch (style) {
    case 0: return QStringLiteral("center");
    case 1: return QStringLiteral("tile");
    case 2: return QStringLiteral("stretch");
    case 4:
    case 5: return QStringLiteral("zoom");
    default: return QStringLiteral("fit");
    }
}

}  // namespace basic_lib

#include "basic_lib/wallpaper_setters.h"

#include <QProcess>

namespace basic_lib {

WallpaperOutcome SetDesktopWallpaper(WallpaperDesktop desktop, const QString& path, int style) {
    switch (desktop) {
    case WallpaperDesktop::Gnome:
    case WallpaperDesktop::Cinnamon:
    case WallpaperDesktop::Mate: return SetGSettingsWallpaper(desktop, path, style);
    case WallpaperDesktop::Kde: return SetPlasmaWallpaper(path, style);
    case WallpaperDesktop::Xfce: return SetXfceWallpaper(path, style);
    case WallpaperDesktop::Lxqt: return SetLxqtWallpaper(path, style);
    case WallpaperDesktop::None: break;
    }
    // Not applied and no failure recorded, so the caller gets no step to log.
    return {};
}

int RunDesktopProgram(const QString& program, const QStringList& arguments, QByteArray* output) {
    // Desktop tools answer at once; a hung one must not hang the window for long.
    constexpr int kProgramWaitMs = 10000;
    QProcess process;
    // The program's error text goes to our own standard error, so the bytes read below are its
    // standard output alone.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(kProgramWaitMs)) return -1;
    // A program that reads its standard input now meets the end of it instead of waiting for text
    // until the time runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(kProgramWaitMs)) {
        process.kill();
        // Collects the killed process before the QProcess object is destroyed, which must not
        // happen while it still runs.
        process.waitForFinished();
        return -1;
    }
    // Filled before the exit checks, so a program that failed or crashed still hands over what it
    // printed; the earlier returns leave the caller's buffer untouched.
    if (output) *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

}  // namespace basic_lib
