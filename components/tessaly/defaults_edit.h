#pragma once
// One change of the user's MIME defaults, made under the lock every writer takes: the user's
// mimeapps.list and the note of the defaults the viewer took over are read, edited in memory and
// written back in one rename each. Any thread; one object per change.
#include <QByteArray>
#include <QList>
#include <QString>

#include "mimeapps_list.h"

namespace tessaly {

// Where the files of one change live (the current user's, from the XDG variables and the
// viewer's data and runtime folders); tests make their own.
struct Places {
    QString mimeapps;      // $XDG_CONFIG_HOME/mimeapps.list
    QString takenOver;     // the note of earlier defaults, in the viewer's data folder
    QString lockFile;      // in the viewer's runtime folder
    static Places ForCurrentUser();
};

inline constexpr const char* kViewerEntry = "glimmora.desktop";

class DefaultsEdit {
public:
    explicit DefaultsEdit(Places places);
    ~DefaultsEdit();  // releases the lock
    DefaultsEdit(const DefaultsEdit&) = delete;
    DefaultsEdit& operator=(const DefaultsEdit&) = delete;

    // Takes the lock (waiting for other writers) and reads both files. False when the lock
    // cannot be had or a file exists but cannot be read (nothing will then be written).
    bool Open();
    // The viewer opens `type` from now on; what opened it before is noted the first time.
    void TakeOver(const QByteArray& type);
    // The type goes back to what opened it before the viewer took it over, unless the user has
    // chosen another program since; the viewer's entry leaves the type's added programs.
    void GiveBack(const QByteArray& type);
    // Every type the viewer is the default for or has noted.
    QList<QByteArray> TypesOwned() const;
    // Writes what changed. False when a write failed (that file is then as it was).
    bool Commit();

private:
    Places m_places;
    int m_lockFd = -1;
    bool m_read = false;  // both files were read: only then may anything be written
    MimeappsList m_user;
    MimeappsList m_note;
};

// Reads a whole file: true with empty content for a missing one, false when it exists but
// cannot be read (no permission, a folder, a link that goes round).
bool ReadWholeFile(const QString& path, QByteArray& content);

}  // namespace tessaly
