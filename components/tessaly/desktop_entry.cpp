/*
 * Writes and removes the file that tells the desktop how to start the viewer. InstallDesktopEntry
 * builds the text through DesktopEntryText and ExecLine, compares it with the file on disk and
 * writes only when they differ; a successful write or removal is followed by a refresh of the
 * folder's MIME index.
 */
#include "desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "defaults_edit.h"
#include "platform/system/profile_file.h"
#include "xdg_homes.h"

namespace tessaly {

namespace {

// Best effort: a missing tool or a failed start is ignored and a hanging one is killed. The waits
// here add up to at most 16 seconds: 5 to start, 10 to run, 1 to end.
void RefreshIndex(const QString& folder) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) return;
    QProcess index;
    index.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    index.setStandardOutputFile(QProcess::nullDevice());
    index.start(tool, {folder});
    if (index.waitForStarted(5000) && !index.waitForFinished(10000)) {
        index.kill();
        index.waitForFinished(1000);
    }
}

// A value of a desktop entry: backslashes, line breaks and tabs escaped.
QByteArray EscapeValue(const QByteArray& text) {
    QByteArray out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

}  // namespace

QString ApplicationsFolder() {
    return XdgDataHome() + "/applications/";
}

// Two layers, in this order: quoting for the command line, then EscapeValue for the file. The path
// /opt/a$b becomes "/opt/a\$b" with quotes and then "/opt/a\\$b" in the file; a reader undoes them
// in reverse.
QByteArray ExecLine(const QString& programPath) {
    const QByteArray path = programPath.toUtf8();
    // Quoted only when it has to be: some readers of entries take the first word as it stands.
    bool needsQuotes = false;
    for (char c : path)
        if (c <= ' ' || QByteArray("\"'\\><~|&;$*?#()`").contains(c)) needsQuotes = true;
    // Inside the quotes ", `, $ and \ take a backslash; % is doubled as field codes require.
    QByteArray line = needsQuotes ? "\"" : "";
    for (char c : path) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) line += '\\';
        if (c == '%') line += '%';
        line += c;
    }
    // The field code stays outside the quotes, because desktop entries do not allow one inside a
    // quoted argument.
    line += needsQuotes ? "\" %F" : " %F";
    return EscapeValue(line);
}

QByteArray DesktopEntryText(const QString& programPath, const QString& iconPath, const QList<QByteArray>& mimeTypes) {
    QByteArray text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Glimmora\n"
        "GenericName=Image Viewer\n"
        "Exec=" + ExecLine(programPath) + "\n"
        "Terminal=false\n"
        "Categories=Graphics;2DGraphics;RasterGraphics;Viewer;\n";
    if (!iconPath.isEmpty()) text += "Icon=" + EscapeValue(iconPath.toUtf8()) + "\n";
    text += "MimeType=" + JoinList(mimeTypes) + "\n";
    return text;
}

bool InstallDesktopEntry(const QString& programPath, const QString& iconPath, const QList<QByteArray>& mimeTypes) {
    const QString folder = ApplicationsFolder();
    QDir().mkpath(folder);
    const QString path = folder + kViewerEntry;
    const QByteArray text = DesktopEntryText(programPath, iconPath, mimeTypes);
    QFile current(path);
    // An identical entry skips both the write and the index refresh, which keeps repeated calls
    // cheap.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text) return true;
    current.close();
    if (!platform::WriteFileAtomically(path, text)) return false;
    RefreshIndex(folder);
    return true;
}

void RemoveDesktopEntry() {
    const QString folder = ApplicationsFolder();
    if (QFile::remove(folder + kViewerEntry)) RefreshIndex(folder);
}

}  // namespace tessaly
