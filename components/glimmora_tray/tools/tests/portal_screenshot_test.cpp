// The Wayland way of a region screenshot: the desktop portal's interactive screenshot on a
// private session bus, served by the tests' own portal. A taken picture comes back as it is;
// a cancel and a failure come back apart; without a portal the call fails at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

#include "screen_grab.h"
#include "support/child_process.h"
#include "support/event_pump.h"
#include "support/private_session_bus.h"
#include "support/wait_limits.h"

namespace {

// The bus and folder are shared by the whole suite, while the portal is a child process started
// per case. Ask makes the call under test in this process, so both sides meet only on the private
// bus.
class PortalScreenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        s_bus = new PrivateSessionBus(s_folder->path() + "/bus");
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().toUtf8());
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function.
        static int argc = 1;
        static char name[] = "portal_screenshot_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete s_bus;
        delete s_folder;
    }
    void SetUp() override {
        if (s_bus->Address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    }
    // Covers a test that stops at a failed ASSERT with its portal still running.
    void TearDown() override { EndChildProcess(m_portal); }

    QString Picture() const { return s_folder->path() + "/taken.png"; }
    QString Record() const { return s_folder->path() + "/record.txt"; }

    bool StartPortal(int response) {
        m_portal.start(GLIMMORA_SCREENSHOT_PORTAL, {QString::number(response), Picture(), Record()});
        // The portal prints ready only after it has registered its object and bus name, so a call
        // made after this line finds it.
        return m_portal.waitForStarted(kProgramWaitMs) && m_portal.waitForReadyRead(kProgramWaitMs) &&
               m_portal.readLine().startsWith("ready");
    }

    struct Answer {
        QImage picture;
        bool failed = false;
    };
    // Stays empty when no answer comes in time, which keeps a timeout apart from an answer that
    // reports failure.
    std::optional<Answer> Ask() {
        std::optional<Answer> answer;
        // The namespace is needed: inside this class the bare name means the fixture itself.
        tray_tools::PortalScreenshot([&](const QImage& picture, bool failed) { answer = Answer{picture, failed}; });
        PumpUntil([&] { return answer.has_value(); }, kReactionWaitMs);
        return answer;
    }

    static QTemporaryDir* s_folder;
    static PrivateSessionBus* s_bus;
    QProcess m_portal;
};
QTemporaryDir* PortalScreenshot::s_folder = nullptr;
PrivateSessionBus* PortalScreenshot::s_bus = nullptr;

// StartPortal is not called here, so the test has put no portal on the bus.
TEST_F(PortalScreenshot, WithoutAPortalTheCallFails) {
    const std::optional<Answer> answer = Ask();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->picture.isNull());
    EXPECT_TRUE(answer->failed);
}

TEST_F(PortalScreenshot, TheAnswersOfThePortal) {
    QImage taken(33, 21, QImage::Format_RGB32);
    taken.fill(qRgb(40, 160, 90));
    ASSERT_TRUE(taken.save(Picture()));
    struct Case {
        const char* what;
        int response;
        bool picture;
        bool failed;
    };
    // A cancel and a failure both bring a null picture; only the failed flag tells them apart.
    const Case cases[] = {
        {"taken", 0, true, false},
        {"cancelled by the user", 1, false, false},
        {"failed", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the old record gone, the open below succeeds only if this case's portal wrote a new
        // one.
        QFile::remove(Record());
        ASSERT_TRUE(StartPortal(c.response));
        const std::optional<Answer> answer = Ask();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->failed, c.failed);
        // A PNG may load in another pixel format, so it is converted before the comparison.
        if (c.picture)
            EXPECT_EQ(answer->picture.convertToFormat(QImage::Format_RGB32), taken);
        else
            EXPECT_TRUE(answer->picture.isNull());
        QFile record(Record());
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_EQ(record.readAll(), "interactive=true\n") << "the user picks the part in the portal's tool";
        // The next case starts the same QProcess again, which works only once this run has ended.
        EndChildProcess(m_portal);
    }
}

}  // namespace
