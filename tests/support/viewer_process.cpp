/*
 * Runs the viewer as a child process and finds its main window by matching the child's process id
 * against the windows found. The constructor starts the program and stores that id, which Peer()
 * uses to pick the endpoint that WaitForWindow() and Caption() then ask for the caption.
 * RunToEnd() stands apart and runs any program once to its end.
 */
#include "support/viewer_process.h"

#include <QElapsedTimer>
#include <QThread>

QString StagedProgram(const QString& name) { return QStringLiteral(GLIMMORA_STAGE_DIR) + "/" + name; }

QProcessEnvironment ViewerEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

ViewerProcess::ViewerProcess(QStringList arguments, QProcessEnvironment env, const QString& program) {
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program.isEmpty() ? StagedProgram("glimmora") : program, arguments);
    m_process.waitForStarted(kProgramWaitMs);
    // Kept as a copy because QProcess::processId() falls back to 0 once the process has ended.
    m_pid = m_process.processId();
}

ViewerProcess::~ViewerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kRequestWaitMs);
    }
}

bool ViewerProcess::Peer(platform::HandoverPeer& peer) const {
    for (const platform::HandoverPeer& p : platform::FindMainWindows("GlimmoraMainFrameClass-b1f78b3cc4bd764c"))
        if (p.pid == m_pid) {
            peer = p;
            return true;
        }
    return false;
}

bool ViewerProcess::WaitForWindow(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (m_process.state() == QProcess::NotRunning) return false;
        platform::HandoverPeer peer;
        QString caption;
        // An endpoint alone is not enough: the window counts as up only once it has answered a
        // caption request.
        if (Peer(peer) && platform::QueryCaption(peer, caption, kRequestWaitMs)) return true;
        // Serves as the pause between polls and also lets QProcess notice an exit, since no event
        // loop runs here to update state().
        m_process.waitForFinished(20);
    }
    return false;
}

bool ViewerProcess::WaitForExit(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }

QString ViewerProcess::Caption() const {
    platform::HandoverPeer peer;
    QString caption;
    if (Peer(peer)) platform::QueryCaption(peer, caption, kRequestWaitMs);
    return caption;
}

QByteArray ViewerProcess::Output() { return m_process.readAll(); }

int RunToEnd(const QString& program, const QStringList& arguments, int timeoutMs, QProcessEnvironment env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        // Both negative results lie outside the 0 to 255 of real exit codes: -1000 for a time-out
        // or a program that could not start, -2000 for a crash.
        return -1000;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2000;
}
