#pragma once
// What the feedback dialog's tests share: the staged skins, the service host setting, a dialog
// shown on screen (offscreen) and filled in as a user fills it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

#include "platform/skin/skin_controls.h"
#include "platform/system/folders.h"
#include "platform/system/profile_file.h"
#include "popup_dialog/dlg_feedback.h"
#include "popup_dialog/popup_fixture.h"
#include "support/wait_limits.h"

inline void SetFeedbackHost(const QString& host) {
    platform::MakeFolder(platform::DataFolder());
    platform::WriteProfileString(QStringLiteral("app"), QStringLiteral("feedback_host"), host, CAppConfig::ConfigPath());
}

// A dialog on screen and active, not modal: the test drives it from the outside.
inline std::unique_ptr<CFeedbackDlg> ShowFeedbackDialog() {
    auto dlg = std::make_unique<CFeedbackDlg>();
    dlg->Create(nullptr, QString(), skin::kDialogStyle & ~skin::kWsVisible, 0);
    dlg->CenterWindow();
    dlg->ShowWindow(true, true);
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    return dlg;
}

inline skin::CEditUI* Edit(CFeedbackDlg* dlg, const char* name) {
    return dlg->FindControlAs<skin::CEditUI>(QString::fromLatin1(name));
}

inline bool TipShown(CFeedbackDlg* dlg, const char* name) {
    skin::CControlUI* tip = dlg->FindControl(QString::fromLatin1(name));
    return tip && tip->IsVisible();
}

// Puts the focus into a box and replaces its text as typing (or pasting) does.
inline void TypeInto(CFeedbackDlg* dlg, const char* name, const QString& text) {
    skin::CEditUI* edit = Edit(dlg, name);
    if (QPlainTextEdit* box = edit->TextBox()) {
        box->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        box->selectAll();
        box->insertPlainText(text);
    } else {
        QLineEdit* line = edit->LineEdit();
        line->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        line->selectAll();
        line->insert(text);
    }
    QApplication::processEvents();
}

// Fills the three boxes; a null description (QString()) leaves the hint in its box.
inline void FillIn(CFeedbackDlg* dlg, const QString& content, const QString& email, const QString& phone) {
    if (!content.isNull()) TypeInto(dlg, "content", content);
    TypeInto(dlg, "email", email);
    TypeInto(dlg, "phone", phone);
}

inline bool WaitFor(const std::function<bool()>& condition, int boundMs = kRequestWaitMs) {
    return QTest::qWaitFor(condition, boundMs);
}
