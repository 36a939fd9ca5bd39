/*
 * Turns clicks in the small dialogs into a close code and, where the user asked for it, into
 * changed settings. Click handlers tell controls apart by the names the skin gives them, so a
 * renamed control loses its action. The wheel question differs from the two confirmations: it
 * collects its answer in members while it is open and stores it when it finishes. The about box
 * fills its texts when the window is initialised and builds a link's address only when it is
 * clicked.
 */
#include "popup_dialog/small_dialogs.h"

#include <QDesktopServices>

#include "app_config.h"
#include "lang/ui_text.h"
#include "platform/skin/skin_controls.h"
#include "popup_dialog/web_host.h"

namespace {

// False also when the skin has no such control or it is not an option, so a missing box counts as
// unticked.
bool IsChecked(const skin::CSkinWindow* w, const QString& name) {
    auto* box = dynamic_cast<skin::COptionUI*>(w->FindControl(name));
    return box && box->IsSelected();
}

}  // namespace

void DlgDeleteConfirm2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("ok")) {
        // The tick counts only together with ok; cancelling or closing ignores it, and the
        // question comes again.
        if (IsChecked(this, QStringLiteral("notip"))) CAppConfig::Instance().show_delete_confirm = false;
        Close(1);
    } else if (name == QLatin1String("cancel") || name == QLatin1String("cls")) {
        Close(2);
    }
}

void DlgSetDefaultViewer2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    const bool ok = name == QLatin1String("ok");
    // Clicks on other controls leave the window open. Past this line the tick is honoured for each
    // answer, unlike in the delete confirmation.
    if (!ok && name != QLatin1String("cancel") && name != QLatin1String("cls")) return;
    if (IsChecked(this, QStringLiteral("notip"))) CAppConfig::Instance().default_viewer_start_tip = false;
    Close(ok ? 1 : 2);
}

DlgMouseWheelFavorite2* g_pDlgMouseWheelFavorite = nullptr;

DlgMouseWheelFavorite2::DlgMouseWheelFavorite2() { g_pDlgMouseWheelFavorite = this; }

DlgMouseWheelFavorite2::~DlgMouseWheelFavorite2() {
    // The pointer holds the latest instance, so an older one that is destroyed later must not
    // clear it.
    if (g_pDlgMouseWheelFavorite == this) g_pDlgMouseWheelFavorite = nullptr;
}

void DlgMouseWheelFavorite2::InitWindow() {
    CDlgBase::InitWindow();
    if (auto* o = FindControlAs<skin::COptionUI>(QStringLiteral("turnpage"))) o->Selected(m_choice == 0, false);
    if (auto* o = FindControlAs<skin::COptionUI>(QStringLiteral("zoom"))) o->Selected(m_choice == 1, false);
    if (auto* o = FindControlAs<skin::COptionUI>(QStringLiteral("notip"))) o->Selected(m_noTip != 0, false);
}

void DlgMouseWheelFavorite2::Notify(skin::TNotifyUI& msg) {
    if (msg.sType == QLatin1String("selectchanged") && msg.pSender) {
        auto* o = dynamic_cast<skin::COptionUI*>(msg.pSender);
        const QString name = msg.pSender->GetName();
        // Ticking and unticking both count here, while the two choices below react only to being
        // selected: the option that loses the selection must not overwrite the new choice.
        if (o && name == QLatin1String("notip")) m_noTip = o->IsSelected() ? 1 : 0;
        else if (o && name == QLatin1String("turnpage") && o->IsSelected()) m_choice = 0;
        else if (o && name == QLatin1String("zoom") && o->IsSelected()) m_choice = 1;
    }
    CDlgBase::Notify(msg);
}

// Both ways out end here with code 1, so the result does not tell ok from the close box; GetChoice
// does give the stored answer. The setting that shows the question is only switched off here,
// never back on.
void DlgMouseWheelFavorite2::Finish() {
    CAppConfig& config = CAppConfig::Instance();
    if (m_noTip) config.show_wheel_favorite = false;
    config.mouse_wheel_action = m_choice;
    config.Save();
    Close(1);
}

void DlgMouseWheelFavorite2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("ok")) {
        Finish();
    } else if (name == QLatin1String("cls")) {
        // Closing counts as the answer "turn pages", even if zoom was selected; the state of the
        // "notip" box is still applied.
        m_choice = 0;
        Finish();
    }
}

QString DlgAbout2::VersionText() { return QStringLiteral(GLIMMORA_VERSION_TEXT); }

QString DlgAbout2::AgreementHost() {
    // No built-in host: the product has no web site of its own, so the pages are only where the
    // setting says they are.
    return HostSetting(QStringLiteral("agreement_host"));
}

QUrl DlgAbout2::AgreementUrl(const QString& path) {
    return WebUrlForHost(QStringLiteral("https"), QStringLiteral("agreement_host"), AgreementHost(), path);
}

// Returns a reference to the one stored function, so assigning to the result changes what later
// clicks call.
std::function<bool(const QUrl&)>& DlgAbout2::UrlOpener() {
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

void DlgAbout2::InitWindow() {
    CDlgBase::InitWindow();
    if (skin::CControlUI* v = FindControl(QStringLiteral("version_desc")))
        v->SetText(GetUiText(UiText::AboutVersion).replace(QStringLiteral("%s"), VersionText()));
    if (skin::CControlUI* c = FindControl(QStringLiteral("copyright_desc"))) {
        c->SetText(GetUiText(UiText::AboutCopyright));
        c->SetVisible(true);
    }
    // Without a host the links would lead nowhere: their row stays, empty, so nothing below moves.
    if (AgreementHost().isEmpty()) {
        skin::CControlUI* license = FindControl(QStringLiteral("license"));
        if (skin::CContainerUI* row = license ? license->GetParentContainer() : nullptr)
            for (int i = 0; i < row->GetCount(); ++i) row->GetItemAt(i)->SetVisible(false);
    }
}

void DlgAbout2::OnClick(skin::TNotifyUI& msg) {
    const QString name = msg.pSender->GetName();
    if (name == QLatin1String("license")) {
        const QUrl url = AgreementUrl(QStringLiteral("/glimmora/useragreement.html"));
        // An unset or malformed host gives an invalid URL, and the click then opens nothing.
        if (url.isValid()) UrlOpener()(url);
    } else if (name == QLatin1String("privacy")) {
        const QUrl url = AgreementUrl(QStringLiteral("/glimmora/privacy_agreement.html"));
        if (url.isValid()) UrlOpener()(url);
    } else if (name == QLatin1String("cls")) {
        Close(2);
    }
}
