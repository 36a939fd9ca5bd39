#pragma once
// A mimeapps.list (or any key file) edited line by line: the lines it does not change come out
// exactly as they went in. Not thread-safe; one object per edit.
#include <QByteArray>
#include <QList>
#include <optional>

namespace tessaly {

class MimeappsList {
public:
    // Takes the file's bytes. Lines a key-file reader would refuse (text that is neither a
    // comment, a [group] nor key=value, or a key before the first group) are kept as comments,
    // so that every reader can read the file again and nothing of it is lost.
    explicit MimeappsList(const QByteArray& content = {});

    // The value of the last `key` line of `group` (groups of one name count as one); none when absent.
    std::optional<QByteArray> Value(const QByteArray& group, const QByteArray& key) const;
    // Every key of `group`, in file order, each once.
    QList<QByteArray> Keys(const QByteArray& group) const;
    // Writes the value into every `key` line of the group; appends a line at the end of the
    // group's last block when there is none, and the group at the end of the file when missing.
    void Set(const QByteArray& group, const QByteArray& key, const QByteArray& value);
    // Removes every `key` line of the group.
    void Remove(const QByteArray& group, const QByteArray& key);

    bool HasGroup(const QByteArray& group) const;
    // Removes the group's header when no key is left in it, with the blank line before it.
    void RemoveGroupIfEmpty(const QByteArray& group);

    QByteArray Content() const;
    bool Changed() const { return m_changed; }

private:
    struct Line {
        QByteArray text;   // as written (without the line break)
        QByteArray group;  // the group the line belongs to (for a header: its own name)
        QByteArray key;    // empty unless a key=value line
        bool header = false;
    };
    static QByteArray ValueOf(const Line& line);

    QList<Line> m_lines;
    bool m_endsWithBreak = true;
    bool m_changed = false;
};

// A semicolon-separated list value ("a.desktop;b.desktop;") as its entries, empty ones left out.
QList<QByteArray> SplitList(const QByteArray& value);
// The entries joined the way desktop files write lists: each followed by ';'.
QByteArray JoinList(const QList<QByteArray>& entries);

}  // namespace tessaly
