#pragma once
// The small modal dialogs: delete confirmation, default-viewer prompt, mouse-wheel question,
// about box.
#include <QUrl>

#include <functional>

#include "popup_dialog/use_zip_resource_dui_wnd.h"

// Asks before a picture goes to the trash. 1: delete; 2: keep.
class DlgDeleteConfirm2 : public CDlgBase {
public:
    QString GetWindowClassName() const override { return QStringLiteral("DlgDeleteConfirm2"); }
    QString GetSkinFile() const override { return QStringLiteral("deltip.xml"); }
    void OnClick(skin::TNotifyUI& msg) override;
};

// Offers to make the viewer the default program. 1: yes; 2: not now.
class DlgSetDefaultViewer2 : public CDlgBase {
public:
    QString GetWindowClassName() const override { return QStringLiteral("DlgSetDefaultViewer2"); }
    QString GetSkinFile() const override { return QStringLiteral("default.xml"); }
    void OnClick(skin::TNotifyUI& msg) override;
};

// Asks what the mouse wheel should do (0 turn pages, 1 zoom) while that is undecided.
class DlgMouseWheelFavorite2 : public CDlgBase {
public:
    DlgMouseWheelFavorite2();
    ~DlgMouseWheelFavorite2() override;
    QString GetWindowClassName() const override { return QStringLiteral("DlgMouseWheelFavorite2"); }
    QString GetSkinFile() const override { return QStringLiteral("mousewheel.xml"); }
    void InitWindow() override;
    void Notify(skin::TNotifyUI& msg) override;
    void OnClick(skin::TNotifyUI& msg) override;
    int GetChoice() const { return m_choice; }
    bool GetNoMoreQuestions() const { return m_noTip != 0; }

private:
    void Finish();
    int m_choice = 0;
    int m_noTip = 1;
};

// The one wheel question that exists, or null: the image view opens no second one and the
// main window closes it when it closes.
extern DlgMouseWheelFavorite2* g_pDlgMouseWheelFavorite;

class DlgAbout2 : public CDlgBase {
public:
    QString GetWindowClassName() const override { return QStringLiteral("DlgAbout2"); }
    QString GetSkinFile() const override { return QStringLiteral("about.xml"); }
    void InitWindow() override;
    void OnClick(skin::TNotifyUI& msg) override;

    // The program's version as the build names it, e.g. "0.1.0 (abc1234)"; --version prints the same.
    static QString VersionText();
    // The web host of the agreement pages: setting "agreement_host" of section "app"; empty when
    // unset, and then the about box shows no links.
    static QString AgreementHost();
    static QUrl AgreementUrl(const QString& path);
    // Opens links; tests replace it.
    static std::function<bool(const QUrl&)>& UrlOpener();
};
