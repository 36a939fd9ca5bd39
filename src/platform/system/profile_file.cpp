#include "platform/system/profile_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QVector>
#include <functional>
#include <mutex>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// One line of the file, split once. `raw` keeps the line exactly as read so that
// writing a key never disturbs the other lines.
struct Line {
    QString raw;
    enum Kind { Other, Section, Entry } kind = Other;
    QString name;   // section name or key, trimmed
    QString value;  // entries only: trimmed, outer quotes removed
};

struct Parsed {
    QVector<Line> lines;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
};

QString UnquoteValue(QString value) {
    value = value.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first) value = value.mid(1, value.size() - 2);
    }
    return value;
}

Line ParseLine(const QString& raw) {
    Line line;
    line.raw = raw;
    const QString t = raw.trimmed();
    if (t.startsWith('[')) {
        const int close = t.indexOf(']');
        line.kind = Line::Section;
        line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return line;
    }
    const int eq = raw.indexOf('=');
    if (eq > 0 && !t.startsWith(';')) {
        line.kind = Line::Entry;
        line.name = raw.left(eq).trimmed();
        line.value = UnquoteValue(raw.mid(eq + 1));
    }
    return line;
}

QString DecodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    // Invalid UTF-8 (a damaged or binary file) decodes to replacement characters, never fails.
    return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

QVector<Line> ParseText(const QString& text) {
    QVector<Line> lines;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        QString raw = text.mid(start, end - start);
        if (raw.endsWith('\r')) raw.chop(1);
        if (!(end == text.size() && raw.isEmpty() && start == text.size())) lines.push_back(ParseLine(raw));
        start = end + 1;
    }
    return lines;
}

bool StatFile(const QString& path, struct stat& st) {
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Parsed files are kept while the file on disk is unchanged (same size, time and inode),
// so reading thirty settings does not read and parse the file thirty times.
std::mutex g_cacheLock;
QHash<QString, Parsed> g_cache;

bool LoadParsed(const QString& path, Parsed& out) {
    struct stat st {};
    if (!StatFile(path, st)) return false;
    const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        std::lock_guard lock(g_cacheLock);
        auto it = g_cache.constFind(path);
        if (it != g_cache.constEnd() && it->size == st.st_size && it->mtimeNs == mtimeNs && it->inode == st.st_ino) {
            out = *it;
            return true;
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    Parsed parsed;
    parsed.lines = ParseText(DecodeText(f.readAll()));
    parsed.size = st.st_size;
    parsed.mtimeNs = mtimeNs;
    parsed.inode = st.st_ino;
    std::lock_guard lock(g_cacheLock);
    g_cache.insert(path, parsed);
    out = parsed;
    return true;
}

void Forget(const QString& path) {
    std::lock_guard lock(g_cacheLock);
    g_cache.remove(path);
}

QString CutToBuffer(const QString& text, int bufferSize) {
    if (bufferSize <= 0) return {};
    return text.size() > bufferSize - 1 ? text.left(bufferSize - 1) : text;
}

// Index of the section header line, or -1.
int FindSection(const QVector<Line>& lines, const QString& section) {
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Section && lines[i].name.compare(section, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Index of the entry within the section that starts at `sectionLine`, or -1.
int FindKey(const QVector<Line>& lines, int sectionLine, const QString& key) {
    for (int i = sectionLine + 1; i < lines.size() && lines[i].kind != Line::Section; ++i)
        if (lines[i].kind == Line::Entry && lines[i].name.compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QByteArray Serialise(const QVector<Line>& lines) {
    QString text;
    for (const Line& line : lines) {
        text += line.raw;
        text += '\n';
    }
    return text.toUtf8();
}

// Sets one key in the parsed lines; false when it already had that value.
bool SetInLines(QVector<Line>& lines, const QString& section, const QString& key, const QString& value) {
    // A line break inside a value would let it write other keys: keep the value on its line.
    QString flat = value;
    flat.replace('\r', ' ').replace('\n', ' ');
    const QString raw = key + "=" + flat;
    int s = FindSection(lines, section);
    if (s < 0) {
        lines.push_back(ParseLine("[" + section + "]"));
        lines.push_back(ParseLine(raw));
        return true;
    }
    const int k = FindKey(lines, s, key);
    if (k >= 0) {
        if (lines[k].raw == raw) return false;
        lines[k] = ParseLine(raw);
        return true;
    }
    // Append after the section's last entry, before any blank lines that separate it from the next.
    int insertAt = s + 1;
    for (int i = s + 1; i < lines.size() && lines[i].kind != Line::Section; ++i)
        if (!lines[i].raw.trimmed().isEmpty()) insertAt = i + 1;
    lines.insert(insertAt, ParseLine(raw));
    return true;
}

bool ModifyFile(const QString& file, const std::function<bool(QVector<Line>&)>& change) {
    Parsed parsed;
    if (!LoadParsed(file, parsed)) parsed.lines.clear();
    if (!change(parsed.lines)) return true;
    const bool ok = WriteFileAtomically(file, Serialise(parsed.lines));
    Forget(file);
    return ok;
}

// The file a write lands in. A symbolic link in place of the file (a settings file kept in a
// dotfiles repository) is followed, through chains and relative links, so that renaming the
// new file into place updates the link's target and the link stays. A dangling link names the
// file to create, as an editor writing through it would. Empty when the links go round.
QByteArray FinalTarget(QByteArray path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) return {};
        link.truncate(int(n));
        if (!link.startsWith('/')) {
            // Relative to the folder holding the link, not to ours.
            const qsizetype slash = path.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = link;
    }
    return {};
}

}  // namespace

QString GetProfileString(const QString& section, const QString& key, const QString& defaultText, int bufferSize,
                         const QString& file) {
    Parsed parsed;
    if (LoadParsed(file, parsed)) {
        const int s = FindSection(parsed.lines, section);
        if (s >= 0) {
            const int k = FindKey(parsed.lines, s, key);
            if (k >= 0) return CutToBuffer(parsed.lines[k].value, bufferSize);
        }
    }
    return CutToBuffer(defaultText, bufferSize);
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value, const QString& file) {
    return ModifyFile(file, [&](QVector<Line>& lines) { return SetInLines(lines, section, key, value); });
}

void ProfileEdit::Set(const QString& section, const QString& key, const QString& value) {
    m_writes.push_back({section, key, value});
}

bool ProfileEdit::Commit() {
    const QList<Write> writes = std::move(m_writes);
    m_writes.clear();
    return ModifyFile(m_file, [&](QVector<Line>& lines) {
        bool changed = false;
        for (const Write& w : writes) changed = SetInLines(lines, w.section, w.key, w.value) || changed;
        return changed;
    });
}

bool DeleteProfileKey(const QString& section, const QString& key, const QString& file) {
    if (!QFileInfo::exists(file)) return true;
    return ModifyFile(file, [&](QVector<Line>& lines) {
        const int s = FindSection(lines, section);
        const int k = s < 0 ? -1 : FindKey(lines, s, key);
        if (k < 0) return false;
        lines.remove(k);
        return true;
    });
}

bool WriteFileAtomically(const QString& path, const QByteArray& content) {
    const QByteArray target = FinalTarget(QFile::encodeName(path));
    if (target.isEmpty()) return false;
    const QFileInfo info(QFile::decodeName(target));
    const QByteArray tmpl = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    QByteArray name = tmpl;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    struct stat old {};
    ::fchmod(fd, StatFile(info.filePath(), old) ? (old.st_mode & 07777) : 0644);
    bool ok = true;
    const char* p = content.constData();
    qint64 left = content.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        p += n;
        left -= n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(name.constData(), target.constData()) == 0;
    if (!ok) ::unlink(name.constData());
    return ok;
}

}  // namespace platform
