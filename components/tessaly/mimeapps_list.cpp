/*
 * Parses a key file into a list of lines, edits that list and joins it again. The constructor
 * gives each line the group it stands in, plus a key when it is a key=value line; lookups and
 * edits go by these two, while Content puts out the stored text, so untouched lines keep their
 * spacing. m_changed is set by an edit that alters something and by the repair of an unreadable
 * line, and tells the caller whether a write is needed.
 */
#include "mimeapps_list.h"

namespace tessaly {

namespace {

bool IsHeader(const QByteArray& trimmed) {
    return trimmed.size() >= 2 && trimmed.startsWith('[') && trimmed.endsWith(']') &&
           !trimmed.mid(1, trimmed.size() - 2).contains('[') && !trimmed.mid(1, trimmed.size() - 2).contains(']');
}

}  // namespace

MimeappsList::MimeappsList(const QByteArray& content) {
    if (content.isEmpty()) return;
    QList<QByteArray> texts = content.split('\n');
    m_endsWithBreak = content.endsWith('\n');
    // split leaves an empty piece after a final break: "a\nb\n" gives "a", "b" and "", and that
    // last piece is no line.
    if (m_endsWithBreak) texts.removeLast();
    QByteArray group;
    for (const QByteArray& text : texts) {
        const QByteArray trimmed = text.trimmed();
        Line line{text, group, {}, false};
        if (trimmed.isEmpty() || trimmed.startsWith('#')) {
            // blank or comment: kept as it is
        } else if (IsHeader(trimmed)) {
            group = trimmed.mid(1, trimmed.size() - 2);
            line.group = group;
            line.header = true;
        } else if (const qsizetype eq = text.indexOf('='); eq > 0 && !group.isEmpty() && !text.left(eq).trimmed().isEmpty()) {
            // Just the key is trimmed: " image/png = a" is found as "image/png" while its text
            // stays as written.
            line.key = text.left(eq).trimmed();
        } else {
            // Counts as a change, so the caller writes the repaired text. On the next read the
            // line is a comment and gets no second mark.
            line.text = "# " + text;
            m_changed = true;
        }
        m_lines.append(line);
    }
}

QByteArray MimeappsList::ValueOf(const Line& line) {
    return line.text.mid(line.text.indexOf('=') + 1).trimmed();
}

std::optional<QByteArray> MimeappsList::Value(const QByteArray& group, const QByteArray& key) const {
    std::optional<QByteArray> value;
    for (const Line& line : m_lines)
        if (!line.header && line.group == group && line.key == key) value = ValueOf(line);
    return value;
}

QList<QByteArray> MimeappsList::Keys(const QByteArray& group) const {
    QList<QByteArray> keys;
    for (const Line& line : m_lines)
        if (!line.header && line.group == group && !line.key.isEmpty() && !keys.contains(line.key))
            keys.append(line.key);
    return keys;
}

void MimeappsList::Set(const QByteArray& group, const QByteArray& key, const QByteArray& value) {
    const QByteArray text = key + '=' + value;
    bool found = false;
    // Index of the group's last header or key line. For the lines "[A]", "x=1", "", "[B]" it ends
    // as 1, so a new key of A goes in at 2, before the blank line.
    qsizetype lastOfGroup = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.group != group) continue;
        // Blank lines and comments that close a block belong to what follows, not to the group.
        if (line.header || !line.key.isEmpty()) lastOfGroup = i;
        if (!line.header && line.key == key) {
            // Writing the same text again is no change, so a repeated take-over leaves the file
            // alone.
            if (line.text != text) m_changed = true;
            line.text = text;
            found = true;
        }
    }
    if (found) return;
    m_changed = true;
    if (lastOfGroup < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty()) m_lines.append(Line{{}, m_lines.last().group, {}, false});
        m_lines.append(Line{'[' + group + ']', group, {}, true});
        lastOfGroup = m_lines.size() - 1;
    }
    m_lines.insert(lastOfGroup + 1, Line{text, group, key, false});
}

void MimeappsList::Remove(const QByteArray& group, const QByteArray& key) {
    const qsizetype before = m_lines.size();
    m_lines.removeIf([&](const Line& line) { return !line.header && line.group == group && line.key == key; });
    if (m_lines.size() != before) m_changed = true;
}

bool MimeappsList::HasGroup(const QByteArray& group) const {
    for (const Line& line : m_lines)
        if (line.header && line.group == group) return true;
    return false;
}

void MimeappsList::RemoveGroupIfEmpty(const QByteArray& group) {
    if (!Keys(group).isEmpty()) return;
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        if (!m_lines[i].header || m_lines[i].group != group) continue;
        m_lines.removeAt(i);
        if (i > 0 && m_lines[i - 1].text.trimmed().isEmpty()) m_lines.removeAt(i - 1);
        m_changed = true;
    }
}

QByteArray MimeappsList::Content() const {
    QByteArray out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].text;
        // The final break follows the input as long as nothing changed; a changed file gets one
        // even if it had none.
        if (i + 1 < m_lines.size() || m_endsWithBreak || m_changed) out += '\n';
    }
    return out;
}

QList<QByteArray> SplitList(const QByteArray& value) {
    QList<QByteArray> entries;
    for (const QByteArray& part : value.split(';'))
        if (!part.trimmed().isEmpty()) entries.append(part.trimmed());
    return entries;
}

// A list without a final semicolon gains one on the way through SplitList and JoinList:
// "a.desktop" becomes "a.desktop;". An empty list gives an empty value.
QByteArray JoinList(const QList<QByteArray>& entries) {
    QByteArray out;
    for (const QByteArray& e : entries) out += e + ';';
    return out;
}

}  // namespace tessaly
