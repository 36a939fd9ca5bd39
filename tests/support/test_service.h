#pragma once
// Starts one of the tests' own desktop services (glimmora_test_file_manager,
// glimmora_test_portal) on a private session bus and ends it with the test.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/child_process.h"
#include "support/wait_limits.h"

class TestService {
public:
    TestService(const QString& name, const QString& busAddress, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(GLIMMORA_TEST_BIN_DIR "/glimmora_test_") + name, arguments);
        m_serving = m_process.waitForReadyRead(kRequestWaitMs) && m_process.readAllStandardOutput().startsWith("ready");
    }
    ~TestService() { EndChildProcess(m_process); }
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // The service owns its name on the bus and answers.
    bool Serving() const { return m_serving; }

private:
    QProcess m_process;
    bool m_serving = false;
};
