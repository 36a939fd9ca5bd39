#pragma once
// The viewer's main window.
#include <QDialog>
#include <QString>

#include "app/ipc_receivers.h"
#include "mainwnd/handover_reception.h"
#include "platform/system/handover_channel.h"

class QLabel;

// Private messages and commands the main window handles.
namespace main_msg {
inline constexpr unsigned kStartupOpen = 0x81FE;   // open the path of the command line
inline constexpr unsigned kHandoverOpen = 0x81FF;  // open a path handed over by another viewer
inline constexpr unsigned kLockscreenSet = 0x8206;
inline constexpr int kCmdSettings = 21800;
inline constexpr int kTimerStartTray = 4097;
}  // namespace main_msg

class CTaviselDlg : public QDialog, public IHandoverTarget, public IHandoverWindow {
    Q_OBJECT
public:
    explicit CTaviselDlg(const QString& startupPath, QWidget* parent = nullptr);
    ~CTaviselDlg() override;

    // The caption: "Glimmora" while no picture is shown.
    QString Caption() const { return windowTitle(); }
    const QString& CurrentPath() const { return m_path; }

    qint64 OnCopyData(quintptr wParam, quint32 tag, const QByteArray& data) override;

    bool IsClosing() const override { return m_closing; }
    void BringForward() override;
    void PostOpenSettings() override;
    void RestoreWindow() override;
    void PostLockscreenSet() override;
    void OpenHandedOverFile(const QString& path) override;

    // Message 0x81FE and 0x81FF: show this file.
    void OpenFile(const QString& path);

signals:
    void commandReceived(int command);
    void lockscreenSetReceived();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateCaption();

    QString m_path;
    QLabel* m_label = nullptr;
    bool m_closing = false;
    int m_trayTimer = 0;
    platform::HandoverEndpoint m_endpoint;
};
