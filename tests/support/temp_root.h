#pragma once
// A throw-away folder that stands in for the user's data, runtime and cache folders.
// Setting GLIMMORA_ROOT moves all three, so no test touches the real home folder.
#include <QString>
#include <QTemporaryDir>

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    QString path() const { return m_dir.path(); }
    // The folder the viewer will use as its data folder (with trailing slash).
    QString dataFolder() const;
    // Writes a file below the root, creating parents; returns its full path.
    QString writeFile(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
    bool m_hadOldRoot = false;
};
