#pragma once
// Profile (INI) files with the semantics the settings and language code rely on:
// section and key names compare without regard to case, values are trimmed (and a value wholly
// enclosed in matching quotes loses them), a missing key yields the caller's default text, and
// results are cut to the caller's buffer size exactly as a fixed character buffer would cut them.
//
// Files are UTF-8 on disk (a UTF-16 file with a byte-order mark is read too). Every write
// replaces the file atomically (temporary file, then rename) and keeps every other line as it was.
#include <QList>
#include <QString>

namespace platform {

// Reads section/key from `file` into a buffer of `bufferSize` characters (terminator included),
// so at most bufferSize - 1 characters come back. A missing file, section or key gives
// `defaultText`, cut the same way. Returns the text; its length is what the caller compares.
QString GetProfileString(const QString& section, const QString& key, const QString& defaultText,
                         int bufferSize, const QString& file);

// Writes `value` as section/key of `file`, creating the file, section or key when missing.
// Returns false when the file could not be replaced; the old file is then left as it was.
bool WriteProfileString(const QString& section, const QString& key, const QString& value, const QString& file);

// Removes one key (true also when it was not there).
bool DeleteProfileKey(const QString& section, const QString& key, const QString& file);

// Several writes to one file that land together: Commit replaces the file once, so a process
// killed halfway leaves the old file or the new one, never a file with half the new values.
class ProfileEdit {
public:
    explicit ProfileEdit(QString file) : m_file(std::move(file)) {}
    void Set(const QString& section, const QString& key, const QString& value);
    bool Commit();

private:
    struct Write {
        QString section, key, value;
    };
    QString m_file;
    QList<Write> m_writes;
};

// Replaces `path` with `content` atomically: written to a temporary file in the same folder,
// flushed to disk, then renamed over the old file. Readers see the old or the new file, whole.
// When `path` is a symbolic link (or a chain of them), the file it leads to is the one replaced,
// in its own folder, and the link stays; a dangling link's target is created. Links that go
// round fail and change nothing.
bool WriteFileAtomically(const QString& path, const QByteArray& content);

}  // namespace platform
