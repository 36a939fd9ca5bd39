/*
 * Makes one change to the user's default programs: read, edit in memory, write back. Open takes a
 * file lock and parses the user's list and the viewer's note, TakeOver and GiveBack edit both in
 * memory, and Commit writes whichever changed. One object goes through these calls in that order,
 * because the lock is held until the destructor and Commit refuses to write before a successful
 * read. The note links the two edits: TakeOver records the earlier default there and GiveBack
 * restores from it.
 */
#include "defaults_edit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/system/folders.h"
#include "platform/system/profile_file.h"
#include "xdg_homes.h"

namespace tessaly {

namespace {

constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";
constexpr const char* kNoteGroup = "Taken Over";
// Groups of the user's file that the viewer made, which go again once empty.
constexpr const char* kMadeGroups = "Groups Made";
// A noted default: "set:" and the value the type had, or "none" when it had no line of its own.
constexpr const char* kNoteNone = "none";
constexpr const char* kNoteSet = "set:";

// A viewer entry further down the list is a mere fall-back and does not count, so
// "a.desktop;glimmora.desktop;" gives false.
bool FirstIsViewer(const std::optional<QByteArray>& value) {
    if (!value) return false;
    const QList<QByteArray> entries = SplitList(*value);
    return !entries.isEmpty() && entries.first() == kViewerEntry;
}

}  // namespace

Places Places::ForCurrentUser() {
    Places p;
    p.mimeapps = XdgConfigHome() + "/mimeapps.list";
    p.takenOver = platform::DataFolder() + "association_taken_over.list";
    p.lockFile = platform::RuntimeFolder() + "tessaly-mimeapps.lock";
    return p;
}

bool ReadWholeFile(const QString& path, QByteArray& content) {
    content.clear();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    if (info.isSymLink() && !info.exists()) return true;  // a dangling link: the file it names is made
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return false;
    content = file.readAll();
    // readAll returns what it got even when reading breaks off; without this check a cut-off list
    // would be edited and written back as the whole.
    return file.error() == QFileDevice::NoError;
}

DefaultsEdit::DefaultsEdit(Places places) : m_places(std::move(places)) {}

DefaultsEdit::~DefaultsEdit() {
    if (m_lockFd >= 0) ::close(m_lockFd);  // closing drops the lock
}

bool DefaultsEdit::Open() {
    if (m_lockFd < 0) {
        QDir().mkpath(QFileInfo(m_places.lockFile).absolutePath());
        // The lock has a file of its own because Commit replaces the list by a rename, and a lock
        // on the list would stay with the old file. O_CLOEXEC keeps a started program from
        // inheriting the descriptor and holding the lock on.
        m_lockFd = ::open(QFile::encodeName(m_places.lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) return false;
        int r;
        do r = ::flock(m_lockFd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0) return false;
    }
    // Read only now that the lock is held, or a change another writer makes in between would be
    // overwritten.
    QByteArray user, note;
    if (!ReadWholeFile(m_places.mimeapps, user)) {
        qWarning("Tessaly: %s cannot be read; it is left as it is", qPrintable(m_places.mimeapps));
        return false;
    }
    if (!ReadWholeFile(m_places.takenOver, note)) return false;
    m_user = MimeappsList(user);
    m_note = MimeappsList(note);
    m_read = true;
    return true;
}

void DefaultsEdit::TakeOver(const QByteArray& type) {
    // Checked before the Set calls below create the groups; afterwards they would look like the
    // user's own.
    for (const char* group : {kDefaultGroup, kAddedGroup})
        if (!m_user.HasGroup(group)) m_note.Set(kMadeGroups, group, "1");
    const std::optional<QByteArray> before = m_user.Value(kDefaultGroup, type);
    // With "a.desktop;b.desktop;" before, the note gets "set:a.desktop;b.desktop;" and the default
    // becomes "glimmora.desktop;a.desktop;b.desktop;". A second take-over keeps the first note,
    // and a viewer already in front is not noted, or giving back would restore the viewer itself.
    if (!m_note.Value(kNoteGroup, type) && !FirstIsViewer(before))
        m_note.Set(kNoteGroup, type, before ? kNoteSet + *before : QByteArray(kNoteNone));
    // The viewer first, the earlier programs after it as fall-backs.
    QList<QByteArray> entries = before ? SplitList(*before) : QList<QByteArray>();
    entries.removeAll(kViewerEntry);
    entries.prepend(kViewerEntry);
    m_user.Set(kDefaultGroup, type, JoinList(entries));
    QList<QByteArray> added = SplitList(m_user.Value(kAddedGroup, type).value_or(QByteArray()));
    if (added.isEmpty() || added.first() != kViewerEntry) {
        added.removeAll(kViewerEntry);
        added.prepend(kViewerEntry);
        m_user.Set(kAddedGroup, type, JoinList(added));
    }
}

void DefaultsEdit::GiveBack(const QByteArray& type) {
    const std::optional<QByteArray> now = m_user.Value(kDefaultGroup, type);
    const std::optional<QByteArray> noted = m_note.Value(kNoteGroup, type);
    if (FirstIsViewer(now)) {
        if (noted && noted->startsWith(kNoteSet)) {
            // Restored byte for byte: "set:a.desktop" yields "a.desktop", without the final
            // semicolon JoinList would add.
            m_user.Set(kDefaultGroup, type, noted->mid(int(qstrlen(kNoteSet))));
        } else {
            // With "none" or no note there is no earlier value, so just the viewer's entry is
            // taken out; "glimmora.desktop;" leaves nothing and the line goes.
            QList<QByteArray> rest = SplitList(*now);
            rest.removeAll(kViewerEntry);
            if (rest.isEmpty())
                m_user.Remove(kDefaultGroup, type);
            else
                m_user.Set(kDefaultGroup, type, JoinList(rest));
        }
    }
    if (const std::optional<QByteArray> added = m_user.Value(kAddedGroup, type)) {
        QList<QByteArray> entries = SplitList(*added);
        if (entries.removeAll(kViewerEntry) > 0) {
            if (entries.isEmpty())
                m_user.Remove(kAddedGroup, type);
            else
                m_user.Set(kAddedGroup, type, JoinList(entries));
        }
    }
    // Dropped even if the default was kept, so that the next take-over notes the default of that
    // time afresh.
    m_note.Remove(kNoteGroup, type);
    for (const char* group : {kDefaultGroup, kAddedGroup})
        if (m_note.Value(kMadeGroups, group) && m_user.Keys(group).isEmpty()) {
            m_user.RemoveGroupIfEmpty(group);
            m_note.Remove(kMadeGroups, group);
        }
}

// The result is a copy, so UnInstall can loop over it while GiveBack edits both lists.
QList<QByteArray> DefaultsEdit::TypesOwned() const {
    QList<QByteArray> types = m_note.Keys(kNoteGroup);
    for (const QByteArray& type : m_user.Keys(kDefaultGroup))
        if (!types.contains(type) && FirstIsViewer(m_user.Value(kDefaultGroup, type))) types.append(type);
    return types;
}

bool DefaultsEdit::Commit() {
    if (!m_read) return false;
    bool ok = true;
    // The note first: should the defaults then fail, it only names more than was taken.
    if (m_note.Changed()) {
        QDir().mkpath(QFileInfo(m_places.takenOver).absolutePath());
        ok = platform::WriteFileAtomically(m_places.takenOver, m_note.Content());
    }
    if (ok && m_user.Changed()) {
        QDir().mkpath(QFileInfo(m_places.mimeapps).absolutePath());
        ok = platform::WriteFileAtomically(m_places.mimeapps, m_user.Content());
        if (!ok) qWarning("Tessaly: %s could not be written", qPrintable(m_places.mimeapps));
    }
    return ok;
}

}  // namespace tessaly
