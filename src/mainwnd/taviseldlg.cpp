#include "mainwnd/taviseldlg.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_ids.h"
#include "app/instance_control.h"
#include "app_config.h"
#include "log/my_log.h"

CTaviselDlg::CTaviselDlg(const QString& startupPath, QWidget* parent) : QDialog(parent) {
    setObjectName(app_ids::kMainWindowClass);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setMinimumSize(480, 320);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    const QColor canvas = CAppConfig::Instance().canvas_back_color;
    setStyleSheet(QStringLiteral("QDialog { background: rgb(%1,%2,%3); } QLabel { color: #d0d0d0; font-size: 15px; }")
                      .arg(canvas.red()).arg(canvas.green()).arg(canvas.blue()));
    UpdateCaption();

    m_endpoint.SetDataHandler([this](quint32 tag, const QByteArray& data) { return OnCopyData(0, tag, data); });
    m_endpoint.SetCaptionProvider([this] { return Caption(); });
    m_endpoint.ListenAsMainWindow(app_ids::kMainWindowClass);
    SetHandoverTarget(this);

    CAppConfig::Instance().RestorePosition(this);
    // The start-up path is opened once the window runs, as the message 0x81FE would.
    if (!startupPath.isEmpty()) QTimer::singleShot(0, this, [this, startupPath] { OpenFile(startupPath); });
    m_trayTimer = startTimer(1000);
}

CTaviselDlg::~CTaviselDlg() {
    if (GetHandoverTarget() == this) SetHandoverTarget(nullptr);
    CAppConfig& config = CAppConfig::Instance();
    config.StorePosition(this);
    config.Save();
}

qint64 CTaviselDlg::OnCopyData(quintptr, quint32 tag, const QByteArray& data) {
    return ReceiveHandover(*this, tag, data);
}

void CTaviselDlg::BringForward() {
    // Raising is what "topmost, then not topmost" achieves; changing the window flags instead
    // would hide the window and end its modal run.
    raise();
    activateWindow();
}

void CTaviselDlg::PostOpenSettings() {
    QTimer::singleShot(0, this, [this] {
        MYLOG_INFO("command " + QString::number(main_msg::kCmdSettings));
        emit commandReceived(main_msg::kCmdSettings);
    });
}

void CTaviselDlg::RestoreWindow() {
    if (isMinimized()) {
        showNormal();
        return;
    }
    BringForward();
}

void CTaviselDlg::PostLockscreenSet() {
    QTimer::singleShot(0, this, [this] { emit lockscreenSetReceived(); });
}

void CTaviselDlg::OpenHandedOverFile(const QString& path) {
    RestoreWindow();
    OpenFile(path);
}

void CTaviselDlg::OpenFile(const QString& path) {
    m_path = QFileInfo(path).absoluteFilePath();
    UpdateCaption();
}

void CTaviselDlg::UpdateCaption() {
    if (m_path.isEmpty()) {
        setWindowTitle(app_ids::kIdleCaption);
        m_label->setText(QString());
        return;
    }
    setWindowTitle(QFileInfo(m_path).fileName() + " - " + app_ids::kIdleCaption);
    m_label->setText(m_path);
}

void CTaviselDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_trayTimer) {
        killTimer(m_trayTimer);
        m_trayTimer = 0;
        StartTrayProgram(QString());
        return;
    }
    QDialog::timerEvent(event);
}

void CTaviselDlg::closeEvent(QCloseEvent* event) {
    m_closing = true;
    if (CAppConfig::Instance().completely_exit) CompleteExit();
    QDialog::closeEvent(event);
}
