// The desktops told through their own programs or their shell's bus interface.
#include "basic_lib/wallpaper_setters.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace basic_lib {

namespace {

// `text` as a script string literal: JSON's quoting is valid script, and the path can then
// never end the literal early, whatever characters the folder names hold.
QString ScriptString(const QString& text) {
    // The text is wrapped in an array because a JSON document needs an array or object at its top.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets and keeps the quotes: the text a"b is written as ["a\"b"] and
    // becomes "a\"b".
    QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    // JSON allows these two line separators unescaped, but older script engines end the line at
    // them, which would break the literal.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

}  // namespace

// The literal brings its own quotes, so %1 stands bare in the script. The plugin and the config
// group are set before the writes, because writeConfig stores into the group that is current.
QString PlasmaWallpaperScript(const QString& uri, int fillMode) {
    return QStringLiteral(
        "var all = desktops();"
        "for (var i = 0; i < all.length; i++) {"
        "  var d = all[i];"
        "  d.wallpaperPlugin = 'org.kde.image';"
        "  d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
        "  d.writeConfig('Image', %1);"
        "  d.writeConfig('FillMode', %2);"
        "}").arg(ScriptString(uri), QString::number(fillMode));  // one pass: the URI may hold "%2"
}

WallpaperOutcome SetPlasmaWallpaper(const QString& path, int style) {
    WallpaperOutcome outcome;
    const QString script =
        PlasmaWallpaperScript(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), PlasmaFillMode(style));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
            QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
        call << script;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        // A reply ends the work here; the program below runs only when the bus is down or the call
        // fails.
        if (reply.type() == QDBusMessage::ReplyMessage) {
            outcome.applied = true;
            return outcome;
        }
        // Stays in the outcome even when the program then succeeds, so the caller can still log
        // it.
        outcome.Fail(QStringLiteral("evaluateScript"), int(QDBusError(reply).type()));
    } else {
        outcome.Fail(QStringLiteral("SessionBus"), -1);
    }
    // Only the path is passed, so the style has no effect on this way.
    const int result = RunDesktopProgram(QStringLiteral("plasma-apply-wallpaperimage"), {path});
    if (result == 0)
        outcome.applied = true;
    else
        outcome.Fail(QStringLiteral("plasma-apply-wallpaperimage"), result);
    return outcome;
}

// Writes only to picture properties that the listing already names; success needs just one of them
// to take the path.
WallpaperOutcome SetXfceWallpaper(const QString& path, int style) {
    WallpaperOutcome outcome;
    const QString program = QStringLiteral("xfconf-query");
    const QString channel = QStringLiteral("xfce4-desktop");
    QByteArray listing;
    const int listed = RunDesktopProgram(program, {"-c", channel, "-l"}, &listing);
    if (listed != 0) {
        outcome.Fail(QStringLiteral("xfconf-query -l"), listed);
        return outcome;
    }
    // One picture property per monitor and workspace, e.g.
    // /backdrop/screen0/monitorHDMI-1/workspace0/last-image.
    int set = 0;
    // The empty piece after the last newline fails the prefix test below and is skipped.
    for (const QByteArray& line : listing.split('\n')) {
        const QString property = QString::fromUtf8(line.trimmed());
        if (!property.startsWith(QLatin1String("/backdrop/")) || !property.endsWith(QLatin1String("/last-image")))
            continue;
        // The path is one argument of its own, so spaces in it need no quoting.
        const int result = RunDesktopProgram(program, {"-c", channel, "-p", property, "-s", path});
        if (result != 0) {
            outcome.Fail(QStringLiteral("xfconf-query ") + property, result);
            // One monitor's failure does not keep the others from getting the picture, and its
            // style is left alone.
            continue;
        }
        ++set;
        QString styleProperty = property;
        // Swaps only the last 10 characters, so .../workspace0/last-image becomes
        // .../workspace0/image-style and the rest of the property stays untouched.
        styleProperty.replace(styleProperty.size() - int(qstrlen("last-image")), int(qstrlen("last-image")),
                              QStringLiteral("image-style"));
        // Unlike the picture property, the style may not exist yet: -n creates it, and a new
        // property needs its type given. A failure here is recorded but does not undo the success
        // counted above.
        const int styled = RunDesktopProgram(
            program, {"-c", channel, "-p", styleProperty, "-n", "-t", "int", "-s", QString::number(XfceImageStyle(style))});
        if (styled != 0) outcome.Fail(QStringLiteral("xfconf-query ") + styleProperty, styled);
    }
    // Covers a listing without any picture property, which would otherwise end as not applied with
    // no reason given.
    if (set == 0 && outcome.failures.empty()) outcome.Fail(QStringLiteral("xfconf-query last-image"), -1);
    outcome.applied = set > 0;
    return outcome;
}

WallpaperOutcome SetLxqtWallpaper(const QString& path, int style) {
    WallpaperOutcome outcome;
    // Picture and mode go in one call, so a single exit code stands for both.
    const int result = RunDesktopProgram(QStringLiteral("pcmanfm-qt"),
                                         {"--set-wallpaper", path, "--wallpaper-mode", LxqtWallpaperMode(style)});
    if (result == 0)
        outcome.applied = true;
    else
        outcome.Fail(QStringLiteral("pcmanfm-qt"), result);
    return outcome;
}

}  // namespace basic_lib
