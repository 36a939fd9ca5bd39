#pragma once
// The parsed command line: switches ("-name", "--name", "/name", with "=value") and
// positional arguments. Also parses the texts that other instances hand over.
#include <QMap>
#include <QString>
#include <QStringList>

class CCommandLine {
public:
    // The process's own command line (made on first use, destroyed in the exit sequence).
    static CCommandLine& Instance();
    static void Destroy();

    void Parse(const QString& text);
    bool HasSwitch(const QString& name) const;
    bool GetSwitchValue(const QString& name, QString& value) const;
    // The first positional argument that names an existing file (quotes removed, ".exe" files
    // skipped), as an absolute path; empty when there is none.
    QString GetFilePath() const;

    // Decides, before any window exists, whether this process goes on to show one (true), or
    // registers, unregisters or hands its request to a running viewer and ends (false).
    bool DecideStart() const;

    const QString& RawText() const { return m_raw; }
    const QMap<QString, QString>& Switches() const { return m_switches; }
    const QStringList& Positional() const { return m_positional; }

    // Joins program arguments into one command-line text that Parse reads back into the same
    // switches and positional arguments: arguments with blanks or quotes are quoted (for a
    // switch with a value, only the value).
    static QString JoinArguments(const QStringList& arguments);

private:
    const QString* Find(const QString& name) const;

    QString m_raw;
    QMap<QString, QString> m_switches;
    QStringList m_positional;
};
