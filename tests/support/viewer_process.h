#pragma once
// Starts the staged viewer as a real process for end-to-end tests, with its data and runtime
// folders below the test's TempRoot, and stops it again.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/system/handover_channel.h"
#include "support/wait_limits.h"

QString StagedProgram(const QString& name);
// The environment tests run programs in: GLIMMORA_ROOT set, offscreen unless a display is given.
QProcessEnvironment ViewerEnvironment();

class ViewerProcess {
public:
    // `program`: the staged viewer unless a copy elsewhere is to run.
    explicit ViewerProcess(QStringList arguments = {}, QProcessEnvironment env = ViewerEnvironment(),
                           const QString& program = QString());
    ~ViewerProcess();

    // Waits until the viewer's main window answers; false when it ended or did not come up.
    bool WaitForWindow(int timeoutMs = kProgramWaitMs);
    // Waits for the process to end by itself; false on time-out.
    bool WaitForExit(int timeoutMs);
    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    int ExitCode() const { return m_process.exitCode(); }
    qint64 Pid() const { return m_process.processId(); }
    // The caption of this viewer's main window; empty when it cannot be asked.
    QString Caption() const;
    // The main window endpoint of this process.
    bool Peer(platform::HandoverPeer& peer) const;
    QByteArray Output();

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

// Runs a program to its end and returns its exit code (-1000 on time-out).
int RunToEnd(const QString& program, const QStringList& arguments, int timeoutMs = kProgramWaitMs,
             QProcessEnvironment env = ViewerEnvironment());
