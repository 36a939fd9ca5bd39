#include "app/command_line.h"

#include <QFileInfo>

#include "folder/folder_collector.h"
#include <memory>
#include <mutex>

namespace {

std::mutex g_instanceLock;
std::unique_ptr<CCommandLine> g_instance;

// Length of a switch prefix: "-", "/", or two characters when the second is "-".
int PrefixLength(const QString& token) {
    if (token.size() >= 2 && token[1] == '-') return 2;
    return 1;
}

// A token that starts with "/" may be an absolute path rather than a switch: it is a switch
// only when it has no further "/" and names no existing file ("/install", not "/a.jpg").
bool IsSwitchToken(const QString& token) {
    if (token.isEmpty()) return false;
    if (token[0] == '-') return true;
    if (token[0] != '/') return false;
    if (token.indexOf('/', 1) >= 0) return false;
    const int eq = token.indexOf('=');
    return !QFileInfo::exists(eq < 0 ? token : token.left(eq));
}

QString Unquote(const QString& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.mid(1, text.size() - 2);
    return text;
}

}  // namespace

CCommandLine& CCommandLine::Instance() {
    std::lock_guard lock(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CCommandLine>();
    return *g_instance;
}

void CCommandLine::Destroy() {
    std::lock_guard lock(g_instanceLock);
    g_instance.reset();
}

void CCommandLine::Parse(const QString& text) {
    m_raw = text;
    m_switches.clear();
    m_positional.clear();

    auto classify = [this](const QString& token, int equals) {
        if (!IsSwitchToken(token)) {
            m_positional.push_back(token);
            return;
        }
        const int start = PrefixLength(token);
        if (equals < 0) {
            m_switches.insert(token.mid(start), QString());
            return;
        }
        const QString name = equals >= start ? token.mid(start, equals - start) : QString();
        m_switches.insert(name, Unquote(token.mid(equals + 1)));
    };

    bool inQuotes = false;
    int tokenStart = -1;
    int equals = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar(' ') : text[i];
        if (c == '"' && !(i > 0 && text[i - 1] == '\\')) inQuotes = !inQuotes;
        const bool separator = end || (c == ' ' && !inQuotes);
        if (separator) {
            if (tokenStart >= 0) classify(text.mid(tokenStart, i - tokenStart), equals);
            tokenStart = -1;
            equals = -1;
            continue;
        }
        if (tokenStart < 0) tokenStart = i;
        if (c == '=' && equals < 0) equals = i - tokenStart;
    }
}

const QString* CCommandLine::Find(const QString& name) const {
    auto it = m_switches.constFind(name);
    if (it != m_switches.constEnd()) return &it.value();
    if (name.size() <= 1 || (name[0] != '-' && name[0] != '/')) return nullptr;
    it = m_switches.constFind(name.mid(PrefixLength(name)));
    return it != m_switches.constEnd() ? &it.value() : nullptr;
}

bool CCommandLine::HasSwitch(const QString& name) const { return Find(name) != nullptr; }

bool CCommandLine::GetSwitchValue(const QString& name, QString& value) const {
    const QString* found = Find(name);
    if (!found) return false;
    value = *found;
    return true;
}

QString CCommandLine::GetFilePath() const {
    for (const QString& argument : m_positional) {
        QString path = Unquote(argument);
        // Program arguments are joined with their quotes escaped (JoinArguments); a file name
        // may hold a quote here.
        if (!QFileInfo::exists(path) && path.contains(QLatin1String("\\\""))) path.replace(QLatin1String("\\\""), QLatin1String("\""));
        if (path.isEmpty() || !QFileInfo::exists(path)) continue;
        // A folder opens at its first picture; one without pictures opens nothing.
        if (QFileInfo(path).isDir()) return folder::FirstPictureInFolder(QFileInfo(path).absoluteFilePath());
        const int slash = path.lastIndexOf('/');
        const int dot = path.lastIndexOf('.');
        if (dot > slash && path.mid(dot) == ".exe") continue;
        // Absolute, so the path still means the same file when handed to another instance.
        return QFileInfo(path).absoluteFilePath();
    }
    return {};
}

QString CCommandLine::JoinArguments(const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : arguments) {
        const bool needsQuotes = argument.isEmpty() || argument.contains(' ') || argument.contains('"');
        if (!needsQuotes) {
            parts << argument;
            continue;
        }
        QString escaped = argument;
        escaped.replace('"', "\\\"");
        const int eq = escaped.indexOf('=');
        if (IsSwitchToken(argument) && eq > 0)
            parts << escaped.left(eq + 1) + '"' + escaped.mid(eq + 1) + '"';
        else
            parts << '"' + escaped + '"';
    }
    return parts.join(' ');
}
