/*
 * Points GLIMMORA_ROOT at a fresh temporary folder for the object's lifetime and puts the previous
 * environment back afterwards, so nested instances must end in reverse order of creation.
 */
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

TempRoot::TempRoot() : m_dir(QDir::tempPath() + "/glimmora-test-XXXXXX") {
    m_hadOldRoot = qEnvironmentVariableIsSet("GLIMMORA_ROOT");
    m_oldRoot = qgetenv("GLIMMORA_ROOT");
    qputenv("GLIMMORA_ROOT", m_dir.path().toUtf8());
}

TempRoot::~TempRoot() {
    // A variable that was unset before is removed again, because an empty value would still count
    // as set.
    if (m_hadOldRoot)
        qputenv("GLIMMORA_ROOT", m_oldRoot);
    else
        qunsetenv("GLIMMORA_ROOT");
}

QString TempRoot::dataFolder() const { return m_dir.path() + "/data/Glimmora/"; }

QString TempRoot::writeFile(const QString& relative, const QByteArray& content) const {
    const QString full = m_dir.path() + "/" + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
    return full;
}
